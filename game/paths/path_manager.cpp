/*
 * Builds one road from a list of vertices and keeps it editable: presses split a segment at a new
 * corner, drags move a corner, and cancelled handles remove theirs. Four things must stay in step:
 * for n vertices there are n - 1 segments in lines and n - 2 handles in draggingList, where
 * segment i runs from vertex i to i + 1 and handle i sits on vertex i + 1. Segments and handles
 * report through callbacks, their index is looked up by sender, and DragPathSeqment carries a move
 * on to the neighbours, the vertex list, the handle and the stations. Init comes before
 * SetStation, which depends on the direction it chose.
 */
#include "paths/path_manager.h"

#include <sstream>

#include "base/log.h"
#include "core/game_state.h"
#include "core/utils.h"
#include "files/resources.h"
#include "paths/draggle_point.h"
#include "paths/path_segment.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "trains/station_point.h"

namespace td {

namespace {
// A press this close to the end of a middle segment moves that corner
// instead of adding one next to it.
constexpr float kNudgeRadius = 0.6f;
const Vec3 kNudge{0.05f, 0.1f, 0.f};
}  // namespace

// Vertices are stored with the lower y first, whichever end the path starts from; equal heights
// also count as reversed. For example, start y 5 and end y 2 store the end first, and Path() and
// GetStart() undo that for callers.
void PathManager::Init(int No, const Vec3& start, const Vec3& end) {
    pathNo = No;
    Line = Resources::LoadTemplate("Prefab/Road0" + std::to_string(No));
    _blockedCount = 0;
    if (start.y < end.y) {
        vertexs.PushBack(start);
        vertexs.PushBack(end);
    } else {
        reverse = true;
        vertexs.PushBack(end);
        vertexs.PushBack(start);
    }
    Render();
}

// startPoint and endPoint follow the stored vertex order, so on a reversed path they swap and
// TurnStation can pair them with the first and last vertex. The click is hooked to the caller's
// start before that swap.
void PathManager::SetStation(StationPoint* start, StationPoint* end) {
    if (start) {
        start->OnClick += WeakCall(this, &PathManager::HandleStationClick);
    }
    startPoint = Ref<StationPoint>(reverse ? end : start);
    endPoint = Ref<StationPoint>(reverse ? start : end);
}

std::vector<Vec3> PathManager::Path() const {
    if (!reverse) return vertexs.List();
    return {vertexs.rbegin(), vertexs.rend()};
}

Vec3 PathManager::GetStart() const {
    if (vertexs.empty()) return Vec3(0);
    return reverse ? vertexs.back() : vertexs.front();
}

// Reports only the crossings between zero and positive: counts 0, 1, 2, 1, 0 raise one true and
// one false.
void PathManager::blockedCount(int value) {
    int old = _blockedCount;
    _blockedCount = value;
    if (value == 0 && old != 0)
        OnBlockStateChange(false);
    else if (value > 0 && old == 0)
        OnBlockStateChange(true);
}

void PathManager::HandleStationClick() { OnStationClick(pathNo); }

SceneObject* PathManager::MakeSegment(const Vec3& a, const Vec3& b) {
    if (!Line) {
        Log::Error("PathManager \"" + Obj().name + "\": no road template for path " + std::to_string(pathNo));
        return nullptr;
    }
    std::string name = "Road-" + std::to_string(pathNo) + "-" + std::to_string(lines.size());
    auto [obj, seg] = Resources::InstantiateWith<PathSegment>(*Line, &Obj(), *this);
    if (!seg) return nullptr;
    obj->name = name;
    seg->Init(a, b, width);
    seg->OnDragCallback += WeakCall(this, &PathManager::HandleSegmentDrag);
    seg->OnCreateSegment += WeakCall(this, &PathManager::HandleSegment);
    seg->OnBlockStateChange += WeakCall(this, &PathManager::HandleBlockedState);
    seg->OnMouseUpCallback += WeakCall(this, &PathManager::HandleDragfinish);
    return obj;
}

SceneObject* PathManager::MakeHandle(const Vec3& pos) {
    std::string name = "dragPoint:" + std::to_string(draggingList.size() + 1);
    auto [obj, handle] = Resources::InstantiateWith<DragglePoint>(draggingPoint, &Obj(), *this);
    if (!handle) return nullptr;
    handle->OnRemoveCallback += WeakCall(this, &PathManager::HandleRemoveSegment);
    handle->OnDragCallback += WeakCall(this, &PathManager::HandleSegmentDrag);
    obj->SetPosition(pos);
    obj->name = name;
    // On the normal marker, so the cancel mark replaces both.
    SceneObject* point = obj->Find("Point");
    AddGlyph(pathNo, point ? point : obj, {0, 0, -0.02f});
    return obj;
}

SceneObject* PathManager::AddGlyph(int pathNo, SceneObject* parent, const Vec3& local) {
    const std::string path = "Prefab/Glyph0" + std::to_string(pathNo);
    // Decoration: a path number without a glyph simply has none.
    if (!parent || !Resources::Resolve(path, {".json"})) return nullptr;
    SceneObject* g = Resources::Instantiate(path, parent);
    if (g) g->localPosition = local;
    return g;
}

// Returns at the first piece that can't be built, so after a template fault the lists are shorter
// than the vertices call for; SegmentAt and HandleAt answer null for the missing indices.
void PathManager::Render() {
    // New handles: whoever read the corners with them reads again.
    vertexs.Touch();
    const int n = static_cast<int>(vertexs.size());
    for (int i = 1; i < n; ++i) {
        SceneObject* seg = MakeSegment(vertexs[i - 1], vertexs[i]);
        if (!seg) return;
        lines.emplace_back(seg);
    }
    for (int k = 1; k < n - 1; ++k) {
        SceneObject* h = MakeHandle(vertexs[k]);
        if (!h) return;
        draggingList.emplace_back(h);
    }
}

void PathManager::printVertexs() const {
    std::ostringstream s;
    s << "Vertexs:";
    for (const Vec3& v : vertexs) s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    Log::Info(s.str());
}

// A null obj is turned away first, since it would otherwise match an entry whose object is gone.
int PathManager::IndexOf(const std::vector<Ref<SceneObject>>& list, const SceneObject* obj) {
    if (!obj) return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == obj) return static_cast<int>(i);
    return -1;
}

PathSegment* PathManager::SegmentAt(int i) const {
    if (i < 0 || i >= static_cast<int>(lines.size())) return nullptr;
    SceneObject* o = lines[static_cast<size_t>(i)].get();
    return o ? o->GetComponent<PathSegment>() : nullptr;
}

DragglePoint* PathManager::HandleAt(int i) const {
    if (i < 0 || i >= static_cast<int>(draggingList.size())) return nullptr;
    SceneObject* o = draggingList[static_cast<size_t>(i)].get();
    return o ? o->GetComponent<DragglePoint>() : nullptr;
}

bool PathManager::EditsLocked() const { return GameState::Instance().IsRunning(); }

void PathManager::HandleSegment(SegmentEvent segEvent) {
    if (EditsLocked()) return;
    const int k = IndexOf(lines, segEvent.sender);
    if (k < 0) return;
    const int segments = static_cast<int>(lines.size());
    // The first and last segments always split; a middle one has a corner at its end that can be
    // moved instead.
    if (k != 0 && vertexs.size() >= 3 && k != segments - 1 &&
        glm::distance(segEvent.startPoint, segEvent.endPoint) <= kNudgeRadius) {
        DragPathSeqment(kNudge, k);
        return;
    }
    const Vec3 P = area.Clamp(segEvent.startPoint + Utils::GrabOffset());
    segEvent.startPoint = P;
    SplitAt(k, P);
}

// Cuts segment k at P: the pressed segment keeps its start and now ends at P, and a new one runs
// from P to the old end. With vertices A, B, C, D and k = 1, the vertices become A, B, P, C, D,
// the new segment PC goes to index 2 and the new handle to index 1, between those of B and C.
bool PathManager::SplitAt(int k, const Vec3& P) {
    PathSegment* pressedSeg = SegmentAt(k);
    if (!pressedSeg) return false;
    const Vec3 end = pressedSeg->EndPoint();
    // Build both new objects first so a template fault leaves the lists intact.
    SceneObject* seg = MakeSegment(P, end);
    if (!seg) return false;
    SceneObject* handle = MakeHandle(P);
    if (!handle) {
        Scene::Get().DestroyImmediate(seg);
        return false;
    }
    pressedSeg->SetEndPoint(P);
    vertexs.Insert(static_cast<size_t>(k) + 1, P);
    lines.insert(lines.begin() + k + 1, Ref<SceneObject>(seg));
    draggingList.insert(draggingList.begin() + k, Ref<SceneObject>(handle));
    return true;
}

// Needs a path that is still one straight segment, and target in stored vertex order. Each inner
// point splits the segment that is last at that moment: four points split segment 0, then segment
// 1. The end points of target are not applied.
void PathManager::Reshape(const std::vector<Vec3>& target) {
    if (target.size() < 2 || vertexs.size() != 2) return;
    for (size_t i = 1; i + 1 < target.size(); ++i) {
        const int k = static_cast<int>(i) - 1;
        if (!SplitAt(k, target[i])) break;
        // A zero move still clamps the corner to the board and passes its position to the next
        // segment, the handle and the stations.
        DragPathSeqment(Vec3(0), k);
        if (auto* h = HandleAt(k)) h->Rest();
    }
    OnSegmentDrag();
}

void PathManager::HandleSegmentDrag(const DragEvent& drag) {
    if (EditsLocked()) return;
    // Segment k ends at the corner that handle k holds, so an index from either list names the
    // same corner.
    const auto& list = drag.dragObject == DragObject::SEGMENT ? lines : draggingList;
    const int index = IndexOf(list, drag.sender);
    if (index < 0) return;
    DragPathSeqment(drag.deltPos, index);
    OnSegmentDrag();
}

void PathManager::DragPathSeqment(const Vec3& deltPos, int index) {
    if (EditsLocked()) return;
    PathSegment* seg = SegmentAt(index);
    if (!seg) return;
    const bool corner = index < static_cast<int>(lines.size()) - 1;
    // A corner stays on the board: a step that would leave it ends at the edge.
    const Vec3 to = seg->EndPoint() + deltPos;
    const Vec3 kept = corner ? area.Clamp(to) : to;
    if (kept == to)
        seg->DrawTo(deltPos);
    else
        seg->SetEndPoint(kept);
    if (corner) {
        // Read back from the segment, so the next segment, the vertex and the handle all get
        // exactly the end it holds.
        const Vec3 e = seg->EndPoint();
        if (auto* next = SegmentAt(index + 1)) next->SetStartPoint(e);
        vertexs.Set(static_cast<size_t>(index) + 1, e);
        if (auto* h = HandleAt(index)) h->SetDragPosition(e);
    }
    TurnStation(index);
}

// Takes a corner index and turns a station only if the corner is next to it; with a single corner,
// index 0 turns both. On a straight path, index 0 turns the start, and -1 equals handles - 1 and
// turns the end using vertices 1 and 0, as the unsigned sums wrap round.
void PathManager::TurnStation(int index) {
    const int handles = static_cast<int>(draggingList.size());
    if (index == 0)
        if (auto* s = startPoint.get()) s->UpdateTorward(vertexs[0], vertexs[1]);
    if (index == handles - 1)
        if (auto* s = endPoint.get())
            s->UpdateTorward(vertexs[static_cast<size_t>(index) + 2], vertexs[static_cast<size_t>(index) + 1]);
}

// The press that makes a corner lands on the segment, so its release arrives here and is handed to
// the handle at that segment's end. The last segment has none.
void PathManager::HandleDragfinish(SceneObject* sender) {
    if (EditsLocked()) return;
    const int k = IndexOf(lines, sender);
    if (k < 0) return;
    if (auto* h = HandleAt(k)) h->DragFinish();
}

void PathManager::HandleRemoveSegment(const DragEvent& drag) {
    int k = IndexOf(draggingList, drag.sender);
    if (k < 0) return;
    const size_t ks = static_cast<size_t>(k);
    if (ks + 1 >= lines.size()) return;
    SceneObject* handle = draggingList[ks].get();
    SceneObject* nextObj = lines[ks + 1].get();
    PathSegment* seg = SegmentAt(k);
    PathSegment* next = SegmentAt(k + 1);
    draggingList.erase(draggingList.begin() + k);
    // Segment k takes over the far end of segment k + 1, which closes the gap before that segment,
    // the handle and vertex k + 1 go.
    if (seg && next) seg->SetEndPoint(next->EndPoint());
    lines.erase(lines.begin() + k + 1);
    vertexs.Erase(ks + 1);
    Scene& scene = Scene::Get();
    if (nextObj) scene.Destroy(nextObj);
    if (handle) scene.Destroy(handle);
    OnSegmentDrag();
    // Removing the last corner makes the one before it the neighbour of the end station. If none
    // is left, the path is straight and both stations need turning: 0 does the start here, and -1
    // the end below.
    if (k == static_cast<int>(draggingList.size())) {
        k -= 1;
        if (k < 0) {
            TurnStation(0);
            k = -1;
        }
    }
    TurnStation(k);
}

// The count balances only if a segment reports true and false in turn.
void PathManager::HandleBlockedState(bool blocked) { blockedCount(_blockedCount + (blocked ? 1 : -1)); }

void PathManager::Serialize(FieldReader& r) {
    r.Field("draggingPoint", draggingPoint);
    r.Field("width", width);
}

}  // namespace td
