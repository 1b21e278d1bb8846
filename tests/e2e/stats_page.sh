#!/usr/bin/env bash
# The report page over a small log made to test it: six players, three of
# them from a campaign whose name and source are markup an attacker chose.
# The names come out as text (no element, no script, no handler), the
# completion tile is finishes over starts, every bar ends at or under its
# axis's top, and each quartile box spans q1 to q3 on its axis.
set -euo pipefail
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
build=$2
stats="$build/trackdraw-stats"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

python3 - "$dir" <<'PY'
import json, sys
out = sys.argv[1]
campaign = "<b>winter</b>"
source = "\"><script>alert(1)</script><img src=x onerror=alert(2)>"
# Level 1: everyone finishes, in 10 to 60 s. Level 2: the campaign's three
# players finish it, the other three stop in it.
for i in range(6):
    ev = []
    if i < 3:
        ev.append({"user_property": "utm_campaign", "value": campaign})
        ev.append({"user_property": "utm_source", "value": source})
    ev.append({"name": "game_start", "params": {"stage": 1}})
    ev.append({"name": "game_finish", "params": {"stage": 1, "time": 10.0 * (i + 1)}})
    ev.append({"name": "game_start", "params": {"stage": 2}})
    if i < 3:
        ev.append({"name": "game_finish", "params": {"stage": 2, "time": 5.0 + 20 * i}})
    with open(f"{out}/player{i + 1}.jsonl", "w") as f:
        f.write("".join(json.dumps(e) + "\n" for e in ev))
PY

"$stats" --html "$dir/report.html" "$dir"/player*.jsonl >"$dir/report.txt"

python3 - "$dir/report.html" <<'PY'
import html.parser, re, sys
page = open(sys.argv[1]).read()

class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.tags, self.text, self.svgs, self.stack = [], [], [], []
        self.in_tick = False
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append((tag, a))
        if tag == "svg":
            self.svgs.append({"grid": [], "rects": [], "ticks": []})
        elif self.svgs and tag == "line" and a.get("class") == "grid":
            self.svgs[-1]["grid"].append(float(a["y1"]))
        elif self.svgs and tag == "rect" and "y" in a and "height" in a:
            self.svgs[-1]["rects"].append({"y": float(a["y"]), "h": float(a["height"]), "title": ""})
        elif self.svgs and tag == "text" and a.get("class") == "tick":
            self.svgs[-1]["ticks"].append([float(a["y"]), ""])
        if tag == "text":
            self.in_tick = a.get("class") == "tick"
        self.stack.append(tag)
    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        self.stack.pop()
    def handle_endtag(self, tag):
        if self.stack and self.stack[-1] == tag:
            self.stack.pop()
    def handle_data(self, d):
        self.text.append(d)
        if self.svgs and self.stack:
            if self.stack[-1] == "title" and self.svgs[-1]["rects"] and "rect" in self.stack:
                self.svgs[-1]["rects"][-1]["title"] += d
            if self.stack[-1] == "text" and self.in_tick:
                self.svgs[-1]["ticks"][-1][1] += d

p = Page()
p.feed(page)
text = "".join(p.text)

# The attacker's names are text on the page, never markup.
assert "<b>winter</b>" in text, "the campaign name is not shown as written"
assert "<script>alert(1)</script>" in text, "the source is not shown as written"
for tag, attrs in p.tags:
    assert tag not in ("script", "img", "iframe"), f"a <{tag}> element came from the log"
    for name in attrs:
        assert not name.startswith("on"), f"an event handler attribute on <{tag}>"

# Each player starts each level once: 12 started, 9 finished.
assert re.search(r"75\.0%\s*(level )?completion", text), "the completion tile is not 9 of 12"

charts = [s for s in p.svgs if s["grid"]]
assert len(charts) >= 3, len(charts)
for n, s in enumerate(charts):
    top = min(s["grid"])
    for r in s["rects"]:
        assert r["y"] >= top - 0.05, f"chart {n}: a bar rises to y {r['y']} above the axis top at y {top}"

# Quartile boxes: the box of a level spans its q1 to its q3 on the axis.
boxes = [s for s in charts if any(" s" in t for _, t in s["ticks"])]
assert boxes, "no time chart"
ticks = [(y - 4, float(t.split()[0])) for y, t in boxes[0]["ticks"] if t.endswith(" s")]
(y0, v0), (y1, v1) = min(ticks, key=lambda t: t[1]), max(ticks, key=lambda t: t[1])
per_second = (y0 - y1) / (v1 - v0)
seen = 0
for r in boxes[0]["rects"]:
    m = re.search(r"q1 ([0-9.]+) s, q3 ([0-9.]+) s", r["title"])
    if not m:
        continue
    q1, q3 = map(float, m.groups())
    want = (q3 - q1) * per_second
    assert abs(r["h"] - want) <= 0.2, f"{r['title']}: box {r['h']} high, the quartiles span {want:.1f}"
    assert abs(r["y"] - (y0 - (q3 - v0) * per_second)) <= 0.2, f"{r['title']}: the box does not start at q3"
    seen += 1
assert seen == 2, f"{seen} quartile boxes"
PY
echo ok
