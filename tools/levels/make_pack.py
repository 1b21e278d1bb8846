#!/usr/bin/env python3
"""Chooses and orders levels 16..N of the pack from generated boards.

  python3 tools/levels/make_pack.py CANDIDATES_DIR OUT_DIR [--count 120]
      [--last-original D] [--exclude RUN/LevelK ...]

CANDIDATES_DIR holds one folder per `trackdraw-levels generate` run, named
STYLE-BAND, with its LevelK.json templates, and beside each folder the run's
output (STYLE-BAND.out: one line per board with its difficulty). Levels 1-15
(the hand-made originals, read from the shipped level file) are kept. The
rest is picked so that difficulty rises with a dip of at most MAX_DIP from one
level to the next, every style is introduced by its easiest board that fits
the ramp, and no two levels share a station layout. OUT_DIR gets
Level16.json.. and pack.json (where each level came from).
"""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LEVEL_FILE = os.path.join(ROOT, "resources", "Json", "level", "level.json")
MAX_DIP = 0.6
# Where each new style first appears (the rim style is the originals').
INTRODUCE = {"rim": 16, "wall": 20, "inside": 28, "gate": 40, "maze": 60}


def half(v):
    return round(v * 2) / 2 + 0.0


def layout_key(pairs):
    """Station layout to half a unit, pairs in any order (as the generator's own key)."""
    keys = []
    for a, b in pairs:
        sa, sb = "%.1f,%.1f" % (half(a[0]), half(a[1])), "%.1f,%.1f" % (half(b[0]), half(b[1]))
        keys.append("-".join(sorted([sa, sb])))
    return ";".join(sorted(keys))


def template_pairs(t):
    pairs = []
    for c in t["children"]:
        if "PathHandler" in c["name"]:
            pts = {k["name"][:-2]: k["position"] for k in c["children"]}
            pairs.append((pts["StartPoint"], pts["EndPoint"]))
    return pairs


def main():
    cand_dir, out_dir = sys.argv[1], sys.argv[2]
    count = int(sys.argv[sys.argv.index("--count") + 1]) if "--count" in sys.argv else 120
    first15 = float(sys.argv[sys.argv.index("--last-original") + 1]) if "--last-original" in sys.argv else 7.0
    # Boards left out by hand (see pack.md for why).
    exclude = {sys.argv[i + 1] for i, a in enumerate(sys.argv) if a == "--exclude"}
    used = set()
    for lv in json.load(open(LEVEL_FILE))[:15]:
        used.add(layout_key([((s["start"]["x"], s["start"]["y"]), (s["end"]["x"], s["end"]["y"]))
                             for s in lv["stations"]]))
    pool = []
    for run in sorted(os.listdir(cand_dir)):
        folder = os.path.join(cand_dir, run)
        if not os.path.isdir(folder):
            continue
        style, band = run.split("-")
        band = band.rstrip("0123456789")
        for line in open(folder + ".out"):
            m = re.match(r"^(Level\d+): \w+, .* ([\d.]+) difficulty, ([\d.]+) clearance", line)
            if not m:
                continue
            path = os.path.join(folder, m.group(1) + ".json")
            t = json.load(open(path))
            if run + "/" + m.group(1) in exclude:
                continue
            pool.append({"style": style, "band": band, "file": path, "source": run + "/" + m.group(1),
                         "difficulty": float(m.group(2)), "clearance": float(m.group(3)),
                         "key": layout_key(template_pairs(t))})
    pool.sort(key=lambda c: (c["difficulty"], c["source"]))
    # The ramp follows the boards at hand: level n aims at the difficulty
    # that many boards up the sorted pool of those the ramp can use.
    usable = [c["difficulty"] for c in pool if c["difficulty"] >= first15 - MAX_DIP]
    chosen, last = [], first15
    for n in range(16, count + 1):
        target = usable[int((n - 16) / max(1, count - 16) * (len(usable) - 1))]
        fits = [c for c in pool if c["key"] not in used and c["difficulty"] >= last - MAX_DIP]
        due = [s for s, at in INTRODUCE.items() if at <= n and not any(x["style"] == s for x in chosen)]
        pick = None
        if due:
            mine = [c for c in fits if c["style"] == due[0]]
            if mine:
                pick = min(mine, key=lambda c: c["difficulty"])
        if pick is None:
            # Close to the ramp; among equals the style seen least lately.
            recent = [x["style"] for x in chosen[-6:]]
            live = [c for c in fits if any(x["style"] == c["style"] for x in chosen) or c["style"] == "rim"]
            if not live:
                live = fits
            if not live:
                sys.exit("make_pack: no board fits level %d (last difficulty %.1f)" % (n, last))
            pick = min(live, key=lambda c: (abs(c["difficulty"] - target) + 0.3 * recent.count(c["style"]),
                                            c["source"]))
        chosen.append(pick)
        used.add(pick["key"])
        last = pick["difficulty"]
    os.makedirs(out_dir, exist_ok=True)
    manifest = []
    for n, c in enumerate(chosen, start=16):
        t = json.load(open(c["file"]))
        t["name"] = "Level%d" % n
        text = open(c["file"]).read().replace('"name": "%s"' % os.path.basename(c["file"])[:-5],
                                               '"name": "Level%d"' % n, 1)
        open(os.path.join(out_dir, "Level%d.json" % n), "w").write(text)
        manifest.append({"level": n, "style": c["style"], "band": c["band"], "source": c["source"],
                         "difficulty": c["difficulty"]})
    json.dump(manifest, open(os.path.join(out_dir, "pack.json"), "w"), indent=1)
    for m in manifest:
        print("Level%d %s %s %.1f %s" % (m["level"], m["style"], m["band"], m["difficulty"], m["source"]))


if __name__ == "__main__":
    main()
