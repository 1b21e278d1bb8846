#pragma once
// The board as the solver sees it: the station pairs, the stops and the
// obstacles' outlines on the plane, with the sizes the game's templates give
// roads, corner handles, stops and stations.
#include <map>
#include <string>
#include <vector>

#include "level/level.h"
#include "paths/segment2d.h"

namespace td {
class SceneObject;
}

namespace td::solver {

// A collider's outline on the board: a circle, or a convex polygon
// (counter-clockwise).
struct Shape {
    bool circle = false;
    Vec2d centre;
    double radius = 0;
    std::vector<Vec2d> polygon;
};

// Sizes taken from the templates (defaults: what the shipped ones hold).
struct Sizes {
    double roadHalfWidth = 0.25;  // half of the path's road width
    double handleRadius = 0.35;   // a corner handle's volume
    double stopRadius = 0.45;     // a stop's volume
    double stationHalf = 0.7;     // half the station's square
    // Where a corner may rest (the game holds a dragged corner inside it).
    Vec2d cornerMin{-5.0, -9.0}, cornerMax{5.0, 9.0};
};

// Outline of each obstacle template about its own position.
using ObstacleShapes = std::map<std::string, std::vector<Shape>>;

struct Board {
    struct Pair {
        int number = 0;
        Vec2d start, end;
    };
    std::vector<Pair> paths;  // station order
    std::vector<Vec2d> stops;
    std::vector<Shape> shapes;           // every obstacle collider, placed
    std::vector<int> shapeObstacle;      // shape -> index into obstacle names
    std::vector<std::string> obstacles;  // "Rock at (1.0, 2.0)" per obstacle
    Sizes sizes;
};

// Builds the board of `level`; false with `error` naming an obstacle type
// that `shapes` lacks.
bool MakeBoard(const Level& level, const ObstacleShapes& shapes, const Sizes& sizes, Board& out, std::string* error);

// Reads the outlines of the named obstacle templates ("Prefab/Obstacles/<type>")
// and the sizes from the path, handle, stop and station templates and the
// corner area from the game scene, through
// the resources root set up by the caller. Needs a current scene. False with
// `error` when a template cannot be read or has no obstacle collider.
bool LoadShapes(const std::vector<std::string>& types, ObstacleShapes& shapes, Sizes& sizes, std::string* error);

// The outlines of the obstacle colliders below `obj` (a placed obstacle),
// in board units where it stands.
std::vector<Shape> OutlinesOf(const SceneObject& obj);

// Every obstacle type named in `levels`, each once, in first-seen order.
std::vector<std::string> ObstacleTypes(const std::vector<Level>& levels);

// Plane geometry the search is built on. Distances are 0 when the two meet.
double PointSegmentDistance(Vec2d p, Vec2d a, Vec2d b);
double SegmentDistance(Vec2d a, Vec2d b, Vec2d c, Vec2d d);
double ShapePointDistance(const Shape& s, Vec2d p);
double ShapeSegmentDistance(const Shape& s, Vec2d a, Vec2d b);

inline Vec2d Flat(const Vec3& v) { return {static_cast<double>(v.x), static_cast<double>(v.y)}; }

}  // namespace td::solver
