/*
 * Emits, moves and draws round particles for one object. Play reseeds the generator and emits a
 * burst; each Update then hands the scene's delta to Simulate, which ages and moves live
 * particles, drops expired ones and adds new ones through Emit. Draw and HashDrawing only read the
 * resulting list. All randomness comes from one generator, so adding or reordering draws changes
 * every later particle.
 */
#include "draw/particles.h"

#include <algorithm>
#include <cmath>

#include "scene/registry.h"
#include "scene/scene.h"

namespace td {

// With randomness 0.3 a value of 3 lands between 2.1 and 3.9. One number is drawn even at
// randomness 0.
float ParticleSystem::Jitter(float v) {
    std::uniform_real_distribution<float> d(-1.f, 1.f);
    return v * (1 + std::clamp(randomness, 0.f, 1.f) * d(rng_));
}

// Particles still alive from an earlier run stay and take up room under the cap.
void ParticleSystem::Play() {
    rng_.seed(seed);
    playing_ = true;
    elapsed_ = 0;
    owed_ = 0;
    Emit(burst);
}

void ParticleSystem::Stop() { playing_ = false; }
void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
    count = std::min(count, maxParticles - ParticleCount());
    if (count <= 0) return;
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const Vec3 origin = Obj().Position();
    Vec2 dir(direction);
    // Only x and y count; when both are zero the cone points straight up.
    float base = glm::dot(dir, dir) > 0 ? std::atan2(dir.y, dir.x) : kDeg2Rad * 90.f;
    float cone = std::clamp(spread, 0.f, 360.f) * kDeg2Rad;
    for (int i = 0; i < count; ++i) {
        Particle p;
        float a = base + (unit(rng_) - 0.5f) * cone;
        Vec3 d(std::cos(a), std::sin(a), 0);
        // The square root spreads particles evenly over the disc's area; without it they would
        // crowd the centre.
        float r = radius * std::sqrt(unit(rng_));
        float ra = unit(rng_) * 6.2831853f;
        p.pos = origin + Vec3(std::cos(ra) * r, std::sin(ra) * r, 0);
        p.vel = d * std::max(0.f, Jitter(speed));
        p.age = 0;
        // The floor keeps age / life in Draw finite.
        p.life = std::max(1e-3f, Jitter(lifetime));
        p.size = std::max(0.f, Jitter(size));
        if (colors.empty()) {
            p.color = color;
        } else {
            // The min covers a product that rounds up to colors.size().
            std::size_t k = std::min(colors.size() - 1, static_cast<std::size_t>(unit(rng_) * colors.size()));
            p.color = colors[k];
        }
        particles_.push_back(p);
    }
}

void ParticleSystem::Simulate(float dt) {
    // Written negated so that a NaN step is rejected too.
    if (!(dt > 0)) return;
    for (auto& p : particles_) {
        p.age += dt;
        p.vel.y -= gravity * dt;
        p.pos += p.vel * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    if (!playing_) return;
    float prev = elapsed_;
    elapsed_ += dt;
    if (rate > 0) {
        // Counts only time inside the cycle: with duration 1, a step from 0.9 to 1.1 emits for 0.1
        // s.
        float emitting = std::min(elapsed_, duration) - std::min(prev, duration);
        owed_ += rate * std::max(0.f, emitting);
        // Never more than the cap at once, so the count always fits an int.
        owed_ = std::min(owed_, static_cast<float>(kMaxParticles));
        int n = static_cast<int>(owed_);
        // The fraction carries over to the next step; particles that Emit drops at the cap are not
        // made up later.
        owed_ -= n;
        Emit(n);
    }
    if (elapsed_ >= duration) {
        if (loop && duration > 0) {
            // A long step that spans several cycles still gives one burst: 2.3 s with duration 1
            // leaves 0.3.
            elapsed_ = std::fmod(elapsed_, duration);
            Emit(burst);
        } else {
            playing_ = false;
        }
    }
}

void ParticleSystem::Awake() {
    if (playOnAwake) Play();
}

void ParticleSystem::Update() {
    Scene* s = Obj().GetScene();
    Simulate(static_cast<float>(s ? s->time().deltaTime : 0.0));
}

void ParticleSystem::Draw(WorldView& view) {
    for (const auto& p : particles_) {
        float t = std::clamp(p.age / p.life, 0.f, 1.f);
        float sz = p.size * (1 + (endSize - 1) * t);
        Color c = p.color;
        c.a *= 1 + (endAlpha - 1) * t;
        float rpx = sz * 0.5f * view.ppu;
        if (rpx < 0.3f || c.a <= 0) continue;
        view.gfx.Circle(view.ToPixel(p.pos), rpx, c, view.aa && rpx > 4);
    }
}

bool ParticleSystem::HashDrawing(DrawHash& h) const {
    // Draw derives size and alpha from these two, so the particles alone would not show every
    // change.
    h.Add(endSize);
    h.Add(endAlpha);
    h.AddAll(particles_);
    return true;
}

void ParticleSystem::Serialize(FieldReader& r) {
    // Ranges a template may ask for: beyond them an effect would exhaust
    // memory or its counts would overflow.
    r.Field("duration", duration, 0.f, 3600.f);
    r.Field("loop", loop);
    r.Field("playOnAwake", playOnAwake);
    r.Field("burst", burst, 0, kMaxParticles);
    r.Field("rate", rate, 0.f, 1e5f);
    r.Field("maxParticles", maxParticles, 0, kMaxParticles);
    r.Field("lifetime", lifetime, 0.f, 3600.f);
    r.Field("speed", speed, -1e4f, 1e4f);
    r.Field("size", size, 0.f, 1e4f);
    r.Field("endSize", endSize, 0.f, 1e4f);
    r.Field("endAlpha", endAlpha, 0.f, 1.f);
    r.Field("randomness", randomness, 0.f, 1.f);
    r.Field("gravity", gravity, -1e4f, 1e4f);
    r.Field("radius", radius, 0.f, 1e4f);
    r.Field("direction", direction);
    r.Field("spread", spread);
    r.Field("color", color);
    r.Field("colors", colors);
    int s = static_cast<int>(seed);
    if (r.Field("seed", s)) seed = static_cast<std::uint32_t>(s);
    r.Field("sortingOrder", sortingOrder);
}

}  // namespace td
