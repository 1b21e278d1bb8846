#!/usr/bin/env python3
"""Writes the message template: every Tr("...") in the sources (through
xgettext) and every translatable Text in the game's scene and templates.
usage: i18n-extract.py SOURCE_DIR OUT.pot"""
import json, pathlib, subprocess, sys, tempfile

src = pathlib.Path(sys.argv[1])
out = pathlib.Path(sys.argv[2])
# The ad test and sandbox scenes are developer screens: English only.
json_files = [src / "resources/Scenes/Game.json"] + sorted((src / "resources/Prefab").rglob("*.json"))

def texts(node, found):
    if isinstance(node, dict):
        if node.get("type") == "Text" and isinstance(node.get("text"), str) and node.get("translate", True):
            found.append(node["text"])
        for v in node.values():
            texts(v, found)
    elif isinstance(node, list):
        for v in node:
            texts(v, found)

def quote(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'

entries = {}
for f in json_files:
    found = []
    texts(json.loads(f.read_text(encoding="utf-8")), found)
    for t in found:
        if t.strip():
            entries.setdefault(t, []).append(f.relative_to(src).as_posix())

with tempfile.TemporaryDirectory() as tmp:
    json_pot = pathlib.Path(tmp) / "json.pot"
    lines = ['msgid ""', 'msgstr ""', '"Project-Id-Version: trackdraw\\n"', '"Language: \\n"',
             '"MIME-Version: 1.0\\n"', '"Content-Type: text/plain; charset=UTF-8\\n"',
             '"Content-Transfer-Encoding: 8bit\\n"', ""]
    for msgid, where in entries.items():
        lines += ["#: " + " ".join(sorted(set(where))), "msgid " + quote(msgid), 'msgstr ""', ""]
    json_pot.write_text("\n".join(lines), encoding="utf-8")
    sources = sorted(p.relative_to(src).as_posix() for layer in ("engine", "services", "game") for p in (src / layer).rglob("*.cpp"))
    subprocess.run(["xgettext", "--from-code=UTF-8", "--language=C++", "--keyword=Tr", "--add-comments=TRANSLATORS:",
                    "--package-name=trackdraw", "--msgid-bugs-address=trackdraw@localhost", "--omit-header",
                    "--sort-by-file", "--add-location=file", "-o", str(pathlib.Path(tmp) / "code.pot")] + sources, cwd=src, check=True)
    parts = [str(json_pot)]
    if (pathlib.Path(tmp) / "code.pot").exists():
        parts.append(str(pathlib.Path(tmp) / "code.pot"))
    subprocess.run(["msgcat", "--use-first", "-o", str(out)] + parts, check=True)
