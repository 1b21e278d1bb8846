#pragma once
// World renderers: meshes of simple shapes, lines and (particles.h) effects,
// drawn through the main orthographic camera, farthest (largest z) first.
//
// Meshes are 3D: local vertices go through the object's full world matrix
// and the x-y shadow is drawn, so a piece laid in its local x-z plane and
// turned upright by its transform shows as expected.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/gfx.h"
#include "scene/object.h"

namespace td {

class Camera;
class Scene;

// What a world renderer needs to map world points to output pixels.
struct WorldView {
    Gfx& gfx;
    Vec2 screen{0, 0};  // output size in pixels
    Vec3 camera{0, 0, 0};
    float ppu = 1;  // pixels per world unit
    bool aa = true;

    WorldView(Gfx& g, const Camera& cam);
    Vec2 ToPixel(const Vec3& w) const {
        return {screen.x * 0.5f + (w.x - camera.x) * ppu, screen.y * 0.5f - (w.y - camera.y) * ppu};
    }
};

// A 64-bit digest of what a renderer draws.
class DrawHash {
public:
    void Bytes(const void* data, std::size_t n);
    template <class T>
    void Add(const T& v) {
        // An empty type (a view such as Screen::width) has no bytes to hash.
        static_assert(!std::is_empty_v<T>, "hash the value, not a view of it");
        Bytes(&v, sizeof v);
    }
    template <class T>
    void AddAll(const std::vector<T>& v) {
        Add(v.size());
        if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
    }
    std::uint64_t Value() const { return h_; }

private:
    std::uint64_t h_ = 0x9e3779b97f4a7c15ull;
};

class Renderer : public Component {
public:
    int sortingOrder = 0;  // breaks ties between renderers at the same z
    // World z the renderer sorts by.
    virtual float SortDepth() const;
    virtual void Draw(WorldView& view) = 0;
    // Adds everything Draw reads besides the view. A renderer that cannot
    // tell returns false and counts as changed every frame.
    virtual bool HashDrawing(DrawHash&) const { return false; }
};

// One colour per material; every renderer owns its own instances.
struct Material {
    Color color{1, 1, 1, 1};
};

struct Aabb {
    Vec3 center{0, 0, 0};
    Vec3 size{0, 0, 0};
    Vec3 Extents() const { return size * 0.5f; }
    Vec3 Min() const { return center - Extents(); }
    Vec3 Max() const { return center + Extents(); }
};

enum class MeshShape { Box, RoundedBox, Circle, Ring, Polygon };

// Shapes are laid in the plane of their two largest size axes (x-y on a
// tie) with the third as thickness. Material 0 covers the whole shape; each
// further material is drawn on top, inset by `layerInset` more per index.
class MeshRenderer : public Renderer {
public:
    MeshShape shape = MeshShape::Box;
    Vec3 size{1, 1, 1};
    Vec3 center{0, 0, 0};
    float cornerRadius = 0.2f;  // rounded box, local units
    float innerRadius = 0.25f;  // ring, local units (outer = half the size)
    std::vector<Vec3> points;   // polygon outline, local (convex or star-shaped)
    float layerInset = 0.1f;
    std::vector<Material> materials{Material{}};

    // The mesh's local bounding box (size = twice the half-extents).
    Aabb Bounds() const;
    // materials[0], created when the list is empty.
    Material& material();

    float SortDepth() const override;
    void Draw(WorldView& view) override;
    bool HashDrawing(DrawHash& h) const override;
    void Serialize(FieldReader& r) override;

    // The shape's outline for layer `layer`, in local space (for tests/tools).
    // `pixelsPerUnit` picks how finely curves are cut.
    std::vector<Vec3> LocalOutline(int layer, bool inner = false, float pixelsPerUnit = 50) const;
    static bool ParseShape(const std::string& s, MeshShape& out);

private:
    int PlaneAxes(int& u, int& v) const;  // returns the thickness axis
};

class LineRenderer : public Renderer {
public:
    std::vector<Vec3> positions;
    float width = 0.1f;  // world units
    Color color{1, 1, 1, 1};
    bool loop = false;
    bool useWorldSpace = true;  // else positions are local to the object

    int positionCount() const { return static_cast<int>(positions.size()); }
    void SetPositionCount(int n);
    void SetPositions(const std::vector<Vec3>& p) { positions = p; }
    void SetPosition(int i, const Vec3& p);
    Vec3 GetPosition(int i) const;

    float SortDepth() const override;
    void Draw(WorldView& view) override;
    bool HashDrawing(DrawHash& h) const override;
    void Serialize(FieldReader& r) override;
};

// Draws every active renderer of the scene through `cam`, far to near.
void DrawWorld(Scene& scene, Gfx& gfx, const Camera& cam, bool aa = true);
// Clear(background) + DrawWorld, the same pixels, but on an offscreen target
// the far renderers that did not change since the last frame are kept as a
// picture and copied in instead of drawn again.
void ClearAndDrawWorld(Scene& scene, Gfx& gfx, const Camera& cam, Color background, bool aa = true);
// Adds everything ClearAndDrawWorld would draw through `cam`; false when
// a renderer cannot say (the picture then counts as changed).
bool HashWorld(Scene& scene, Gfx& gfx, const Camera& cam, Color background, DrawHash& h);

// Convex hull (counter-clockwise) of points in the plane.
std::vector<Vec2> ConvexHull(std::vector<Vec2> pts);

}  // namespace td
