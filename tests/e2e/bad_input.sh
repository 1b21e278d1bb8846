#!/usr/bin/env bash
# Broken files and arguments, one row each: the row's one clear line, its
# exit code (2 for bad arguments and a corrupt level file) or its fallback,
# no crash or sanitizer report, and no good file from an earlier run lost.
set -uo pipefail
# Run by hand as well as under ctest, the connectivity check stays on this machine.
export TRACKDRAW_NET_CHECK_URL=${TRACKDRAW_NET_CHECK_URL:-http://127.0.0.1:9/}
bin=$(realpath "$1")
src=${TD_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# Edits a JSON file in place with a Python expression over `j`.
json_edit() {
  python3 - "$1" "$2" <<'PY'
import json, sys
path, code = sys.argv[1], sys.argv[2]
j = json.load(open(path))
exec(code)
json.dump(j, open(path, "w"), indent=1)
PY
}

# A good earlier run: progress at level 2 and the service logs it wrote.
base=$root/base
cp -r "$src/resources" "$base-res"
# The connectivity check stays on this machine.
mkdir -p "$base" && echo '{"net_check_url": "https://127.0.0.1:9/"}' >"$base/settings.json"
if ! "$bin" --headless --data-dir "$base" --resources "$base-res" --stage 2 --max-seconds 0.5 \
  >"$root/base.out" 2>"$root/base.err"; then
  echo "the good run failed:"; cat "$root/base.err"; exit 1
fi
[ -f "$base/settings.json" ] || { echo "the good run saved no settings"; exit 1; }

# Each setup runs inside the row's folder: res/ is a copy of the resources,
# data/ a copy of the good run's data dir; it may set `args`.
level=res/Json/level/level.json
setup_level_not_json()      { echo 'stations: one, two' >"$level"; }
setup_level_truncated()     { head -c "$(($(wc -c <"$level") / 2))" "$base-res/Json/level/level.json" >"$level"; }
# The good run left level 2 on the board: levels are read as they come up.
setup_level_wrong_types()   { json_edit "$level" 'j[1]["stations"][0]["type"] = "one"'; }
setup_level_empty_list()    { echo '[]' >"$level"; }
setup_level_obstacle_path() { json_edit "$level" 'j[1].setdefault("obstacles", []).append({"type": "../Train01", "position": {"x": 0, "y": 0, "z": 0}})'; }
setup_level_missing()       { rm "$level"; }
# Read, but no board can be laid out from it.
setup_level_no_stations()      { json_edit "$level" 'j[2]["stations"] = []'; args=(--stage 3); }
setup_level_obstacle_unknown() { json_edit "$level" 'j[4].setdefault("obstacles", []).append({"type": "Cactus", "position": {"x": 0, "y": 0, "z": 0}})'; args=(--stage 5); }
setup_level_path_no_template() { json_edit "$level" 'j[1]["stations"][0]["type"] = 5'; }
setup_level_path_twice()       { json_edit "$level" 'j[6]["stations"][1]["type"] = j[6]["stations"][0]["type"]'; args=(--stage 7); }
# A broken level further on is not read at launch: the board's level plays.
setup_level_later_unplayable() { json_edit "$level" 'j[9]["stations"] = []'; }
setup_settings_garbage()    { printf '\x89PNG\r\n\x1a\n{{{' >data/settings.json; }
setup_settings_zeros()      { head -c 512 /dev/zero >data/settings.json; }
# A newer version's field is kept and the rest read; a wrong-typed field is
# one line and ignored, the rest kept; with every set-aside name taken the
# broken file is left alone rather than written over an older one.
setup_keep_unknown_field() { json_edit data/settings.json 'j["new_feature"] = {"on": True}'; }
setup_keep_wrong_type()    { json_edit data/settings.json 'j["language"] = [5]'; }
setup_aside_all_taken() {
  echo '{"stage_key": ' >data/settings.json
  touch data/settings.json.bad
  for i in $(seq 1 999); do echo "$i" >"data/settings.json.bad.$i"; done
}
setup_template_unknown_component() { json_edit res/Prefab/Train01.json 'j.setdefault("components", []).append({"type": "NoSuchPart"})'; }
setup_template_unknown_field() { json_edit res/Prefab/StartPoint01.json 'j.setdefault("components", []).append({"type": "BoxCollider", "sizee": [1, 1, 1]})'; }
# Level 2 played through: the road bent round its rock, then the train sent.
play_level() {
  cat >steps.json <<'EOF'
[{"press": [0, -3]}, {"move": [3, 0], "steps": 30}, {"release": true}, {"wait": 0.5}, {"tap": [0, -6.5]}]
EOF
  args=(--input "$PWD/steps.json" --until finished --max-seconds 40)
}
setup_sound_missing()       { rm res/Sound/start.wav; play_level; }
setup_sound_not_wav()       { echo 'not a sound' >res/Sound/finish.wav; play_level; }
setup_adcfg_malformed()     { mkdir -p res/Json/cfg && echo '{"interstitial": {"fillRate": "lots",' >res/Json/cfg/AdCfg.json; }
setup_open_url_hostile()    { args=(--open-url "$(printf 'javascript:alert(1)\n\x1b[2J%%ZZ')"); }
setup_open_url_huge()       { args=(--open-url "trackdraw://open?utm_campaign=$(head -c 100000 /dev/zero | tr '\0' x)"); }
setup_deferred_url_hostile() { args=(--deferred-url "$(printf '//\x7f\x01?a=%%zz&&=b')"); }
setup_flag_unknown()        { args=(--frobnicate); }
setup_flag_missing_value()  { args=(--stage); }
# A value with a terminal escape or a line break is echoed shown, in one line.
setup_flag_stage_escape()   { args=(--stage $'7\e[2J'); }
setup_flag_scene_newline()  { args=(--scene $'Game\nforged line'); }
setup_flag_scene_empty()    { args=(--scene ""); }
setup_flag_bad_stage()      { args=(--stage 0x7); }
setup_flag_bad_until()      { args=(--until forever); }
setup_flag_bad_seconds()    { args=(--max-seconds -5); }
setup_flag_scene_escape()   { args=(--scene ../Prefab/Train01); }
setup_flag_scene_unknown()  { args=(--scene NoSuchScene); }
setup_flag_resources_gone() { args=(--resources "$PWD/nowhere"); }
setup_flag_input_missing()  { args=(--input "$PWD/nowhere.json"); }
setup_flag_input_garbage()  { echo '[{"press": "here"}' >steps.json; args=(--input "$PWD/steps.json"); }
# Reading limits: wrong field types, files that are not files or too large,
# nesting and copies without end, levels too large to play.
setup_flag_input_click_nothing() { printf '[{"wait": 0.1},\n {"click": "Canvas/NoSuchButton"}]' >steps.json; args=(--input "$PWD/steps.json"); }
# A key no window reports would press nothing: named with its line before the run.
setup_flag_input_key_unknown()  { printf '[{"wait": 0.1},\n\n {"key": "Enterr"}]' >steps.json; args=(--input "$PWD/steps.json"); }
setup_flag_input_keys_unknown() { printf '[{"keys": ["Tab", {"key": "left", "mods": ["shift"]}]}]' >steps.json; args=(--input "$PWD/steps.json"); }
# A scene with nothing in it, and one with nothing to finish for --until.
setup_scene_empty()           { echo '{"name": "Game", "objects": []}' >res/Scenes/Game.json; }
setup_scene_nothing_to_play() {
  json_edit res/Scenes/Game.json 'j["objects"] = [o for o in j["objects"] if o.get("name") == "Main Camera"]'
  args=(--until finished)
}
setup_flag_input_screen_type() { echo '[{"tap": [0, 0], "screen": "yes"}]' >steps.json; args=(--input "$PWD/steps.json"); }
setup_flag_input_steps_type()  { echo '[{"press": [0, 0]}, {"move": [1, 1], "steps": "10"}]' >steps.json; args=(--input "$PWD/steps.json"); }
setup_flag_input_dev_zero()    { args=(--input /dev/zero); }
setup_flag_input_huge() {
  python3 -c 'import sys; sys.stdout.write("[" + ",".join(["{\"wait\": 0.001}"] * 300000) + "]")' >steps.json
  args=(--input "$PWD/steps.json")
}
setup_template_deep_field() {
  python3 -c 'import sys; n = 150000; sys.stdout.write("{\"components\": [{\"type\": \"BoxCollider\", \"size\": " + "[" * n + "]" * n + "}]}")' \
    >res/Prefab/StartPoint01.json
}
# Twenty templates, each holding the next twice: a million objects from 2 KB.
setup_template_doubling() {
  for i in $(seq 1 20); do
    if [ "$i" -lt 20 ]; then
      echo "{\"children\": [{\"template\": \"Prefab/Twice$((i + 1))\"}, {\"template\": \"Prefab/Twice$((i + 1))\"}]}"
    else
      echo '{"name": "Leaf"}'
    fi >"res/Prefab/Twice$i.json"
  done
  json_edit res/Prefab/Train01.json 'j.setdefault("children", []).append({"template": "Prefab/Twice1"})'
}
# What the level tool's check refuses, the game refuses at load too.
setup_level_station_far()   { json_edit "$level" 'j[1]["stations"][0]["start"]["x"] = 3e38'; }
setup_level_stop_off_board() { json_edit "$level" 'j[3]["betweenStations"][0]["y"] = 12.0'; args=(--stage 4); }
setup_level_many_stops() { json_edit "$level" 'j[1]["betweenStations"] = [{"x": 0.5, "y": 0.5, "z": 0}] * 10000'; }
setup_settings_unreadable_fifo() { rm data/settings.json && mkfifo data/settings.json; }
# Root reads whatever the mode says, so the run drops to an unprivileged user.
setup_settings_unreadable_mode() {
  chmod 000 data/settings.json
  if [ "$(id -u)" -eq 0 ]; then
    chmod a+rx "$root" "$PWD"
    chown -R 65534:65534 data
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
}
setup_flag_bad_data_dir()      { args=(--data-dir ""); }
setup_flag_solutions_fifo()    { mkfifo sol; args=(--soak 1 --solutions "$PWD/sol"); }
setup_flag_solutions_empty()   { mkdir sol; args=(--soak 1 --solutions "$PWD/sol"); }
setup_flag_size_overflow()     { args=(--size 4294967836x960); }
setup_flag_size_junk()         { args=(--size 540x960junk); }
setup_flag_events_folder()     { mkdir events.d; args=(--events "$PWD/events.d"); }
setup_flag_events_settings()   { args=(--events "$PWD/data/settings.json"); }
setup_flag_screenshot_fifo()   { mkfifo shot.png; args=(--screenshot "$PWD/shot.png"); }
# Every particle effect of the game's scene asks for far too much.
particles() {
  json_edit res/Scenes/Game.json "
def walk(o):
    if isinstance(o, dict):
        if o.get('type') == 'ParticleSystem': o.update($1)
        for v in o.values(): walk(v)
    elif isinstance(o, list):
        for v in o: walk(v)
walk(j)"
}
setup_template_particles_huge() { particles '{"maxParticles": 2000000000}'; }
setup_template_particles_rate() { particles '{"rate": 1e30}'; }
# A player's font_path that cannot be used: one line naming it and why, then
# the usual font (a screenshot makes the run draw text).
font_path() { json_edit data/settings.json "j['font_path'] = '$1'"; args=(--screenshot "$PWD/shot.png"); }
setup_font_missing()    { font_path "$PWD/nowhere.ttf"; }
setup_font_not_a_font() { printf 'OTTO not really' >notes.ttf; font_path "$PWD/notes.ttf"; }
setup_font_fifo()       { mkfifo pipe.ttf; font_path "$PWD/pipe.ttf"; }
setup_font_folder()     { mkdir fonts; font_path "$PWD/fonts"; }
# A damaged catalogue for the player's language: one line naming it, English
# shown. The program is linked into the row's folder so that its catalogues
# are the row's own.
catalogue() {
  mkdir -p bin && { ln "$bin" bin/trackdraw 2>/dev/null || cp "$bin" bin/trackdraw; }
  cp "$(dirname "$bin")/trackdraw-netcheck" bin/ 2>/dev/null
  cp -r "$(dirname "$bin")/locale" bin/locale
  json_edit data/settings.json "j['language'] = 'de'"
  prog=$PWD/bin/trackdraw
  args=(--screenshot "$PWD/shot.png")
}
setup_catalogue_cut()      { catalogue; head -c 100 "$(dirname "$bin")/locale/de/LC_MESSAGES/trackdraw.mo" >bin/locale/de/LC_MESSAGES/trackdraw.mo; }
setup_catalogue_revision() { catalogue; cp "$src/fuzz/corpus/catalogue/revision_minor3.mo" bin/locale/de/LC_MESSAGES/trackdraw.mo; }
setup_catalogue_garbage()  { catalogue; head -c 4096 /dev/urandom >bin/locale/de/LC_MESSAGES/trackdraw.mo; }
setup_flag_bad_zero_seconds()  { args=(--max-seconds 0); }
setup_flag_bad_screenshot_dir() { args=(--screenshot "$PWD/no/such/dir/x.png"); }

# name                      exit  the line that must appear exactly once (ERE)
rows=(
  "level_not_json              2  Json/level/level.*syntax error"
  "level_truncated             2  Json/level/level.*byte [0-9]+: parse error"
  "level_wrong_types           2  Json/level/level.*stations\[0\]\.type"
  "level_empty_list            2  Json/level/level.*no level"
  "level_obstacle_path         2  Json/level/level.*obstacles\[[0-9]+\]\.type.*\.\./Train01"
  "level_missing               2  Json/level/level.*(missing|unreadable)"
  "level_no_stations           2  Json/level/level.*: level 3: stations: no station pair"
  "level_obstacle_unknown      2  Json/level/level.*: level 5: obstacles\[[0-9]+\]\.type: no obstacle template \"Prefab/Obstacles/Cactus\""
  "level_path_no_template      2  Json/level/level.*: level 2: stations\[0\]\.type: path number 5 has no template \"Prefab/Train05\""
  "level_path_twice            2  Json/level/level.*: level 7: stations\[1\]\.type: path number 1 is already used by stations\[0\]"
  "level_later_unplayable      0  -"
  "settings_garbage            0  settings\.json.*settings\.json\.bad"
  "settings_zeros              0  settings\.json.*settings\.json\.bad"
  "keep_unknown_field          0  -"
  "keep_wrong_type             0  settings\.json: \"language\" is not a string; ignored"
  "aside_all_taken             2  settings\.json.*every name to set it aside"
  "settings_unreadable_fifo    2  settings\.json.*not a regular file"
  "settings_unreadable_mode    2  settings\.json.*(Permission denied|cannot read)"
  "level_station_far           2  Json/level/level.*: level 2: .*off the board"
  "level_stop_off_board        2  Json/level/level.*: level 4: stop 1 .*off the board"
  "level_many_stops            2  Json/level/level.*: level 2: betweenStations: 10000 stops"
  "template_deep_field         0  StartPoint01\.json.*nested deeper than 128"
  "template_doubling           0  Twice[0-9]+.*more than [0-9]+ objects"
  "flag_input_click_nothing    2  line 2, step 1: nothing to click at \"Canvas/NoSuchButton\""
  "flag_input_key_unknown      2  steps\.json: line 3, step 1: \"key\" \"Enterr\" is not a key name"
  "flag_input_keys_unknown     2  steps\.json: line 1, step 0: \"keys\" \"left\" is not a key name"
  "flag_input_screen_type      2  steps\.json: line 1, step 0: \"screen\""
  "flag_input_steps_type       2  steps\.json: line 1, step 1: \"steps\""
  "scene_empty                 2  Scenes/Game\.json: the scene has no objects"
  "scene_nothing_to_play       2  --until finished: the scene \"Game\" has no level to play"
  "flag_input_dev_zero         2  input script /dev/zero.*not a regular file"
  "flag_input_huge             2  steps\.json.*larger than 4 MiB"
  "flag_bad_data_dir           2  --data-dir: .*empty"
  "flag_solutions_fifo         2  --soak: the solutions folder .*/sol is not a folder"
  "flag_solutions_empty        2  no usable solution for level [0-9]+ in .*/sol \(.*level[0-9]+\.json: no such file\)"
  "flag_size_overflow          2  --size: .*4294967836x960"
  "flag_size_junk              2  --size: .*540x960junk"
  "flag_events_folder          2  events: .*events\.d is a folder"
  "flag_events_settings        2  events: .*settings\.json is one of the program's own"
  "flag_screenshot_fifo        2  shot\.png.*nothing reads this FIFO"
  "template_particles_huge     2  Game\.json.*maxParticles.*from 0 to 100000"
  "template_particles_rate     2  Game\.json.*rate.*from 0 to"
  "font_missing                0  font_path \".*/nowhere\.ttf\" does not exist; using the usual font"
  "font_not_a_font             0  font_path \".*/notes\.ttf\" is not a font file.*; using the usual font"
  "font_fifo                   0  font_path \".*/pipe\.ttf\" is not a regular file; using the usual font"
  "font_folder                 0  font_path \".*/fonts\" is a folder and has no DejaVuSans\.ttf"
  "catalogue_cut               0  language \"de\": catalogue .*trackdraw\.mo refused"
  "catalogue_revision          0  language \"de\": catalogue .*trackdraw\.mo refused"
  "catalogue_garbage           0  language \"de\": catalogue .*trackdraw\.mo refused"
  "flag_bad_zero_seconds       2  --max-seconds: .*\"0\""
  "flag_bad_screenshot_dir     2  --screenshot: .*no/such/dir"
  "template_unknown_component  0  Train01.*NoSuchPart"
  "template_unknown_field      0  StartPoint01.*sizee"
  "sound_missing               0  no audio clip .*\"Sound/start\""
  "sound_not_wav               0  finish\.wav.*not a RIFF"
  "adcfg_malformed             0  AdCfg.*rejected"
  "open_url_hostile            0  app link ignored"
  "open_url_huge               0  (app link|campaign).*(ignored|too long)"
  "deferred_url_hostile        0  deferred app link ignored"
  "flag_unknown                2  unknown option \"--frobnicate\""
  "flag_missing_value          2  --stage needs a value"
  "flag_stage_escape           2  --stage: .*\"7\?\[2J\""
  "flag_scene_newline          2  Scenes/Game\\\\x0aforged line\" not found"
  "flag_scene_empty            2  --scene: not a scene name"
  "flag_bad_stage              2  --stage: .*0x7"
  "flag_bad_until              2  --until: .*forever"
  "flag_bad_seconds            2  --max-seconds: .*-5"
  "flag_scene_escape           2  --scene: .*\.\./Prefab"
  "flag_scene_unknown          2  NoSuchScene"
  "flag_resources_gone         2  resources .*nowhere"
  "flag_input_missing          2  input script .*nowhere\.json"
  "flag_input_garbage          2  steps\.json"
)

# What every row requires of its run: no crash, no sanitizer or abort
# report, and no raw control byte on stderr (that means a message was split
# or can rewrite the terminal).
check_run() {
  [ "${rc:-0}" -lt 128 ] || why+=("crashed (exit $rc)")
  if grep -qE 'Sanitizer|runtime error:|Assertion .* failed|terminate called' "$dir/err"; then
    why+=("sanitizer or abort report")
  fi
  LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$dir/err" && why+=("raw control bytes on stderr")
}

# ok, or FAIL with the reasons and the start of stderr; $1 is said after "ok".
report_row() {
  if ((${#why[@]})); then
    failures+=("$name")
    echo "FAIL $name: $(IFS=';'; echo "${why[*]}")"
    sed 's/^/    | /' "$dir/err" | LC_ALL=C tr -d '\000' | head -8
  else
    echo "ok   $name${1:-}"
  fi
}

# Only the rows named in $BAD_INPUT_ROWS (space separated), when set.
want=" ${BAD_INPUT_ROWS:-} "
failures=()
for row in "${rows[@]}"; do
  read -r name code pattern <<<"$row"
  [ "$want" = "  " ] || [[ "$want" == *" $name "* ]] || continue
  dir=$root/$name
  mkdir -p "$dir" && cp -r "$base-res" "$dir/res" && cp -r "$base" "$dir/data"
  args=() runner=() prog=$bin
  pushd "$dir" >/dev/null && "setup_$name"
  popd >/dev/null
  # A FIFO is not copied (that would wait for a writer).
  [ -f "$dir/data/settings.json" ] && cp "$dir/data/settings.json" "$dir/settings.before"
  # A run that falls back to the player's own data dir writes here instead.
  XDG_DATA_HOME=$dir/xdg HOME=$dir/home TRACKDRAW_DATA_DIR= \
    timeout 60 "${runner[@]}" "$prog" --headless --data-dir "$dir/data" --resources "$dir/res" --max-seconds 1 "${args[@]}" \
    >"$dir/out" 2>"$dir/err" </dev/null
  rc=$?
  why=()
  check_run
  [ "$rc" -eq "$code" ] || why+=("exit $rc, want $code")
  hits=$(grep -cE -- "$pattern" "$dir/err")
  # "-": a row whose run must go as a good one, with no line of its own.
  [ "$pattern" = - ] || [ "$hits" -eq 1 ] || why+=("$hits lines match /$pattern/, want 1")
  case $name in
    settings_unreadable_*)
      # A read error is not corruption: nothing set aside, nothing rewritten.
      ls "$dir/data" | grep '^settings\.json\.' >/dev/null && why+=("something was set aside or left beside settings.json")
      if [ -f "$dir/settings.before" ]; then
        cmp -s "$dir/settings.before" "$dir/data/settings.json" || why+=("settings.json changed")
      else
        [ -p "$dir/data/settings.json" ] || why+=("the FIFO was replaced")
      fi ;;
    keep_unknown_field)
      grep -q '"new_feature"' "$dir/data/settings.json" || why+=("the unknown field was dropped")
      grep -q '"stage_key": 1' "$dir/data/settings.json" || why+=("progress lost") ;;
    aside_all_taken)
      cmp -s "$dir/settings.before" "$dir/data/settings.json" || why+=("settings.json changed")
      [ "$(cat "$dir/data/settings.json.bad.999")" = 999 ] || why+=("settings.json.bad.999 was overwritten") ;;
    settings_*)
      # Set aside byte for byte, and the game went on from defaults.
      cmp -s "$dir/settings.before" "$dir/data/settings.json.bad" || why+=("settings.json.bad is not the broken file")
      if [ "$rc" -eq 0 ]; then
        python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit(d.get("stage_key",0)!=0)' \
          "$dir/data/settings.json" 2>/dev/null || why+=("no fresh settings.json from defaults")
      fi ;;
    flag_resources_gone | flag_missing_value | flag_unknown | flag_bad_* | flag_scene_* | flag_stage_* | flag_input_*) 
      # Refused before anything started: the data dir is untouched.
      cmp -s "$dir/settings.before" "$dir/data/settings.json" || why+=("settings.json changed")
      [ -e "$dir/no" ] && why+=("a missing folder was created")
      [ -e "$dir/xdg" ] && why+=("the default data dir was used") ;;
    *)
      # Progress from the good run survives (a finished level may add to it).
      python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit(not d.get("stage_key", -1) >= 1)' \
        "$dir/data/settings.json" 2>/dev/null || why+=("stage_key from the good run lost or went back") ;;
  esac
  # Logs may grow, but what the good run wrote must still be there (the
  # lock file holds whichever process has the folder).
  while IFS= read -r -d '' file; do
    cmp -s -n "$(stat -c %s "$base/$file")" "$base/$file" "$dir/data/$file" ||
      why+=("$file from the good run was rewritten")
  done < <(cd "$base" && find . -type f ! -name 'settings.json*' ! -name .lock -print0)
  report_row
done

# ---- Writing into the data dir. These rows set up more than files (a
# second instance, a folder that cannot be written), so each runs the game
# itself through `write_run` and checks what it wrote. Nothing outside the
# data dir may change, and a save that did not happen is never a success.
outside_text=$'precious\n'
# Runs the game on the row's copies; extra arguments go first (e.g. a wrapper).
write_run() {
  local wrap=()
  while [ "$1" != -- ]; do wrap+=("$1"); shift; done
  shift
  timeout 120 "${wrap[@]}" "$bin" --headless --data-dir "$dir/data" --resources "$dir/res" --max-seconds 1 "$@" \
    >"$dir/out" 2>"$dir/err" </dev/null
  rc=$?
}
stage_of() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("stage_key", -1))' "$1" 2>/dev/null || echo none
}
expect_rc()   { [ "$rc" -eq "$1" ] || why+=("exit $rc, want $1"); }
expect_once() {
  local hits
  hits=$(grep -cE -- "$1" "$dir/err")
  [ "$hits" -eq 1 ] || why+=("$hits lines match /$1/, want 1")
}
expect_outside_kept() { [ "$(cat "$1")" = "${outside_text%$'\n'}" ] || why+=("$(basename "$1") outside the data dir was written"); }
# play_level for a row run: its steps file and args in the row's folder.
row_play_level() {
  pushd "$dir" >/dev/null && play_level
  popd >/dev/null
}
# Where the mount namespace needed for a read-only or full folder is not
# allowed, the row says so and is skipped (root in CI has it).
namespace_cmd() {
  if unshare -m true 2>/dev/null; then echo "unshare -m"
  elif unshare -rm true 2>/dev/null; then echo "unshare -rm"
  fi
}

# settings.json.tmp is a link out of the data dir: a save goes to a fresh
# temporary instead; a temporary of ours left by a killed run is removed.
wrow_tmp_link() {
  printf '%s' "$outside_text" >"$dir/outside.txt"
  ln -s "$dir/outside.txt" "$dir/data/settings.json.tmp"
  echo '{"stage_key": 9' >"$dir/data/settings.json.tmp.00c0ffee0123"
  row_play_level
  write_run -- "${args[@]}"
  expect_rc 0
  expect_outside_kept "$dir/outside.txt"
  [ "$(stage_of "$dir/data/settings.json")" = 2 ] || why+=("level 2 finished but stage_key is $(stage_of "$dir/data/settings.json")")
  [ -L "$dir/data/settings.json.tmp" ] || why+=("the planted link (not ours) was removed")
  [ ! -e "$dir/data/settings.json.tmp.00c0ffee0123" ] || why+=("the stale temporary was not removed")
}
# Both service logs are links out of the data dir: each is refused with one
# line, the game plays on and saves.
wrow_log_links() {
  for log in analytics social; do
    printf '%s' "$outside_text" >"$dir/outside-$log.txt"
    rm "$dir/data/$log/events.jsonl"
    ln -s "$dir/outside-$log.txt" "$dir/data/$log/events.jsonl"
  done
  write_run --
  expect_rc 0
  for log in analytics social; do
    expect_once "$log/events\.jsonl is a symbolic link"
    expect_outside_kept "$dir/outside-$log.txt"
  done
  [ "$(stage_of "$dir/data/settings.json")" = 1 ] || why+=("stage_key from the good run lost")
}
# A second instance on a data dir in use names the folder and exits 2; the
# first plays on, saving without a single failure.
wrow_second_instance() {
  "$bin" --headless --data-dir "$dir/data" --resources "$dir/res" --solutions "$src/solutions" --soak 1000 \
    >"$dir/first.out" 2>"$dir/first.err" </dev/null &
  local first=$! waited=0
  # The holder writes its process id into the lock file once it has it.
  while ! grep -qx "$first" "$dir/data/.lock" 2>/dev/null && ((waited < 200)); do sleep 0.05; waited=$((waited + 1)); done
  write_run --
  sleep 1  # the first instance finishes a level or two meanwhile
  kill -9 "$first" 2>/dev/null
  wait "$first" 2>/dev/null
  expect_rc 2
  expect_once "data directory .*/data is in use by another trackdraw \(process $first\)"
  grep -qE 'cannot|settings\.json\.bad' "$dir/first.err" && why+=("the first instance had a failed save")
  [ "$(stage_of "$dir/data/settings.json")" -ge 1 ] 2>/dev/null || why+=("settings.json lost or unreadable")
}
# The data dir is mounted read-only (in a mount namespace of its own): one
# line at the first failed write, the file untouched, exit 2.
wrow_read_only() {
  local ns
  ns=$(namespace_cmd)
  [ -n "$ns" ] || { skip=" (skipped: no mount namespace here for a read-only folder)"; return; }
  row_play_level
  write_run $ns sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"' "$dir/data" -- "${args[@]}"
  expect_rc 2
  expect_once "Read-only file system"
  expect_once "data directory.*Read-only file system.*progress is not kept"
  cmp -s "$dir/settings.before" "$dir/data/settings.json" || why+=("settings.json changed")
}
# The data dir is a small tmpfs filled to the last block: as above with
# "No space left on device", and the stored progress still whole.
wrow_disk_full() {
  local ns
  ns=$(namespace_cmd)
  [ -n "$ns" ] || { skip=" (skipped: no mount namespace here for a full folder)"; return; }
  row_play_level
  mv "$dir/data" "$dir/data.copy" && mkdir "$dir/data"
  # Inside: mount, copy the data in, fill the rest, play, copy the result out.
  write_run $ns sh -c 'mount -t tmpfs -o size=256k tmpfs "$0" && cp -a "$0.copy/." "$0" &&
    { dd if=/dev/zero of="$0/filler" bs=4k 2>/dev/null; true; } && "$@"; rc=$?;
    cp "$0/settings.json" "$0.result"; exit $rc' "$dir/data" -- "${args[@]}"
  expect_rc 2
  expect_once "No space left on device"
  expect_once "data directory.*No space left on device.*progress is not kept"
  cmp -s "$dir/settings.before" "$dir/data.result" || why+=("settings.json changed")
}
# stage_key hand-edited to the integer maximum: read as the documented
# maximum, a soak plays on through different levels, nothing overflows.
wrow_stage_max() {
  json_edit "$dir/data/settings.json" 'j["stage_key"] = 2**31 - 1'
  write_run -- --soak 3 --solutions "$src/solutions" --events "$dir/events.jsonl" --max-seconds 600
  expect_rc 0
  expect_once 'stage_key.* 2147483647 is out of range; using 1000000000'
  [ "$(stage_of "$dir/data/settings.json")" = 1000000000 ] || why+=("stage_key is $(stage_of "$dir/data/settings.json"), want 1000000000")
  local played
  played=$(grep -c '"event":"level_start"' "$dir/events.jsonl")
  local distinct
  distinct=$(grep '"event":"level_start"' "$dir/events.jsonl" | grep -o '"stage":[0-9]*' | sort -u | wc -l)
  [ "$played" -ge 3 ] && [ "$distinct" -ge 3 ] || why+=("$played levels started, $distinct different: play did not go on")
}
# The analytics log is a folder or a FIFO: one line naming it, however many
# events and saves follow; the level is played and its progress saved.
analytics_blocked() {
  rm -rf "$dir/data/analytics/events.jsonl"
  $1 "$dir/data/analytics/events.jsonl"
  row_play_level
  write_run -- "${args[@]}"
  expect_rc 0
  expect_once "analytics/events\.jsonl"
  expect_once "not kept"
  [ "$(stage_of "$dir/data/settings.json")" -ge 2 ] 2>/dev/null || why+=("the finished level was not saved")
}
wrow_analytics_folder() { analytics_blocked "mkdir -p"; }
wrow_analytics_fifo()   { analytics_blocked mkfifo; }

write_rows=(tmp_link log_links second_instance read_only disk_full stage_max analytics_folder analytics_fifo)
for name in "${write_rows[@]}"; do
  [ "$want" = "  " ] || [[ "$want" == *" $name "* ]] || continue
  dir=$root/$name
  mkdir -p "$dir" && cp -r "$base-res" "$dir/res" && cp -r "$base" "$dir/data"
  cp "$dir/data/settings.json" "$dir/settings.before"
  args=() why=() skip="" rc=0
  : >"$dir/err"
  "wrow_$name"
  check_run
  report_row "$skip"
done
rows+=("${write_rows[@]}")

if ((${#failures[@]})); then
  echo "${#failures[@]} of ${#rows[@]} rows failed: ${failures[*]}"
  exit 1
fi
echo "all ${#rows[@]} rows ok"
