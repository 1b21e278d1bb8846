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
done <"$src/po/LINGUAS"
echo "translations: $(grep -c '^msgid "[^"]' "$src/po/trackdraw.pot") strings in $(grep -cv '^#' "$src/po/LINGUAS") languages"
