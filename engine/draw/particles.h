#pragma once
// Particle effects: bursts and continuous emission of round particles in
// world space, on the scene clock. Seeded, so headless runs repeat exactly.
#include <cstdint>
#include <random>
#include <vector>

#include "draw/render.h"

namespace td {

class ParticleSystem : public Renderer {
public:
    // Emission
    float duration = 1;  // seconds of one emission cycle
    bool loop = false;
    bool playOnAwake = true;
    int burst = 20;  // particles at the start of each cycle
    float rate = 0;  // particles per second during the cycle
    int maxParticles = 500;
    static constexpr int kMaxParticles = 100000;  // what a template may ask for
    // Particles
    float lifetime = 1;
    float speed = 3;          // world units per second
    float size = 0.2f;        // diameter, world units
    float endSize = 1;        // size factor at the end of life
    float endAlpha = 0;       // alpha factor at the end of life
    float randomness = 0.3f;  // +/- fraction applied to lifetime, speed and size
    float gravity = 0;        // world units / s^2 along -y
    float radius = 0;         // emission disc radius
    Vec3 direction{0, 1, 0};
    float spread = 360;  // cone angle in degrees around `direction`
    Color color{1, 1, 1, 1};
    std::vector<Color> colors;  // when set, each particle takes one at random
    std::uint32_t seed = 1;

    struct Particle {
        Vec3 pos, vel;
        float age, life, size;
        Color color;
    };

    void Play();
    void Stop();   // stops emitting; live particles run out
    void Clear();  // removes live particles
    void Emit(int count);
    bool IsPlaying() const { return playing_; }
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    int ParticleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& Particles() const { return particles_; }

    // Advances by `dt` seconds (Update calls it with the scene's delta).
    void Simulate(float dt);

    void Awake() override;
    void Update() override;
    void Draw(WorldView& view) override;
    bool HashDrawing(DrawHash& h) const override;
    void Serialize(FieldReader& r) override;

private:
    float Jitter(float v);
    std::vector<Particle> particles_;
    std::mt19937 rng_{1};
    bool playing_ = false;
    float elapsed_ = 0;
    float owed_ = 0;  // fractional particles of continuous emission
};

}  // namespace td
