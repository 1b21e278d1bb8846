#pragma once
// One train's editable path: the vertex list from station to station, the
// road pieces between consecutive vertices and the handles at the inner
// corners. Invariants (n = vertexs.size() >= 2): lines[i] spans vertexs[i] ->
// vertexs[i+1]; draggingList[k] sits at vertexs[k+1]; vertexs[0] is the
// station with the smaller y (the train's end station when `reverse`).
#include <memory>
#include <string>
#include <vector>

#include "base/event.h"
#include "base/math.h"
#include "paths/board_area.h"
#include "paths/drag_event.h"
#include "paths/versioned.h"
#include "scene/object.h"

namespace td {

class DragglePoint;
class PathSegment;
class StationPoint;
struct Template;

class PathManager : public Component {
public:
    // Written only through its counted members (see VertexList).
    VertexList vertexs;
    std::vector<Ref<SceneObject>> lines;
    std::vector<Ref<SceneObject>> draggingList;
    Ref<StationPoint> startPoint;                    // the station at vertexs[0]
    Ref<StationPoint> endPoint;                      // the station at the last vertex
    std::string draggingPoint = "Prefab/DragPoint";  // handle template
    float width = 0.5f;
    bool reverse = false;
    int _blockedCount = 0;
    int pathNo = 0;
    Event<bool> OnBlockStateChange;
    Event<int> OnStationClick;
    Event<> OnSegmentDrag;
    std::shared_ptr<const Template> Line;  // road piece template, loaded by Init
    // Where corners may rest (set by the level root; unbounded by default).
    BoardArea area;

    void Init(int No, const Vec3& start, const Vec3& end);
    void SetStation(StationPoint* start, StationPoint* end);

    // Vertices from the train's start station to its end station (a copy).
    std::vector<Vec3> Path() const;
    Vec3 GetStart() const;
    int blockedCount() const { return _blockedCount; }
    void blockedCount(int value);
    bool Blocked() const { return _blockedCount > 0; }

    void HandleStationClick();
    void Render();
    void printVertexs() const;

    // Editing, subscribed to the segments' and handles' callbacks.
    void HandleSegment(SegmentEvent segEvent);
    void HandleSegmentDrag(const DragEvent& drag);
    void DragPathSeqment(const Vec3& deltPos, int index);
    void HandleDragfinish(SceneObject* sender);
    void HandleRemoveSegment(const DragEvent& drag);
    void TurnStation(int index);
    void HandleBlockedState(bool blocked);

    // Splits segment k at P: P becomes corner k+1 with its handle. False
    // (nothing changed) on a bad index or a template fault.
    bool SplitAt(int k, const Vec3& P);
    // Lays the corners of `target` (same stations) onto a fresh two-vertex
    // path through the editing operations: each corner is split off the
    // last segment and moved by zero, so the stations turn as by hand.
    void Reshape(const std::vector<Vec3>& target);

    void Serialize(FieldReader& r) override;

    // Puts path `pathNo`'s glyph under `parent` at `local` (nothing when the
    // path number has no glyph template).
    static SceneObject* AddGlyph(int pathNo, SceneObject* parent, const Vec3& local);

private:
    // Road piece from `Line` spanning a -> b, subscribed; nullptr on a template fault.
    SceneObject* MakeSegment(const Vec3& a, const Vec3& b);
    // Handle from `draggingPoint` at p, subscribed; nullptr on a template fault.
    SceneObject* MakeHandle(const Vec3& p);
    PathSegment* SegmentAt(int i) const;
    DragglePoint* HandleAt(int i) const;
    static int IndexOf(const std::vector<Ref<SceneObject>>& list, const SceneObject* obj);
    bool EditsLocked() const;
};

}  // namespace td
