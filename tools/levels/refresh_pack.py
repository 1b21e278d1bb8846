#!/usr/bin/env python3
"""Brings boards of new styles into the pack in place.

  python3 tools/levels/refresh_pack.py PACK_REPORT CANDIDATES OUT_DIR
      [--per-style STYLE=N ...] [--max-dip D] [--exclude SOURCE ...]

PACK_REPORT is the `trackdraw-levels solve` report of the shipped pack.
CANDIDATES is a JSON list of the new boards, each
{"file": template, "style": ..., "source": ..., "difficulty": ..., "clearance": ...}
with difficulty and clearance from `solve` on the candidates (the measure
the pack is ordered by). Each new board takes the place of a level of a
style the pack has many of, between neighbours whose difficulty it fits, so
every other level keeps its number and its recorded solution. A style's
boards are spread over the ramp from its easiest up, so it is always
introduced on an easier board before a harder one. No two levels share a
station layout or an obstacle layout. OUT_DIR gets LevelN.json for each
replaced level and the new pack.json.
"""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pack import half, layout_key, template_pairs  # noqa: E402

LEVEL_FILE = os.path.join(ROOT, "resources", "Json", "level", "level.json")
PACK_FILE = os.path.join(ROOT, "tools", "levels", "pack.json")
REPLACEABLE = ("rim", "wall")  # the styles the pack has most of


def obstacle_key(items):
    return ";".join(sorted("%s@%.1f,%.1f" % (t, half(x), half(y)) for t, x, y in items))


def level_keys(lv):
    pairs = [((s["start"]["x"], s["start"]["y"]), (s["end"]["x"], s["end"]["y"])) for s in lv["stations"]]
    obstacles = [(o["type"], o["position"]["x"], o["position"]["y"]) for o in lv["obstacles"]]
    return layout_key(pairs), obstacle_key(obstacles)


def template_keys(t):
    obstacles = []
    for c in t["children"]:
        if c["name"] == "Obstacles":
            for o in c["children"]:
                obstacles.append((o["name"].split("(")[0].strip(), o["position"][0], o["position"][1]))
    return layout_key(template_pairs(t)), obstacle_key(obstacles)


def arg_values(flag):
    return [sys.argv[i + 1] for i, a in enumerate(sys.argv) if a == flag]


def main():
    report, cand_file, out_dir = sys.argv[1:4]
    per_style = {k: int(v) for k, v in (a.split("=") for a in arg_values("--per-style"))}
    max_dip = float(arg_values("--max-dip")[0]) if "--max-dip" in sys.argv else 0.3
    exclude = set(arg_values("--exclude"))
    diff = {}
    for line in open(report):
        m = re.match(r"^\| (\d+) \|(.*)\|$", line.strip())
        if m:
            diff[int(m.group(1))] = float(m.group(2).split("|")[6])
    levels = json.load(open(LEVEL_FILE))
    pack = {m["level"]: m for m in json.load(open(PACK_FILE))}
    keys = {i: level_keys(lv) for i, lv in enumerate(levels, 1)}
    cands = [c for c in json.load(open(cand_file)) if c["source"] not in exclude and c["clearance"] >= 0]
    for c in cands:
        c["keys"] = template_keys(json.load(open(c["file"])))
    low, high = diff[16], diff[len(levels)]
    replaced = {}
    for style in sorted(per_style, key=lambda s: min([c["difficulty"] for c in cands if c["style"] == s] or [0])):
        mine = sorted((c for c in cands if c["style"] == style and low <= c["difficulty"] <= high),
                      key=lambda c: (c["difficulty"], c["source"]))
        want = per_style[style]
        if not mine:
            continue
        # Spread over the ramp: aim at evenly spaced difficulties from the
        # style's easiest board to its hardest.
        lo, hi = mine[0]["difficulty"], mine[-1]["difficulty"]
        targets = [lo + (hi - lo) * k / max(1, want - 1) for k in range(want)]
        for target in targets:
            best = None
            for c in mine:
                if c.get("used"):
                    continue
                taken_s = {keys[i][0] for i in keys}
                taken_o = {keys[i][1] for i in keys}
                if c["keys"][0] in taken_s or c["keys"][1] in taken_o:
                    continue
                d = c["difficulty"]
                for j in range(17, len(levels) + 1):
                    if j in replaced or pack[j]["style"] not in REPLACEABLE or c.get("of_level") == j:
                        continue  # (a variant never takes its own board's place)
                    # The neighbours must still rise into and out of it.
                    if d < diff[j - 1] - max_dip or (j < len(levels) and diff[j + 1] < d - max_dip):
                        continue
                    # Not beside another level of the same new style.
                    if any(replaced.get(k, {}).get("style") == style for k in (j - 1, j + 1)):
                        continue
                    score = (abs(d - target), abs(d - diff[j]), c["source"], j)
                    if best is None or score < best[0]:
                        best = (score, c, j)
            if best is None:
                continue
            _, c, j = best
            c["used"] = True
            replaced[j] = c
            keys[j] = c["keys"]
            diff[j] = c["difficulty"]
    # A level whose obstacle layout repeats an earlier one's gives way to any
    # new board that fits between its neighbours.
    first_o = {}
    for j in range(1, len(levels) + 1):
        first_o.setdefault(keys[j][1], j)
    for j in range(17, len(levels) + 1):
        if j in replaced or first_o[keys[j][1]] == j:
            continue
        taken_s = {keys[i][0] for i in keys}
        taken_o = {keys[i][1] for i in keys}
        fits = [c for c in cands if c["style"] in per_style and not c.get("used") and c.get("of_level") != j
                and c["keys"][0] not in taken_s and c["keys"][1] not in taken_o
                and diff[j - 1] - max_dip <= c["difficulty"] and (j == len(levels) or c["difficulty"] - max_dip <= diff[j + 1])
                and not any(replaced.get(k, {}).get("style") == c["style"] for k in (j - 1, j + 1))]
        if fits:
            c = min(fits, key=lambda c: (abs(c["difficulty"] - diff[j]), c["source"]))
            c["used"] = True
            replaced[j] = c
            keys[j] = c["keys"]
            diff[j] = c["difficulty"]
    os.makedirs(out_dir, exist_ok=True)
    manifest = []
    for n in range(16, len(levels) + 1):
        if n in replaced:
            c = replaced[n]
            text = open(c["file"]).read()
            text = re.sub(r'"name": "Level\d+"', '"name": "Level%d"' % n, text, count=1)
            open(os.path.join(out_dir, "Level%d.json" % n), "w").write(text)
            manifest.append({"level": n, "style": c["style"], "band": c.get("band", ""), "source": c["source"],
                             "difficulty": c["difficulty"], "replaces": pack[n]["source"]})
            print("Level%d %s %.1f %s (was %s %s)" % (n, c["style"], c["difficulty"], c["source"],
                                                     pack[n]["style"], pack[n]["source"]))
        else:
            manifest.append(pack[n])
    json.dump(manifest, open(os.path.join(out_dir, "pack.json"), "w"), indent=1)


if __name__ == "__main__":
    main()
