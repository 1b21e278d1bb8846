#!/usr/bin/env bash
# The operator's report over a recorded sample of twelve players
# (tests/fixtures/stats, from tools/stats/record_sample.sh): the text report's
# figures, the HTML page carrying exactly the same tables, fetching nothing,
# and opening in headless Chromium with its charts; bad usage exits 2.
set -euo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
build=$2
stats="$build/trackdraw-stats"
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sample=("$src"/tests/fixtures/stats/player*.jsonl)
[ "${#sample[@]}" -eq 12 ]

"$stats" --html "$dir/report.html" "${sample[@]}" >"$dir/report.txt"
grep -qx 'players: 12, sessions: 12, level starts: 77, finishes: 69, completion: 89.6%' "$dir/report.txt"
grep -Eq '^1 +12 +12 +100\.0% +12 +12 +16\.12 s +10\.74 s +22\.04 s$' "$dir/report.txt"
grep -Eq '^13 +1 +0 +0\.0% +1 +0 +- +- +-$' "$dir/report.txt"
grep -Eq '^winter +fb +4 +4 +100\.0% +26 +24$' "$dir/report.txt"
grep -Eq '^reward +3 +100\.0% +3 +3 +0 +0$' "$dir/report.txt"

# Self-contained: no script, no fetched resource of any kind (url(#id) names a pattern in the page itself).
if grep -Eio '<script|<link|<img|<iframe|src=|href=|url\([^#]|@import|https?:' "$dir/report.html"; then
  echo "the page refers to something outside itself"; exit 1
fi

# The page's tables are the text report's tables, cell for cell.
python3 - "$dir/report.txt" "$dir/report.html" <<'PY'
import html.parser, re, sys
text, page = open(sys.argv[1]).read(), open(sys.argv[2]).read()
# Text tables: a title line, a header line, rows; split cells on 2+ spaces.
tables, block = [], []
for line in text.splitlines()[3:] + [""]:
    if line.strip():
        block.append(line)
    elif block:
        tables.append(block)
        block = []
text_rows = [[c for c in re.split(r" {2,}", l.strip())] for b in tables if b[1:] != ["(none)"] for l in b[2:]]
class Rows(html.parser.HTMLParser):
    rows, row, cell = [], None, None
    def handle_starttag(self, tag, a):
        if tag == "tr": self.row = []
        if tag == "td": self.cell = ""
    def handle_endtag(self, tag):
        if tag == "td": self.row.append(self.cell); self.cell = None
        if tag == "tr" and self.row: self.rows.append(self.row)
    def handle_data(self, d):
        if self.cell is not None: self.cell += d
p = Rows(); p.feed(page)
assert text_rows and text_rows == p.rows, (text_rows[:3], p.rows[:3], len(text_rows), len(p.rows))
assert page.count("<svg") >= 6, page.count("<svg")
PY

# A browser opens it: the DOM has the charts, and a screenshot is not blank.
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -n "$browser" ]; then
  flags=(--headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$dir/profile"
    --host-resolver-rules="MAP * ~NOTFOUND" --window-size=1100,2900)
  timeout 60 "$browser" "${flags[@]}" --dump-dom "file://$dir/report.html" >"$dir/dom.html" 2>/dev/null
  [ "$(grep -o '<svg' "$dir/dom.html" | wc -l)" -ge 6 ]
  grep -q 'Level funnel' "$dir/dom.html"
  timeout 60 "$browser" "${flags[@]}" --screenshot="$dir/report.png" "file://$dir/report.html" >/dev/null 2>&1
  [ "$(stat -c %s "$dir/report.png")" -gt 50000 ]
  [ -z "${TD_KEEP_REPORT:-}" ] || cp "$dir/report.png" "$dir/report.html" "$TD_KEEP_REPORT"
else
  echo "chromium not installed: the page was not opened in a browser"
fi

# A hostile log: terminal escapes in a campaign name come out escaped in the
# text and the page, a quote cannot leave an attribute, and an absurd time is
# left out with a note instead of stretching the axes.
python3 - "$dir/hostile.jsonl" <<'PY'
import json, sys
ev = [("custom_attribution_confirm", {"campaign": "\x1b[31mred'><b>", "source": "fb\x07"}),
      ("game_start", {"stage": 1}), ("game_finish", {"stage": 1, "time": 1e308}),
      ("game_start", {"stage": 2}), ("game_finish", {"stage": 2, "time": 12.5})]
with open(sys.argv[1], "w") as f:
    for i, (n, p) in enumerate(ev):
        f.write(json.dumps({"ts": 1798607607 + i, "name": n, "params": p}) + "\n")
PY
"$stats" --html "$dir/hostile.html" "$dir/hostile.jsonl" >"$dir/hostile.txt" 2>"$dir/hostile.err"
if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$dir/hostile.txt" "$dir/hostile.html"; then
  echo "raw control characters in the report"; exit 1
fi
grep -qF '\x1b[31mred' "$dir/hostile.txt"
grep -qF "red&#39;&gt;&lt;b&gt;" "$dir/hostile.html"
grep -qx 'trackdraw-stats: left out 1 time(s) outside 0 to 1e+06 s' "$dir/hostile.err"
if grep -qE 'inf|e\+30' "$dir/hostile.txt" "$dir/hostile.html"; then echo "the absurd time reached the figures"; exit 1; fi

# Bad usage: one line, exit 2.
for args in "--bogus ${sample[0]}" "--html" "--html /nonexistent/dir/r.html ${sample[0]}" "$dir/nowhere"; do
  set +e
  # shellcheck disable=SC2086
  "$stats" $args >/dev/null 2>"$dir/err"; rc=$?
  set -e
  [ "$rc" -eq 2 ] && [ "$(wc -l <"$dir/err")" -eq 1 ] || { echo "trackdraw-stats $args: exit $rc"; cat "$dir/err"; exit 1; }
done
echo ok
