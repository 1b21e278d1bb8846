#!/usr/bin/env python3
"""Prints the pack report: per level its style, size, the answer's corners,
clearance and difficulty (from `trackdraw-levels solve` reports), and whether
its station and obstacle layouts are shared (positions to half a unit, as
the generator's variety measure); then the variety figures of the
whole pack (and the variety line of the solve reports). With the output of
`trackdraw-levels reach` the stops only one road can hold are named.

  python3 tools/levels/pack_report.py REPORT.md [REPORT.md ...] [--reach REACH.out]
"""
import json
import os
import re
import statistics
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pack import layout_key  # noqa: E402
from refresh_pack import obstacle_key  # noqa: E402


def main():
    levels = json.load(open(os.path.join(ROOT, "resources", "Json", "level", "level.json")))
    styles = {}
    for m in json.load(open(os.path.join(ROOT, "tools", "levels", "pack.json"))):
        styles[m["level"]] = m["style"] + (" (%s)" % m["source"].split(" (")[0] if m["style"] == "variant" else "")
    args = sys.argv[1:]
    reach = {}
    if "--reach" in args:
        i = args.index("--reach")
        for line in open(args[i + 1]):
            m = re.match(r"^level (\d+) stop (\d+) at .*: only road (\d+) can hold it", line)
            if m:
                reach.setdefault(int(m.group(1)), []).append("stop %s: road %s only" % (m.group(2), m.group(3)))
        del args[i:i + 2]
    rows, variety = {}, []
    for f in args:
        for line in open(f):
            m = re.match(r"^\| (\d+) \|(.*)\|$", line.strip())
            if m:
                rows[int(m.group(1))] = [x.strip() for x in m.group(2).split("|")]
            elif line.startswith("variety:"):
                variety.append(line.strip())
    keys, first = [], {}
    for i, lv in enumerate(levels, 1):
        k = layout_key([((s["start"]["x"], s["start"]["y"]), (s["end"]["x"], s["end"]["y"])) for s in lv["stations"]])
        keys.append(k)
        first.setdefault(k, i)
    obstacle_keys, obstacle_first = [], {}
    print("| level | style | paths | stops | obstacles | corners | clearance | difficulty | station layout |"
          " obstacle layout | one-road stops |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    diffs, dips = [], []
    for i, lv in enumerate(levels, 1):
        r = rows[i]
        d = float(r[6])
        if diffs and i > 15 and d < diffs[-1]:
            dips.append(diffs[-1] - d)
        diffs.append(d)
        ok = obstacle_key([(o["type"], o["position"]["x"], o["position"]["y"]) for o in lv["obstacles"]])
        obstacle_keys.append(ok)
        obstacle_first.setdefault(ok, i)
        shared = "own" if first[keys[i - 1]] == i else "as level %d" % first[keys[i - 1]]
        oshared = "own" if obstacle_first[ok] == i else "as level %d" % obstacle_first[ok]
        print("| %d | %s | %d | %d | %d | %s | %s | %s | %s | %s | %s |" % (
            i, styles.get(i, "original"), len(lv["stations"]), len(lv["betweenStations"]), len(lv["obstacles"]),
            r[2], r[5], r[6], shared, oshared, ", ".join(reach.get(i, [])) or "-"))
    print()
    shared = ["%d (as %d)" % (i, first[k]) for i, k in enumerate(keys, 1) if first[k] != i]
    print("Station layouts: %d distinct of %d%s" % (len(set(keys)), len(levels),
                                                  "; shared: levels " + ", ".join(shared) if shared else ""))
    corners = [int(rows[i][2]) for i in range(1, len(levels) + 1)]
    print("Corners per level: %d..%d (mean %.2f, spread %.2f)" % (min(corners), max(corners),
                                                                statistics.mean(corners), statistics.pstdev(corners)))
    oshared = ["%d (as %d)" % (i, obstacle_first[k]) for i, k in enumerate(obstacle_keys, 1) if obstacle_first[k] != i]
    print("Obstacle layouts: %d distinct of %d%s" % (len(set(obstacle_keys)), len(levels),
                                                   "; shared: levels " + ", ".join(oshared) if oshared else ""))
    print("Clearance: narrowest %.2f, %d answers below 0" % (min(float(rows[i][5]) for i in rows),
                                                             sum(float(rows[i][5]) < 0 for i in rows)))
    if reach:
        lone = [i for i in range(16, len(levels) + 1) if styles[i] == "lone"]
        print("One-road stops: %d in %d levels; lone levels with one: %d of %d" % (
            sum(len(v) for v in reach.values()), len(reach), sum(i in reach for i in lone), len(lone)))
    for v in variety:
        print("Variety (solve): " + v[len("variety: "):])
    print("Difficulty after level 15: %.1f to %.1f; %d small dips, the largest %.1f" % (
        min(diffs[15:]), max(diffs[15:]), len(dips), max(dips or [0])))
    per_style = {}
    for i in range(16, len(levels) + 1):
        per_style.setdefault(styles[i].split(" (")[0], []).append((i, diffs[i - 1]))
    for s, items in per_style.items():
        print("Style %s: %d levels, first at %d (difficulty %.1f), difficulty %.1f..%.1f (median %.1f)" % (
            s, len(items), items[0][0], items[0][1], min(d for _, d in items), max(d for _, d in items),
            statistics.median(d for _, d in items)))


if __name__ == "__main__":
    main()
