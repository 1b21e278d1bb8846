#!/usr/bin/env python3
"""Checks a list of daily board lines (the game's --print-daily, the level
tool's daily): consecutive dates, each solvable, no two boards alike, and the
day's difficulty in its weekday's range, the ranges rising from Monday's easy
board to Sunday's hard one. usage: daily_check.py FILE COUNT"""
import re, sys
from datetime import date, timedelta

BANDS = {"Mon": "easy", "Tue": "easy", "Wed": "medium", "Thu": "medium", "Fri": "hard", "Sat": "hard", "Sun": "hard"}
LINE = re.compile(r"^daily (\d{4}-\d\d-\d\d) (\w{3}): (\w+), (\d+) paths, (\d+) stops, (\d+) obstacles, (\d+) corners, "
                  r"difficulty ([\d.]+) \(day range ([\d.]+)\.\.([\d.]*)\), (solvable|UNSOLVED.*), "
                  r"board ([0-9a-f]{16}), answer ([0-9a-f]{16})$")
lines = [l.rstrip("\n") for l in open(sys.argv[1], encoding="utf-8") if l.startswith("daily ")]
want = int(sys.argv[2])
bad = []
if len(lines) != want:
    bad.append(f"{len(lines)} daily lines, expected {want}")
rows = []
for l in lines:
    m = LINE.match(l)
    if not m:
        bad.append(f"not a daily line: {l}")
        continue
    rows.append(m.groups())
boards = set()
lows = {}
for i, (day, wd, band, paths, stops, obst, corners, diff, low, high, verdict, board, answer) in enumerate(rows):
    d = date.fromisoformat(day)
    if i and d != date.fromisoformat(rows[0][0]) + timedelta(days=i):
        bad.append(f"{day}: not the day after {rows[i - 1][0]}")
    if wd != d.strftime("%a"):
        bad.append(f"{day}: said to be a {wd}, it is a {d.strftime('%a')}")
    if BANDS.get(wd) != band:
        bad.append(f"{day} {wd}: {band} board, the weekday's band is {BANDS.get(wd)}")
    if verdict != "solvable":
        bad.append(f"{day}: {verdict}")
    lo, hi, df = float(low), float(high) if high else float("inf"), float(diff)
    if not lo <= df < hi:
        bad.append(f"{day} {wd}: difficulty {diff} outside its day's range {low}..{high}")
    lows.setdefault(wd, lo)
    if board in boards:
        bad.append(f"{day}: the same board as an earlier day ({board})")
    boards.add(board)
order = [lows[w] for w in ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"] if w in lows]
if order != sorted(order):
    bad.append(f"the weekday ranges do not rise from Monday to Sunday: {order}")
for b in bad:
    print("daily:", b)
sys.exit(1 if bad else 0)
