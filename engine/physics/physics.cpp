#include "physics/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>

#include "base/log.h"
#include "base/math.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {

namespace {

// Points closer than this (Box2D units) are one point, and a hull thinner than
// this has no area. Box2D itself welds at half a slop and aborts on what is
// left degenerate, so staying a full slop clear keeps every Set() safe.
constexpr float kWeld = b2_linearSlop;

bool Finite(float v) { return std::isfinite(v); }

// Counter-clockwise convex hull with collinear points dropped, into `out`;
// returns its size, or 0 when the points span no usable area.
int BuildHull(const b2Vec2* in, int n, b2Vec2* out) {
    b2Vec2 pts[b2_maxPolygonVertices];
    int m = 0;
    for (int i = 0; i < n && i < b2_maxPolygonVertices; ++i) {
        const b2Vec2& p = in[i];
        if (!Finite(p.x) || !Finite(p.y)) return 0;
        bool dup = false;
        for (int j = 0; j < m && !dup; ++j) dup = b2DistanceSquared(p, pts[j]) < kWeld * kWeld;
        if (!dup) pts[m++] = p;
    }
    if (m < 3) return 0;
    // Lexicographic insertion sort: at most 8 points.
    for (int i = 1; i < m; ++i)
        for (int j = i; j > 0 && (pts[j].x < pts[j - 1].x || (pts[j].x == pts[j - 1].x && pts[j].y < pts[j - 1].y));
             --j)
            std::swap(pts[j], pts[j - 1]);
    b2Vec2 hull[2 * b2_maxPolygonVertices];
    const int h = static_cast<int>(MonotoneChain<double>(pts, static_cast<std::size_t>(m), hull));
    if (h < 3 || h > b2_maxPolygonVertices) return 0;
    double area2 = 0, longest = 0;
    for (int i = 0; i < h; ++i) {
        const b2Vec2& a = hull[i];
        const b2Vec2& b = hull[(i + 1) % h];
        area2 += double(a.x) * b.y - double(b.x) * a.y;
        longest = std::max(longest, double(b2Distance(a, b)));
    }
    // area2 / longest is the hull's height over its longest edge.
    if (!(area2 > 0) || area2 / longest < kWeld) return 0;
    std::copy(hull, hull + h, out);
    return h;
}

Collider* ColliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetUserData().pointer); }

}  // namespace

// ---------------------------------------------------------------- world

struct Physics::Impl : b2ContactListener, b2ContactFilter {
    enum class Kind { Enter, Exit };
    struct Pending {
        Kind kind;
        Ref<Collider> a, b;
        std::uint64_t ia, ib;
    };
    struct Touch {
        Ref<Collider> a, b;
        std::uint64_t enteredStep;
    };
    using Key = std::pair<std::uint64_t, std::uint64_t>;

    b2World world{b2Vec2(0, 0)};
    std::vector<Pending> pending;
    std::map<Key, Touch> touching;  // ordered by registration id: a stable stay order
    bool suppressEnd = false;       // set while a body leaves the world silently
    // Something Box2D sees changed since the last step (a body moved, a shape
    // changed, a body came or went). With nothing changed a step cannot begin
    // or end a contact, so it is skipped and the touching pairs stay as they are.
    bool changed = true;
    // Counts those changes (and moves along z, which Box2D does not see):
    // a hit test at the same point and count finds what it found last time.
    std::uint64_t generation = 0;
    void Changed() {
        changed = true;
        ++generation;
    }
    struct LastHit {
        bool valid = false;
        Vec2 at{0, 0};
        std::uint64_t generation = 0;
        Collider* pick = nullptr;
    } lastHit;
    std::uint64_t step = 0;
    std::uint64_t nextId = 0;
    // The registered ids, and a count of leaves: a stay pair held by plain
    // pointers is checked against these only once someone left.
    std::unordered_set<std::uint64_t> live;
    std::uint64_t leaves = 0;
    // The pairs stays go to, kept between steps: found again only after a
    // contact began or ended, someone left, or the scene changed shape (a
    // listener came or went), or once the pairs that began are a step old.
    struct StayPair {
        Collider *a, *b;
        std::uint64_t ia, ib;
    };
    std::vector<StayPair> stays;
    std::uint64_t pairsVersion = 0, lastBegin = 0;
    std::uint64_t staysVersion = ~std::uint64_t{0}, staysShape = 0, staysStep = 0;
    int dispatching = 0;

    Impl() {
        world.SetAllowSleeping(false);
        world.SetContactListener(this);
        world.SetContactFilter(this);
    }

    // Lower id first, so both sides of a pair are always told in one order.
    static void Order(Collider*& a, Collider*& b) {
        if (b->id_ < a->id_) std::swap(a, b);
    }

    void BeginContact(b2Contact* c) override {
        Collider* a = ColliderOf(c->GetFixtureA());
        Collider* b = ColliderOf(c->GetFixtureB());
        Order(a, b);
        touching[{a->id_, b->id_}] = Touch{Ref<Collider>(a), Ref<Collider>(b), step};
        ++pairsVersion;
        lastBegin = step;
        pending.push_back({Kind::Enter, Ref<Collider>(a), Ref<Collider>(b), a->id_, b->id_});
    }

    void EndContact(b2Contact* c) override {
        if (suppressEnd) return;
        Collider* a = ColliderOf(c->GetFixtureA());
        Collider* b = ColliderOf(c->GetFixtureB());
        Order(a, b);
        if (touching.erase({a->id_, b->id_}) == 0) return;
        ++pairsVersion;
        pending.push_back({Kind::Exit, Ref<Collider>(a), Ref<Collider>(b), a->id_, b->id_});
    }

    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        // Colliders of one object never trigger each other.
        return ColliderOf(fa)->ObjPtr() != ColliderOf(fb)->ObjPtr();
    }
};

Physics::Physics(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>()) {}

Physics::~Physics() {
    // Colliders outliving the world just forget it.
    for (Collider* c : colliders_) {
        c->physics_ = nullptr;
        c->body_ = nullptr;
        c->fixture_ = nullptr;
        c->id_ = 0;
    }
}

void Physics::Register(Collider& c) {
    if (c.physics_) return;
    assert(!locked_ && "collider registered during the physics step");
    c.physics_ = this;
    c.id_ = ++impl_->nextId;
    impl_->live.insert(c.id_);
    c.slot_ = colliders_.size();
    colliders_.push_back(&c);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.allowSleep = false;
    def.gravityScale = 0;
    def.fixedRotation = true;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    c.body_ = impl_->world.CreateBody(&def);
    impl_->Changed();
    c.fixture_ = nullptr;
    c.synced_ = false;
    c.bcount_ = 0;
    c.bradius_ = 0;
    c.bx_ = c.by_ = c.bz_ = 0;
    Sync(c);
}

void Physics::Unregister(Collider& c) {
    if (c.physics_ != this) return;
    assert(!locked_ && "collider removed during the physics step");
    // Leaving is silent: neither side hears an exit.
    impl_->suppressEnd = true;
    impl_->world.DestroyBody(c.body_);
    impl_->suppressEnd = false;
    impl_->Changed();
    const std::uint64_t id = c.id_;
    impl_->live.erase(id);
    ++impl_->leaves;
    ++impl_->pairsVersion;
    for (auto it = impl_->touching.begin(); it != impl_->touching.end();)
        it = (it->first.first == id || it->first.second == id) ? impl_->touching.erase(it) : std::next(it);
    std::erase_if(impl_->pending, [id](const Impl::Pending& p) { return p.ia == id || p.ib == id; });
    Collider* last = colliders_.back();
    colliders_[c.slot_] = last;
    last->slot_ = c.slot_;
    colliders_.pop_back();
    c.physics_ = nullptr;
    c.body_ = nullptr;
    c.fixture_ = nullptr;
    c.id_ = 0;
}

// The local placements up the parent chain, compared before any matrix is
// made: at rest nothing changed and the world matrix is not recomputed.
bool Collider::ChainUnchanged() const {
    const SceneObject* o = ObjPtr();
    int i = 0;
    for (; o; o = o->Parent(), ++i) {
        if (i >= kChainDepth || i >= chainLen_) return false;
        const ChainLink& l = chain_[static_cast<std::size_t>(i)];
        if (l.obj != o || l.position != o->localPosition || l.rotation != o->localRotation || l.scale != o->localScale)
            return false;
    }
    return i == chainLen_;
}

void Collider::KeepChain() {
    chainLen_ = 0;
    for (const SceneObject* o = ObjPtr(); o; o = o->Parent()) {
        if (chainLen_ >= kChainDepth) {
            chainLen_ = -1;  // too deep to keep: always recomputed
            return;
        }
        chain_[static_cast<std::size_t>(chainLen_++)] = {o, o->localPosition, o->localRotation, o->localScale};
    }
}

void Physics::Sync(Collider& c) {
    const Vec4 params = c.ShapeParams();
    if (c.synced_ && c.center == c.syncedCenter_ && params == c.syncedParams_ && c.ChainUnchanged()) return;
    const Mat4 world = c.Obj().LocalToWorld();
    c.KeepChain();
    if (c.synced_ && world == c.syncedWorld_ && c.center == c.syncedCenter_ && params == c.syncedParams_) return;
    c.synced_ = true;
    c.syncedWorld_ = world;
    c.syncedCenter_ = c.center;
    c.syncedParams_ = params;

    const Collider::Footprint f = c.ComputeFootprint(world);
    const float bx = f.centre.x * kScale, by = f.centre.y * kScale;
    c.bz_ = f.centre.z;
    bool valid = Finite(bx) && Finite(by) && Finite(f.centre.z);
    float radius = 0;
    b2Vec2 hull[b2_maxPolygonVertices];
    int count = 0;
    if (valid) {
        if (f.circle) {
            radius = f.radius * kScale;
            valid = Finite(radius) && radius >= kWeld;
        } else {
            b2Vec2 pts[b2_maxPolygonVertices];
            for (int i = 0; i < f.count; ++i) pts[i].Set(f.corners[i].x * kScale, f.corners[i].y * kScale);
            count = BuildHull(pts, f.count, hull);
            valid = count > 0;
        }
    }
    b2Body* body = c.body_;
    impl_->Changed();  // over-counts a sync that ends with the same body; that only costs a step
    if (!valid) {
        // No area: out of every contact until it has one again. The exits this
        // causes are real (the shape shrank away) and are delivered.
        if (c.fixture_) {
            body->DestroyFixture(c.fixture_);
            c.fixture_ = nullptr;
        }
        c.bcount_ = 0;
        c.bradius_ = 0;
        return;
    }
    bool reshaped = f.circle ? radius != c.bradius_ : count != c.bcount_;
    for (int i = 0; i < count && !reshaped; ++i)
        reshaped = hull[i].x != c.bhull_[2 * i] || hull[i].y != c.bhull_[2 * i + 1];
    const bool moved = bx != c.bx_ || by != c.by_;
    c.bx_ = bx;
    c.by_ = by;
    c.bradius_ = radius;
    c.bcount_ = count;
    for (int i = 0; i < count; ++i) {
        c.bhull_[2 * i] = hull[i].x;
        c.bhull_[2 * i + 1] = hull[i].y;
    }
    if (!c.fixture_) {
        body->SetTransform(b2Vec2(bx, by), 0);
        b2FixtureDef fd;
        fd.isSensor = true;
        fd.density = 0;
        fd.userData.pointer = reinterpret_cast<uintptr_t>(&c);
        b2CircleShape circle;
        b2PolygonShape poly;
        if (f.circle) {
            circle.m_radius = radius;
            fd.shape = &circle;
        } else {
            poly.Set(hull, count);
            fd.shape = &poly;
        }
        c.fixture_ = body->CreateFixture(&fd);
    } else if (reshaped) {
        // Edit in place: recreating the fixture would end and begin its contacts.
        b2Shape* s = c.fixture_->GetShape();
        if (f.circle)
            static_cast<b2CircleShape*>(s)->m_radius = radius;
        else
            static_cast<b2PolygonShape*>(s)->Set(hull, count);
        body->SetTransform(b2Vec2(bx, by), 0);  // refreshes the broadphase bounds
    } else if (moved) {
        body->SetTransform(b2Vec2(bx, by), 0);
    }
}

void Physics::NoteMoved(SceneObject& o) {
    if (o.movedRound_ == round_) return;
    o.movedRound_ = round_;
    moved_.emplace_back(&o);
}

void Physics::SyncBelow(SceneObject& o) {
    for (const auto& c : o.Components())
        if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->physics_ == this) Sync(*col);
    for (int i = 0; i < o.ChildCount(); ++i) SyncBelow(*o.GetChild(i));
}

void Physics::SyncAll() {
    // No collider's shape was written and the tree kept its shape: only the
    // colliders at or below a moved object can have moved.
    const std::uint64_t writes = PlacementWrites();
    if (writes == syncedWrites_ && scene_.shape_ == syncedShape_) {
        for (const Ref<SceneObject>& o : moved_)
            if (SceneObject* obj = o.get(); obj && !obj->IsDestroyed()) SyncBelow(*obj);
    } else {
        for (std::size_t i = 0; i < colliders_.size(); ++i) Sync(*colliders_[i]);
        syncedWrites_ = writes;
        syncedShape_ = scene_.shape_;
    }
    moved_.clear();
    ++round_;
}

std::uint64_t Physics::StepCount() const { return impl_->step; }

void Physics::Step(double dt) {
    if (locked_) return;
    SyncAll();
    ++impl_->step;
    locked_ = true;
    // Bodies only ever move by SetTransform, so there is nothing to
    // integrate: a zero-length step still finds new pairs and updates every
    // contact (begin/end), and skips the per-body island solve.
    (void)dt;
    if (impl_->changed) impl_->world.Step(0, 1, 1);
    impl_->changed = false;
    locked_ = false;
    Dispatch();
}

namespace {

enum class Call { Enter, Stay, Exit };

// Tells every live component of `self`'s object about `other`, as long as the
// pair is still the one that touched (`valid`).
template <class Valid>
void Deliver(Call call, Collider& self, Collider& other, const Valid& valid) {
    // The components as they were before the first callback (a callback may
    // add or remove some); on the stack for the usual handful.
    constexpr std::size_t kInline = 8;
    const auto& all = self.Obj().Components();
    std::array<Ref<Component>, kInline> inlineRefs;
    std::vector<Ref<Component>> heapRefs;
    Ref<Component>* comps = inlineRefs.data();
    if (all.size() > kInline) {
        heapRefs.resize(all.size());
        comps = heapRefs.data();
    }
    // A stay goes only to the components that listen to stays.
    std::size_t n = 0;
    for (const auto& c : all)
        if (call != Call::Stay || c->HearsTriggerStay()) comps[n++] = Ref<Component>(c.get());
    for (std::size_t i = 0; i < n; ++i) {
        Ref<Component>& r = comps[i];
        if (!valid()) return;
        Component* c = r.get();
        if (!c || !c->IsActiveAndEnabled()) continue;
        switch (call) {
            case Call::Enter: c->OnTriggerEnter(other); break;
            case Call::Stay: c->OnTriggerStay(other); break;
            case Call::Exit: c->OnTriggerExit(other); break;
        }
    }
}

// A stay for one side, the pair checked valid just before. The usual single
// listener is called without holding a reference to it: nothing runs between
// finding it and calling it.
template <class Valid>
void DeliverStay(Collider& self, Collider& other, const Valid& valid) {
    Component* only = nullptr;
    std::size_t n = 0;
    for (const auto& c : self.Obj().Components())
        if (c->HearsTriggerStay()) {
            only = c.get();
            ++n;
        }
    if (n > 1)
        Deliver(Call::Stay, self, other, valid);
    else if (n == 1 && only->IsActiveAndEnabled())
        only->OnTriggerStay(other);
}

// Whether any component of the collider's object listens to stays.
bool Hears(const Collider* c) {
    if (!c) return false;
    for (auto& comp : c->Obj().Components())
        if (comp->HearsTriggerStay()) return true;
    return false;
}

bool Same(const Ref<Collider>& r, std::uint64_t id) {
    Collider* c = r.get();
    return c && c->RegistrationId() == id && !c->Obj().IsDestroyed();
}

void DeliverPair(Call call, const Ref<Collider>& ra, const Ref<Collider>& rb, std::uint64_t ia, std::uint64_t ib) {
    // A callback may destroy or disable either side; the ids (fresh on every
    // registration) say whether this is still the pair that touched.
    auto valid = [&] { return Same(ra, ia) && Same(rb, ib); };
    if (!valid()) return;
    Deliver(call, *ra.get(), *rb.get(), valid);
    if (!valid()) return;
    Deliver(call, *rb.get(), *ra.get(), valid);
}

}  // namespace

void Physics::Dispatch() {
    std::vector<Impl::Pending> events;
    events.swap(impl_->pending);
    // The pairs are held by plain pointers: while nobody leaves the world
    // they all still live, and once someone has, the ids say which do.
    Impl& m = *impl_;
    std::vector<Impl::StayPair> nested;
    const bool outer = m.dispatching == 0;
    std::vector<Impl::StayPair>& stays = outer ? m.stays : nested;
    const std::uint64_t step = m.step;
    auto collect = [&] {
        stays.clear();
        for (auto& [key, t] : m.touching)
            if (t.enteredStep < step && (Hears(t.a.get()) || Hears(t.b.get())))
                stays.push_back({t.a.get(), t.b.get(), key.first, key.second});
        if (outer) {
            m.staysVersion = m.pairsVersion;
            m.staysShape = scene_.shape_;
            m.staysStep = step;
        }
    };
    const std::uint64_t shape = scene_.shape_;
    if (!outer || m.staysVersion != m.pairsVersion || m.staysShape != shape || m.lastBegin >= m.staysStep) collect();
    ++m.dispatching;
    std::uint64_t leaves = impl_->leaves;
    for (auto& e : events) DeliverPair(e.kind == Impl::Kind::Enter ? Call::Enter : Call::Exit, e.a, e.b, e.ia, e.ib);
    // An enter or exit may have woken a listener (HearStays): it hears this
    // step's stays of the pairs that touched before, as one always listening does.
    if (scene_.shape_ != shape) {
        collect();
        leaves = impl_->leaves;
    }
    for (const Impl::StayPair& s : stays) {
        auto valid = [&] {
            if (impl_->leaves != leaves && !(impl_->live.count(s.ia) && impl_->live.count(s.ib))) return false;
            return !s.a->Obj().IsDestroyed() && !s.b->Obj().IsDestroyed();
        };
        if (!valid()) continue;
        DeliverStay(*s.a, *s.b, valid);
        if (!valid()) continue;
        DeliverStay(*s.b, *s.a, valid);
    }
    --m.dispatching;
}

bool Physics::HitTest(const Vec2& worldXY, RaycastHit& hit) {
    hit = RaycastHit{};
    if (locked_) return false;
    SyncAll();
    const b2Vec2 p(worldXY.x * kScale, worldXY.y * kScale);
    if (!Finite(p.x) || !Finite(p.y)) return false;
    // The hover asks at the same point every frame; at rest nothing changed.
    Impl::LastHit& last = impl_->lastHit;
    if (last.valid && last.generation == impl_->generation && last.at == worldXY) {
        if (!last.pick) return false;
        hit.collider = last.pick;
        hit.point = Vec3(worldXY.x, worldXY.y, last.pick->bz_);
        return true;
    }
    struct Query : b2QueryCallback {
        b2Vec2 p;
        std::vector<Collider*> found;
        bool ReportFixture(b2Fixture* f) override {
            if (f->TestPoint(p)) found.push_back(ColliderOf(f));
            return true;
        }
    } q;
    q.p = p;
    b2AABB box;
    box.lowerBound = p - b2Vec2(kWeld, kWeld);
    box.upperBound = p + b2Vec2(kWeld, kWeld);
    impl_->world.QueryAABB(&q, box);
    Collider* pick = nullptr;
    for (Collider* c : q.found)
        if (!pick || c->bz_ < pick->bz_ || (c->bz_ == pick->bz_ && c->id_ < pick->id_)) pick = c;
    last = {true, worldXY, impl_->generation, pick};
    if (!pick) return false;
    hit.collider = pick;
    hit.point = Vec3(worldXY.x, worldXY.y, pick->bz_);
    return true;
}

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit) {
    // The camera looks along +z; a tilted ray is taken where it meets the board.
    hit = RaycastHit{};
    if (!(direction.z > 0)) return false;
    const float t = -origin.z / direction.z;
    Vec2 xy(origin.x + direction.x * t, origin.y + direction.y * t);
    if (direction.x == 0 && direction.y == 0) xy = Vec2(origin.x, origin.y);
    return HitTest(xy, hit);
}

// ---------------------------------------------------------------- colliders

Collider::~Collider() {
    if (physics_) physics_->Unregister(*this);
}

void Collider::OnEnable() {
    if (physics_ || !ObjPtr()) return;
    if (Scene* s = Obj().GetScene()) s->physics().Register(*this);
}

void Collider::OnDisable() {
    if (physics_) physics_->Unregister(*this);
}

void Collider::OnDestroy() {
    if (physics_) physics_->Unregister(*this);
}

// The reader writes through plain references: the writes are counted here.
void Collider::Serialize(FieldReader& r) {
    r.Field("center", static_cast<Vec3&>(center));
    r.Field("isTrigger", isTrigger);
    PlacementWritten();
}

void BoxCollider::Serialize(FieldReader& r) {
    Collider::Serialize(r);
    r.Field("size", static_cast<Vec3&>(size));
    PlacementWritten();
}

void SphereCollider::Serialize(FieldReader& r) {
    Collider::Serialize(r);
    float v = radius;
    r.Field("radius", v);
    radius = v;
}

Collider::Footprint BoxCollider::ComputeFootprint(const Mat4& m) const {
    Footprint f;
    f.centre = Vec3(m * glm::vec4(center, 1));
    f.count = 8;
    for (int i = 0; i < 8; ++i) {
        const Vec3 s((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        const Vec3 w = Vec3(m * glm::vec4(center + s * size, 1)) - f.centre;
        f.corners[i] = Vec2(w.x, w.y);
    }
    return f;
}

Collider::Footprint SphereCollider::ComputeFootprint(const Mat4& m) const {
    Footprint f;
    f.circle = true;
    f.centre = Vec3(m * glm::vec4(center, 1));
    const Vec3 s = glm::abs(Obj().LossyScale());
    f.radius = std::abs(radius) * std::max({s.x, s.y, s.z});
    return f;
}

}  // namespace td
