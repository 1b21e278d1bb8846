#!/usr/bin/env python3
"""Writes solutions/levelN.json from a table of corner positions.

For every path the corners are listed from the train's start station to its
end station. Each corner is made the way a player makes it: press the road
piece that ends at the end station (pressing the last piece always splits
it), drag the new corner to its place, release. The press point is chosen on
that piece clear of stops, obstacles, stations, corners and other roads, so
the press lands on the road. The script then checks the finished board the
way the game will (no crossing, no road over an obstacle, no corner on an
obstacle) and taps the start stations in path order.

  python3 tools/levels/make_solutions.py            # write the files
  python3 tools/levels/make_solutions.py --check    # compare, write nothing
"""
import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LEVEL_FILE = os.path.join(ROOT, "resources", "Json", "level", "level.json")
OUT_DIR = os.path.join(ROOT, "solutions")

# level -> {path number: [corner, ...]}, corners from start station to end station.
CORNERS = {
    1: {1: [(-2.5, 0)]},
    2: {1: [(2.4, 0)]},
    3: {1: [(-3.6, 5.2)]},
    4: {1: [(2.8, -3), (2.2, 1.8), (-2.8, 3)]},
    5: {1: [(-4, 1.5)], 2: [(1, -1.5)]},
    6: {1: [(-3.8, 4), (-1, 6.8)], 2: [(2.8, 0), (1, 2.8)]},
    7: {1: [(-1.2, 0)], 2: [(1.5, 3.5)]},
    8: {1: [(0, 5.5)], 2: [(0, -0.3)]},
    9: {1: [(-4.3, -2)], 2: [(-1.1, 2)], 3: [(4.3, -1)]},
    10: {1: [(-3.7, 5)], 2: [(1.2, -4)], 3: [(1.8, 1.5)]},
    11: {1: [(-1, -2.5), (-4, 2.5)], 2: [(2.2, -0.5), (0.8, 4.2)], 3: [(4.2, 0), (2.6, 3.6)]},
    12: {1: [(0, 7.2)], 2: [(0, -7.2)], 3: [(2.6, 0)]},
    13: {1: [(-4.2, 4.5), (-1, 7.2)], 2: [(-0.2, -5.8)], 3: [(4.2, -2.6)]},
    14: {1: [(-2, -3.5)], 2: [(1, -3), (0.6, 1.5), (1.4, 4.8)], 3: [(2, 0.8), (2.3, 3.5)]},
    15: {1: [(-4.2, -1), (-3, 4.5), (0.5, 7.3)], 2: [(-0.5, -5)], 3: [(4.2, -1.8)]},
}

TOUCH_OFFSET = (0.05, 1.1)  # a new corner appears this far from the finger
PRESS_AHEAD = 0.4  # ... measured from a point this much farther along the piece
ROAD_HALF_WIDTH = 0.25
HANDLE_RADIUS = 0.35
STOP_RADIUS = 0.45
STATION_HALF = 0.7
TRAIN_SPEED = 3.8
MOVE_STEPS = 30
CLEARANCE = 0.12  # safety margin on top of every collider

# Obstacle footprints: circles (radius) or boxes (half extents), centred on the position.
OBSTACLES = {
    "Rock": ("circle", 0.8),
    "Tree": ("circle", 0.8),
    "Pond": ("box", (1.15, 0.65)),
    "House": ("box", (1.1, 0.8)),
}


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def mul(a, s):
    return (a[0] * s, a[1] * s)


def length(a):
    return math.hypot(a[0], a[1])


def seg_point_dist(p, a, b):
    d = sub(b, a)
    l2 = d[0] ** 2 + d[1] ** 2
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1]) / l2))
    return length(sub(p, add(a, mul(d, t))))


def box_point_dist(p, c, half):
    dx = max(abs(p[0] - c[0]) - half[0], 0.0)
    dy = max(abs(p[1] - c[1]) - half[1], 0.0)
    return math.hypot(dx, dy)


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def segments_cross(a, b, c, d):
    d1, d2 = cross(c, d, a), cross(c, d, b)
    d3, d4 = cross(a, b, c), cross(a, b, d)
    return (d1 > 0) != (d2 > 0) and (d3 > 0) != (d4 > 0)


def seg_seg_dist(a, b, c, d):
    if segments_cross(a, b, c, d):
        return 0.0
    return min(seg_point_dist(a, c, d), seg_point_dist(b, c, d), seg_point_dist(c, a, b), seg_point_dist(d, a, b))


def seg_box_dist(a, b, c, half):
    lo, hi = (c[0] - half[0], c[1] - half[1]), (c[0] + half[0], c[1] + half[1])
    corners = [lo, (hi[0], lo[1]), hi, (lo[0], hi[1])]
    if any(lo[0] <= p[0] <= hi[0] and lo[1] <= p[1] <= hi[1] for p in (a, b)):
        return 0.0
    return min(seg_seg_dist(a, b, corners[i], corners[(i + 1) % 4]) for i in range(4))


def obstacle_dist_to_point(ob, p):
    kind, size = OBSTACLES[ob["type"]]
    return length(sub(p, ob["pos"])) - size if kind == "circle" else box_point_dist(p, ob["pos"], size)


def obstacle_dist_to_seg(ob, a, b):
    kind, size = OBSTACLES[ob["type"]]
    return seg_point_dist(ob["pos"], a, b) - size if kind == "circle" else seg_box_dist(a, b, ob["pos"], size)


def xy(v):
    return (float(v["x"]), float(v["y"]))


def r2(v):
    return [round(v[0], 3), round(v[1], 3)]


class Board:
    def __init__(self, record):
        self.obstacles = [{"type": o["type"], "pos": xy(o["position"])} for o in record["obstacles"]]
        self.stops = [xy(p) for p in record["betweenStations"]]
        self.paths = []  # station order
        for s in record["stations"]:
            start, end = xy(s["start"]), xy(s["end"])
            reverse = not start[1] < end[1]
            self.paths.append({"no": s["type"], "start": start, "end": end, "reverse": reverse,
                               "v": [end, start] if reverse else [start, end]})

    def stations(self):
        for p in self.paths:
            yield p["start"]
            yield p["end"]

    def corners(self):
        for p in self.paths:
            yield from p["v"][1:-1]

    def press_clear(self, h, path, k):
        """True when a press at h lands on road piece k of `path` and nothing else."""
        v = path["v"]
        if min(length(sub(h, v[k])), length(sub(h, v[k + 1]))) < 0.7:
            return False
        if any(obstacle_dist_to_point(o, h) < CLEARANCE + 0.1 for o in self.obstacles):
            return False
        if any(length(sub(h, s)) < STOP_RADIUS + CLEARANCE + 0.1 for s in self.stops):
            return False
        if any(box_point_dist(h, s, (STATION_HALF, STATION_HALF)) < CLEARANCE + 0.3 for s in self.stations()):
            return False
        if any(length(sub(h, c)) < HANDLE_RADIUS + CLEARANCE + 0.1 for c in self.corners()):
            return False
        for other in self.paths:
            for i in range(len(other["v"]) - 1):
                if other is path and i == k:
                    continue
                if seg_point_dist(h, other["v"][i], other["v"][i + 1]) < 2 * ROAD_HALF_WIDTH + CLEARANCE:
                    return False
        return True

    def add_corner(self, path, target):
        """Press on the last piece, drag its new corner to `target`; returns the input steps."""
        v = path["v"]
        k = len(v) - 2
        a, b = v[k], v[k + 1]
        d = sub(b, a)
        n = mul(d, 1 / length(d))
        # Candidate press points from the middle outwards.
        ts = sorted((i / 40 for i in range(4, 37)), key=lambda t: abs(t - 0.5))
        for t in ts:
            h = add(a, mul(d, t))
            if self.press_clear(h, path, k):
                break
        else:
            raise SystemExit(f"no clear press point on path {path['no']} piece {k} for corner {target}")
        corner = add(add(a, mul(n, length(sub(h, a)) + PRESS_AHEAD)), TOUCH_OFFSET)
        finger = add(h, sub(target, corner))
        v.insert(k + 1, tuple(target))
        return [{"press": r2(h)}, {"move": r2(finger), "steps": MOVE_STEPS}, {"wait": 0.2},
                {"release": True}, {"wait": 0.3}]

    def problems(self):
        out = []
        segs = [(p["no"], i, p["v"][i], p["v"][i + 1]) for p in self.paths for i in range(len(p["v"]) - 1)]
        for no, i, a, b in segs:
            for o in self.obstacles:
                gap = obstacle_dist_to_seg(o, a, b) - ROAD_HALF_WIDTH
                if gap < CLEARANCE:
                    out.append(f"path {no} piece {i} passes {gap:.2f} from {o['type']} at {o['pos']}")
        for x in range(len(segs)):
            for y in range(x + 1, len(segs)):
                n1, i1, a1, b1 = segs[x]
                n2, i2, a2, b2 = segs[y]
                if n1 == n2 and abs(i1 - i2) == 1:
                    continue
                if segments_cross(a1, b1, a2, b2):
                    out.append(f"path {n1} piece {i1} crosses path {n2} piece {i2}")
        for c in self.corners():
            for o in self.obstacles:
                if obstacle_dist_to_point(o, c) < HANDLE_RADIUS + CLEARANCE:
                    out.append(f"corner {c} lies on {o['type']} at {o['pos']}")
        for s in self.stops:
            if not any(length(sub(s, c)) < 1e-6 for c in self.corners()):
                out.append(f"stop {s} is not covered")
        return out


def path_length(path):
    v = path["v"]
    return sum(length(sub(v[i + 1], v[i])) for i in range(len(v) - 1))


def solve(n, record):
    if not Board(record).problems():
        raise SystemExit(f"level {n} is solved with straight paths")
    board = Board(record)
    table = CORNERS[n]
    steps = [{"wait": 0.5}]
    for path in board.paths:
        corners = list(table.get(path["no"], []))
        if path["reverse"]:
            corners.reverse()  # vertex order runs from the end station
        for c in corners:
            steps += board.add_corner(path, c)
    problems = board.problems()
    if problems:
        raise SystemExit(f"level {n}:\n  " + "\n  ".join(problems))
    steps.append({"wait": 0.5})
    # Start every train in path order, a little apart; then wait for the last arrival.
    t, finish = 0.0, 0.0
    for i, path in enumerate(board.paths):
        steps.append({"tap": r2(path["start"])})
        finish = max(finish, t + path_length(path) / TRAIN_SPEED)
        if i + 1 < len(board.paths):
            steps.append({"wait": 0.6})
            t += 0.6
    steps.append({"wait": round(finish - t + 3.0, 1)})
    steps.append({"click": "Canvas/FinishPanel/Next"})
    steps.append({"wait": 1.0})
    return steps


def dump(steps):
    merged = []
    for s in steps:  # back-to-back waits read better as one
        if "wait" in s and merged and list(merged[-1]) == ["wait"]:
            merged[-1] = {"wait": round(merged[-1]["wait"] + s["wait"], 3)}
        else:
            merged.append(s)
    steps = merged
    return "[\n" + ",\n".join("  " + json.dumps(s) for s in steps) + "\n]\n"


def main():
    check = "--check" in sys.argv[1:]
    with open(LEVEL_FILE) as f:
        levels = json.load(f)
    stale = []
    for n in sorted(CORNERS):
        text = dump(solve(n, levels[n - 1]))
        path = os.path.join(OUT_DIR, f"level{n}.json")
        if check:
            try:
                with open(path) as f:
                    if f.read() != text:
                        stale.append(path)
            except OSError:
                stale.append(path)
        else:
            os.makedirs(OUT_DIR, exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
    if stale:
        print("out of date: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
