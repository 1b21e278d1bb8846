#!/usr/bin/env bash
# The message template lists exactly the strings the code and the game's
# content show, and every shipped catalogue translates all of them.
set -euo pipefail
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

python3 "$src/scripts/i18n-extract.py" "$src" "$dir/fresh.pot"
ids() { msgcat --no-location --no-wrap --sort-output "$1" | grep -E '^msgid ' ; }
if ! diff <(ids "$src/po/trackdraw.pot") <(ids "$dir/fresh.pot") >"$dir/diff"; then
  echo "po/trackdraw.pot is out of date (run scripts/i18n-extract.py . po/trackdraw.pot):"
  cat "$dir/diff"
  exit 1
fi
while read -r lang; do
  [[ -z "$lang" || "$lang" == \#* ]] && continue
  msgfmt --check -o /dev/null "$src/po/$lang.po"
  # Untranslated and fuzzy entries count as missing.
  msgcmp "$src/po/$lang.po" "$dir/fresh.pot"
  # No translation drops or invents a placeholder.
  python3 - "$src/po/$lang.po" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
bad = 0
for mid, mstr in re.findall(r'^msgid "(.*)"\nmsgstr "(.*)"', text, re.M):
    if mid and sorted(re.findall(r"\{\w+\}", mid)) != sorted(re.findall(r"\{\w+\}", mstr)):
        print(f"{sys.argv[1]}: placeholders differ in \"{mstr}\" for \"{mid}\"")
        bad = 1
sys.exit(bad)
PY
  # The language's glossary: a msgid with an English term gets one of its
  # forms and none of those to avoid; French spacing before : ! ? %.
  python3 - "$src/po/$lang.po" "$src/po/glossary-$lang.md" "$lang" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
pairs = [(a, b) for a, b in re.findall(r'^msgid "(.+)"\nmsgstr "(.*)"', text, re.M)]
rows = []
for line in open(sys.argv[2], encoding="utf-8"):
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if line.startswith("|") and len(cells) == 3 and not set(cells[0]) <= set("-") and cells[0] != "English":
        rows.append((cells[0], [f.strip() for f in cells[1].split(",") if f.strip()],
                     [f.strip() for f in cells[2].split(",") if f.strip()]))
if not rows:
    sys.exit(f"{sys.argv[2]}: no glossary rows")
# "- except: <msgid>" lines: a translation the glossary's terms do not bind.
exempt = set(re.findall(r"^- except: (.+)$", open(sys.argv[2], encoding="utf-8").read(), re.M))
bad = 0
def has(s, word):
    return re.search(r"(?<!\w)" + re.escape(word.lower()) + r"(?!\w)", s.lower()) is not None
for mid, mstr in pairs:
    for term, forms, avoid in rows:
        if has(mid, term) and mid not in exempt and not any(has(mstr, f) for f in forms):
            print(f"{sys.argv[1]}: \"{mstr}\" for \"{mid}\" lacks the glossary's {' or '.join(forms)}")
            bad = 1
        for a in avoid:
            if has(mstr, a):
                print(f"{sys.argv[1]}: \"{mstr}\" uses \"{a}\" (the glossary says {', '.join(forms)})")
                bad = 1
    if sys.argv[3] == "fr":
        if re.search(r"(^|[^\u00a0])[:!?%]", mstr.replace("\\n", " ")) or "'" in mstr:
            print(f"{sys.argv[1]}: French spacing or apostrophe in \"{mstr}\"")
            bad = 1
sys.exit(bad)
PY
done <"$src/po/LINGUAS"
echo "translations: $(grep -c '^msgid "[^"]' "$src/po/trackdraw.pot") strings in $(grep -cv '^#' "$src/po/LINGUAS") languages"
