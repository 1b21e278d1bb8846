/*
 * Draws the scene's renderers into a Gfx from far to near, and digests what they would draw so
 * that unchanged work can be reused. Meshes are flattened: a local outline is built, projected to
 * pixels and filled, once per material layer. ClearAndDrawWorld compares each renderer's digest
 * with the last frame's and keeps a picture of the far ones that did not change, to start the next
 * frame from. This holds only while each HashDrawing covers everything its Draw reads; a field
 * left out would leave a stale picture on screen.
 */
#include "draw/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "base/log.h"
#include "draw/camera.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {
namespace {

constexpr float kPi = 3.14159265f;

Vec3 Apply(const Mat4& m, const Vec3& p) { return Vec3(m * Vec4(p, 1.f)); }

// Outline of a rounded rectangle of half-size (hx, hy) in the (u, v) plane.
void RoundedOutline(float hx, float hy, float radius, int perCorner, std::vector<Vec2>& out) {
    // Keeps the corner centres from crossing: a radius beyond half the shorter side gives fully
    // round ends.
    radius = std::clamp(radius, 0.f, std::min(hx, hy));
    const Vec2 c[4] = {{hx - radius, hy - radius},
                       {-hx + radius, hy - radius},
                       {-hx + radius, -hy + radius},
                       {hx - radius, -hy + radius}};
    // Corners run counterclockwise from (+x, +y), a quarter turn each. Both ends of every arc are
    // included, so the straight sides arise between one corner's last point and the next one's
    // first; perCorner = 2 gives 12 points.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= perCorner; ++i) {
            float a = (k + static_cast<float>(i) / perCorner) * kPi * 0.5f;
            out.push_back(c[k] + Vec2(std::cos(a), std::sin(a)) * radius);
        }
}

void EllipseOutline(float hx, float hy, int n, std::vector<Vec2>& out) {
    // The first point is not repeated at the end; users of the outline close it themselves.
    for (int i = 0; i < n; ++i) {
        float a = 2 * kPi * i / n;
        out.push_back({std::cos(a) * hx, std::sin(a) * hy});
    }
}

}  // namespace

std::vector<Vec2> ConvexHull(std::vector<Vec2> pts) {
    // A NaN would break the ordering that std::sort relies on, so such points go first.
    std::erase_if(pts, [](const Vec2& p) { return !std::isfinite(p.x) || !std::isfinite(p.y); });
    std::sort(pts.begin(), pts.end(),
              [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // The chain needs sorted, distinct points. Fewer than three cannot enclose an area and are
    // returned as they are.
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) return pts;
    // Lower and upper hull together need up to twice the input's room; the resize then cuts the
    // buffer to the count actually written.
    std::vector<Vec2> h(2 * pts.size());
    h.resize(MonotoneChain<float>(pts.data(), pts.size(), h.data()));
    return h;
}

WorldView::WorldView(Gfx& g, const Camera& cam) : gfx(g) {
    screen = g.OutputSize();
    camera = cam.Obj().Position();
    // orthographicSize is half the visible height: a screen 960 pixels high with size 5 gives 96
    // pixels per unit. The floor keeps the division finite for a zero or negative size.
    float half = std::max(cam.orthographicSize, 1e-4f);
    ppu = screen.y / (2.f * half);
}

float Renderer::SortDepth() const { return Obj().Position().z; }

// ---- MeshRenderer ----

bool MeshRenderer::ParseShape(const std::string& s, MeshShape& out) {
    static const std::pair<const char*, MeshShape> names[] = {
        {"box", MeshShape::Box},   {"roundedBox", MeshShape::RoundedBox}, {"circle", MeshShape::Circle},
        {"ring", MeshShape::Ring}, {"polygon", MeshShape::Polygon},
    };
    for (auto& [n, v] : names)
        if (s == n) {
            out = v;
            return true;
        }
    // `out` is left untouched for an unknown name.
    return false;
}

// Bounds in local space, before the object's transform. The second value is the full extent, not
// half of it; polygon points are relative to `center`.
Aabb MeshRenderer::Bounds() const {
    if (shape == MeshShape::Polygon) {
        if (points.empty()) return Aabb{center, Vec3(0)};
        Vec3 lo = points[0], hi = points[0];
        for (const auto& p : points) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        return Aabb{center + (lo + hi) * 0.5f, hi - lo};
    }
    return Aabb{center, glm::abs(size)};
}

// Adds a default material when there is none, so the call itself can make an undrawn mesh visible.
// Serialize may clear the list, so the reference must not be held across it.
Material& MeshRenderer::material() {
    if (materials.empty()) materials.emplace_back();
    return materials[0];
}

// Picks the flat plane of the shape: the strictly smallest side is the thickness, and ties fall to
// z. Size (1, 0.2, 1) gives thin = 1 with u = 0 and v = 2.
int MeshRenderer::PlaneAxes(int& u, int& v) const {
    Vec3 s = glm::abs(size);
    int thin = 2;
    if (s.x < s.y && s.x < s.z)
        thin = 0;
    else if (s.y < s.x && s.y < s.z)
        thin = 1;
    u = thin == 0 ? 1 : 0;
    v = thin == 2 ? 1 : 2;
    return thin;
}

// Uses the transformed centre rather than the object's origin, so an offset `center` or a rotation
// counts in the order.
float MeshRenderer::SortDepth() const { return Obj().TransformPoint(center).z; }

std::vector<Vec3> MeshRenderer::LocalOutline(int layer, bool inner, float pixelsPerUnit) const {
    int u = 0, v = 1;
    int thin = PlaneAxes(u, v);
    Vec3 s = glm::abs(size);
    // Each layer shrinks by the same step on every side: with layerInset 0.1, layer 2 loses 0.2
    // per side. The clamps below stop a shape at zero size instead of turning it inside out.
    float inset = layerInset * static_cast<float>(layer);
    float hx = std::max(0.f, s[u] * 0.5f - inset), hy = std::max(0.f, s[v] * 0.5f - inset);
    float ht = s[thin] * 0.5f;
    std::vector<Vec2> flat;
    switch (shape) {
        case MeshShape::Box: flat = {{hx, hy}, {-hx, hy}, {-hx, -hy}, {hx, -hy}}; break;
        case MeshShape::RoundedBox:
            // The radius shrinks along with the sides, which keeps the corners of all layers
            // concentric. The segment count comes from the uninset radius, so each layer has the
            // same number of points.
            RoundedOutline(hx, hy, std::max(0.f, cornerRadius - inset),
                           std::max(2, Gfx::CircleSegments(cornerRadius * pixelsPerUnit) / 4), flat);
            break;
        case MeshShape::Circle:
            EllipseOutline(hx, hy, Gfx::CircleSegments(std::max(hx, hy) * pixelsPerUnit), flat);
            break;
        case MeshShape::Ring: {
            // The outer rim has already shrunk through hx and hy while the inner one grows, so
            // each layer narrows the band from both edges.
            float r = inner ? std::max(0.f, innerRadius + inset) : std::max(0.f, std::max(hx, hy));
            float k = std::max(hx, hy) > 0 ? r / std::max(hx, hy) : 0;
            // The inner rim is the outer ellipse scaled by k, e.g. 0.5 for radius 1 in a half-size
            // of 2. Both rims take their segment count from the outer size, so their points pair
            // up in Band.
            EllipseOutline(hx * (inner ? k : 1), hy * (inner ? k : 1),
                           Gfx::CircleSegments(std::max(hx, hy) * pixelsPerUnit), flat);
            ht = 0;  // a ring is drawn from its middle plane only
            break;
        }
        case MeshShape::Polygon: {
            std::vector<Vec3> out;
            if (points.empty()) return out;
            Vec3 c(0);
            for (const auto& p : points) c += p;
            // The polygon shrinks towards the mean of its points. The scale is set by the farthest
            // one: at distance 2 an inset of 0.5 gives k = 0.75, and nearer points move by less.
            c /= static_cast<float>(points.size());
            float far = 0;
            for (const auto& p : points) far = std::max(far, glm::length(p - c));
            float k = far > 0 ? std::max(0.f, far - inset) / far : 0;
            for (const auto& p : points) out.push_back(center + c + (p - c) * k);
            return out;
        }
    }
    std::vector<Vec3> out;
    // A shape with thickness yields both its faces, one after the other; a flat one yields a
    // single face in the middle plane.
    const int faces = ht > 0 ? 2 : 1;
    out.reserve(flat.size() * faces);
    for (int f = 0; f < faces; ++f)
        for (const auto& p : flat) {
            Vec3 q(0);
            q[u] = p.x;
            q[v] = p.y;
            q[thin] = faces == 2 ? (f == 0 ? -ht : ht) : 0;
            out.push_back(center + q);
        }
    return out;
}

void MeshRenderer::Draw(WorldView& view) {
    const Mat4 m = Obj().LocalToWorld();
    // The matrix columns hold the scaled axes. Taking the longest gives curves enough segments for
    // the most stretched direction.
    const float ppu = view.ppu * std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
    auto project = [&](const std::vector<Vec3>& local) {
        std::vector<Vec2> px;
        px.reserve(local.size());
        for (const auto& p : local) px.push_back(view.ToPixel(Apply(m, p)));
        return px;
    };
    // Layers are painted in list order, so later, further inset materials cover the middle of
    // earlier ones and leave their edges showing.
    for (int layer = 0; layer < static_cast<int>(materials.size()); ++layer) {
        const Color c = materials[layer].color;
        if (c.a <= 0) continue;
        if (shape == MeshShape::Ring) {
            auto outer = project(LocalOutline(layer, false, ppu));
            auto inner = project(LocalOutline(layer, true, ppu));
            view.gfx.Band(outer, inner, c, view.aa);
        } else if (shape == MeshShape::Polygon) {
            // Fan about the centre: right for convex and star-shaped outlines.
            auto px = project(LocalOutline(layer, false, ppu));
            if (px.size() < 3) continue;
            Vec2 mid(0);
            for (const auto& p : px) mid += p;
            mid /= static_cast<float>(px.size());
            std::vector<Vec2> tris;
            tris.reserve(px.size() * 3);
            // One triangle per edge; the modulo joins the last point to the first.
            for (std::size_t i = 0; i < px.size(); ++i) {
                tris.push_back(mid);
                tris.push_back(px[i]);
                tris.push_back(px[(i + 1) % px.size()]);
            }
            view.gfx.Triangles(tris, c);
        } else {
            // The hull around both projected faces is the silhouette of the solid: a turned box
            // goes in as 8 points and comes out as its outline. It also gives ConvexPolygon
            // ordered points.
            view.gfx.ConvexPolygon(ConvexHull(project(LocalOutline(layer, false, ppu))), c, view.aa);
        }
    }
}

void MeshRenderer::Serialize(FieldReader& r) {
    std::string s;
    if (r.Field("shape", s) && !ParseShape(s, shape))
        r.Fail("shape", "unknown shape \"" + s + "\" (box, roundedBox, circle, ring, polygon)");
    r.Field("size", size);
    r.Field("center", center);
    r.Field("cornerRadius", cornerRadius);
    r.Field("innerRadius", innerRadius);
    r.Field("points", points);
    r.Field("layerInset", layerInset);
    r.Field("sortingOrder", sortingOrder);
    std::vector<Color> colours;
    // The existing materials are replaced only when the field was read; each colour becomes one
    // layer.
    if (r.Field("materials", colours)) {
        materials.clear();
        for (const auto& c : colours) materials.push_back(Material{c});
    }
}

bool MeshRenderer::HashDrawing(DrawHash& h) const {
    // The leading tag keeps a mesh's digest apart from a line's. sortingOrder is left out because
    // it changes the order of drawing, not the drawing itself.
    h.Add('M');
    h.Add(Obj().LocalToWorld());
    h.Add(shape);
    h.Add(size);
    h.Add(center);
    h.Add(cornerRadius);
    h.Add(innerRadius);
    h.Add(layerInset);
    h.AddAll(points);
    h.AddAll(materials);
    return true;
}

// ---- LineRenderer ----

void LineRenderer::SetPositionCount(int n) { positions.resize(static_cast<std::size_t>(std::max(0, n)), Vec3(0)); }

// A bad index is logged and changes nothing, whereas GetPosition quietly returns zero for one.
void LineRenderer::SetPosition(int i, const Vec3& p) {
    if (i < 0 || i >= positionCount()) {
        Log::Error("LineRenderer on \"" + Obj().name + "\": position index " + std::to_string(i) +
                   " out of range (count " + std::to_string(positionCount()) + ")");
        return;
    }
    positions[static_cast<std::size_t>(i)] = p;
}

Vec3 LineRenderer::GetPosition(int i) const {
    if (i < 0 || i >= positionCount()) return Vec3(0);
    return positions[static_cast<std::size_t>(i)];
}

// A line sorts by the mean world z of its points: ends at 0 and 2 sort at 1. Without points the
// object's own z stands in, which also avoids dividing by zero.
float LineRenderer::SortDepth() const {
    if (positions.empty()) return Obj().Position().z;
    float z = 0;
    const Mat4 m = useWorldSpace ? Mat4(1) : Obj().LocalToWorld();
    for (const auto& p : positions) z += Apply(m, p).z;
    return z / static_cast<float>(positions.size());
}

void LineRenderer::Draw(WorldView& view) {
    if (positions.size() < 2 || color.a <= 0) return;
    std::vector<Vec2> px;
    px.reserve(positions.size());
    const Mat4 m = useWorldSpace ? Mat4(1) : Obj().LocalToWorld();
    for (const auto& p : positions) px.push_back(view.ToPixel(Apply(m, p)));
    // Width is in world units and ignores the object's scale, even when the points are local.
    view.gfx.Polyline(px, width * view.ppu, color, loop, view.aa);
}

bool LineRenderer::HashDrawing(DrawHash& h) const {
    h.Add('L');
    h.AddAll(positions);
    h.Add(width);
    h.Add(color);
    h.Add(loop);
    h.Add(useWorldSpace);
    // For a world-space line the matrix has no effect on the drawing, so moving the object must
    // not change the digest.
    if (!useWorldSpace) h.Add(Obj().LocalToWorld());
    return true;
}

void LineRenderer::Serialize(FieldReader& r) {
    r.Field("positions", positions);
    r.Field("width", width);
    r.Field("color", color);
    r.Field("loop", loop);
    r.Field("useWorldSpace", useWorldSpace);
    r.Field("sortingOrder", sortingOrder);
}

// ---- the world pass ----

void DrawHash::Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    auto mix = [this](std::uint64_t v) {
        // Each word is mixed into the running state, so order matters. The shift folds the high
        // bits back into the low ones, which a multiplication alone would not reach.
        h_ = (h_ ^ v) * 0xff51afd7ed558ccdull;
        h_ ^= h_ >> 32;
    };
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        mix(v);
    }
    // At most seven bytes remain, so their count and the bytes fit one 64-bit word. 11 bytes are
    // mixed as one full word, then a tail made of 3 and the last three bytes.
    std::uint64_t tail = n;  // the length keeps "ab" + "" apart from "a" + "b"
    for (std::size_t i = 0; i < n; ++i) tail = tail << 8 | p[i];
    mix(tail);
}

namespace {

// Active renderers of the scene, far to near.
std::vector<Renderer*> SortedRenderers(Scene& scene) {
    // Holds the sort keys, so that SortDepth runs once per renderer and not in every comparison.
    struct Item {
        Renderer* r;
        float z;
        int order;
        std::size_t seq;
    };
    std::vector<Item> items;
    std::size_t seq = 0;
    for (Renderer* r : scene.FindObjectsOfType<Renderer>())
        if (r->IsActiveAndEnabled()) {
            float z = r->SortDepth();
            // A non-finite depth counts as 0, since a NaN would break the sort's ordering.
            items.push_back({r, std::isfinite(z) ? z : 0.f, r->sortingOrder, seq++});
        }
    // Depth decides first, so sortingOrder matters only between equal depths. The sequence number
    // settles full ties, because std::sort is not stable and a changing order would upset the
    // digest comparison between frames.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.z != b.z) return a.z > b.z;  // farther first
        if (a.order != b.order) return a.order < b.order;
        return a.seq < b.seq;
    });
    std::vector<Renderer*> out;
    out.reserve(items.size());
    for (const auto& it : items) out.push_back(it.r);
    return out;
}

// Per offscreen target: what each renderer drew last frame (by digest), and
// a picture of the background plus the far renderers that had settled.
struct KeptLayer {
    // `last` and `lastView` describe the previous frame. `pixels` shows the background plus the
    // first kept.size() renderers, and is valid only for the view `keptView` and the digests in
    // `kept`.
    std::uint64_t lastView = 0, keptView = 0;
    std::vector<std::uint64_t> last, kept;
    std::vector<std::uint32_t> pixels;
};

std::unordered_map<const Gfx*, KeptLayer>& KeptLayers() {
    static std::unordered_map<const Gfx*, KeptLayer> layers;
    return layers;
}

KeptLayer& KeptFor(Gfx& gfx) {
    auto& all = KeptLayers();
    auto it = all.find(&gfx);
    if (it != all.end()) return it->second;
    // The entry is keyed by address, so it must go when the target closes, or a later Gfx at the
    // same address would inherit its picture. The id is shared because it is known only after
    // Subscribe returns, yet the handler needs it to unsubscribe.
    auto id = std::make_shared<Event<>::Id>();
    *id = gfx.onClose.Subscribe([g = &gfx, id] {
        KeptLayers().erase(g);
        g->onClose.Unsubscribe(*id);
    });
    return all[&gfx];
}

}  // namespace

void DrawWorld(Scene& scene, Gfx& gfx, const Camera& cam, bool aa) {
    WorldView view(gfx, cam);
    view.aa = aa;
    for (Renderer* r : SortedRenderers(scene)) r->Draw(view);
}

// Returns false at the first renderer that cannot give a digest; `h` is then only partly filled
// and must not be compared.
bool HashWorld(Scene& scene, Gfx& gfx, const Camera& cam, Color background, DrawHash& h) {
    const WorldView view(gfx, cam);
    h.Add(view.screen);
    h.Add(view.camera);
    h.Add(view.ppu);
    h.Add(background);
    for (Renderer* r : SortedRenderers(scene))
        if (!r->HashDrawing(h)) return false;
    return true;
}

void ClearAndDrawWorld(Scene& scene, Gfx& gfx, const Camera& cam, Color background, bool aa) {
    // Without its own raster the target is cleared and redrawn in full each time.
    if (!gfx.OwnRaster()) {
        gfx.Clear(background);
        DrawWorld(scene, gfx, cam, aa);
        return;
    }
    WorldView view(gfx, cam);
    view.aa = aa;
    const std::vector<Renderer*> items = SortedRenderers(scene);
    // Everything outside the renderers that affects the pixels; a change in any of it rules out
    // both the comparison with the last frame and the kept picture.
    DrawHash vh;
    vh.Add(view.screen);
    vh.Add(view.camera);
    vh.Add(view.ppu);
    vh.Add(view.aa);
    vh.Add(background);
    const std::uint64_t viewKey = vh.Value();
    // 0 marks a renderer that cannot say what it draws: never kept.
    std::vector<std::uint64_t> digest(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        DrawHash h;
        // Setting the lowest bit keeps a real digest from being 0, the mark for "cannot say".
        digest[i] = items[i]->HashDrawing(h) ? (h.Value() | 1) : 0;
    }
    KeptLayer& k = KeptFor(gfx);
    std::size_t settled = 0;
    // Counts the unchanged renderers from the far end and stops at the first difference: last a,
    // b, c and now a, b, d gives 2. Later matches do not count, as the kept picture can only hold
    // what lies beneath everything still changing.
    if (viewKey == k.lastView)
        while (settled < items.size() && settled < k.last.size() && digest[settled] != 0 &&
               digest[settled] == k.last[settled])
            ++settled;
    // All kept digests must match in the same order. The size test comes before std::equal, which
    // would otherwise read past the end of `digest`.
    const bool keptValid = viewKey == k.keptView && !k.kept.empty() && k.kept.size() <= items.size() &&
                           std::equal(k.kept.begin(), k.kept.end(), digest.begin());
    std::size_t next = 0;
    if (keptValid && gfx.CopyTargetFrom(k.pixels)) {
        next = k.kept.size();
    } else {
        // With no usable picture, drawing starts over from the background at renderer 0.
        k.kept.clear();
        gfx.Clear(background);
    }
    if (settled > next) {  // more has settled since the picture was kept: keep that too
        // Only the newly settled ones are added: with 2 kept and 4 settled, renderers 2 and 3 are
        // drawn and the picture is saved. The copy has to happen before nearer renderers are
        // drawn, or they would be frozen into it.
        for (; next < settled; ++next) items[next]->Draw(view);
        if (gfx.CopyTargetTo(k.pixels)) {
            k.kept.assign(digest.begin(), digest.begin() + static_cast<std::ptrdiff_t>(settled));
            k.keptView = viewKey;
        }
    }
    for (; next < items.size(); ++next) items[next]->Draw(view);
    // Stored last, since `digest` is moved from and the comparisons above still needed the
    // previous frame's values.
    k.last = std::move(digest);
    k.lastView = viewKey;
}

}  // namespace td
