#!/usr/bin/env python3
"""Scaling tables for bench/report: what a figure costs as the thing it
depends on grows, with the growth per unit named.

    scaling.py BUILD_DIR ROOT WORK_DIR

  - a frame's logic at rest and while a corner is dragged, against the
    corners of the road (BM_FrameCorners: 0, 50, 100, 200, 500);
  - start-up against the size of the pack (60, 600 and 3,000 levels: the
    shipped level file cut or repeated, in a resources folder of its own);
  - the crossing search against the literal all-pairs reference and the
    all-pairs reference that passes by pairs whose boxes are apart (1k, 5k,
    20k segments).

Every figure is a median with the min-max beside it. Ratios are taken per
pair: the benchmarks run their repetitions interleaved at random (pair i is
repetition i of both), start-up runs in interleaved rounds (pair i is round
i). Environment: SCALING_REPS (benchmark repetitions, 9), STARTUP_ROUNDS (15).
"""
import json
import os
import shutil
import statistics
import subprocess
import sys

build, root, work = (os.path.abspath(a) for a in sys.argv[1:4])
reps = int(os.environ.get("SCALING_REPS", "9"))
rounds = int(os.environ.get("STARTUP_ROUNDS", "15"))
bench = os.path.join(build, "bench")


def spread(xs, fmt="{:.1f}"):
    xs = [x for x in xs if x is not None]
    if not xs:
        return "-"
    return f"{fmt.format(statistics.median(xs))} ({fmt.format(min(xs))}-{fmt.format(max(xs))})"


def per_pair(a, b):
    return [x / y for x, y in zip(a, b) if x is not None and y is not None and y > 0]


def slope(points):
    """Least-squares growth of y per unit of x."""
    n = len(points)
    if n < 2:
        return 0.0
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else 0.0


def benchmark_runs(binary, pattern, repetitions):
    """name -> repetition times in microseconds, in repetition order."""
    out_file = os.path.join(work, f"scaling-{binary}.json")
    cmd = [os.path.join(bench, binary), f"--benchmark_filter={pattern}", f"--benchmark_repetitions={repetitions}",
           "--benchmark_enable_random_interleaving=true", f"--benchmark_out={out_file}",
           "--benchmark_out_format=json"]
    p = subprocess.run(cmd, capture_output=True, text=True)
    if p.returncode != 0:
        print(f"{binary} failed: {(p.stderr or p.stdout).strip().splitlines()[-1:]}", file=sys.stderr)
        return {}
    with open(out_file) as f:
        doc = json.load(f)
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    out = {}
    for b in doc.get("benchmarks", []):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        out.setdefault(b["run_name"], []).append(b["real_time"] * scale[b["time_unit"]])
    return out


lines = []


def table(title, head, rows, notes):
    lines.append("")
    lines.append(title)
    widths = [max(len(str(r[i])) for r in [head] + rows) for i in range(len(head))]
    for r in [head] + rows:
        lines.append("  " + "  ".join(str(c).rjust(w) for c, w in zip(r, widths)))
    for n in notes:
        lines.append("  " + n)


# ---- frames against corners
corners = [0, 50, 100, 200, 500]
frames = benchmark_runs("bench_engine", "^BM_FrameCorners/", reps)
if frames:
    rest = {c: frames.get(f"BM_FrameCorners/corners:{c}/drag:0", []) for c in corners}
    drag = {c: frames.get(f"BM_FrameCorners/corners:{c}/drag:1", []) for c in corners}
    rows = []
    for c in corners:
        rows.append([c, spread(rest[c], "{:.2f}"), spread(per_pair(rest[c], rest[0]), "{:.2f}"),
                     spread(drag[c], "{:.1f}"), spread(per_pair(drag[c], drag[0]), "{:.1f}")])
    med = lambda xs: statistics.median(xs) if xs else 0.0
    notes = []
    for label, d in (("at rest", rest), ("dragging", drag)):
        if d[0] and d[200] and d[500]:
            notes.append(f"{label}: {(med(d[200]) - med(d[0])) / 200:.3f} us per corner from 0 to 200, "
                         f"{(med(d[500]) - med(d[200])) / 300:.3f} from 200 to 500, "
                         f"{slope([(c, med(d[c])) for c in corners]):.3f} fitted over all")
    table(f"frame logic against corners (us per frame, median (min-max) of {reps} interleaved repetitions; "
          "x0 = per pair against 0 corners)",
          ["corners", "at rest", "x0", "dragging", "x0"], rows, notes)
else:
    lines.append("frame logic against corners: not measured (bench_engine failed)")

# ---- start-up against the pack
sizes = [60, 600, 3000]
game = os.path.join(build, "trackdraw")
src = os.path.join(root, "resources")
with open(os.path.join(src, "Json", "level", "level.json")) as f:
    shipped = json.load(f)
subjects = []
for n in sizes:
    # A copy (the game refuses links leading out of its resources folder).
    res = os.path.join(work, f"pack{n}")
    shutil.rmtree(res, ignore_errors=True)
    shutil.copytree(src, res)
    levels = [shipped[i % len(shipped)] for i in range(n)]
    with open(os.path.join(res, "Json", "level", "level.json"), "w") as f:
        json.dump(levels, f)
    os.makedirs(os.path.join(work, "packshots"), exist_ok=True)
    png = os.path.join(work, "packshots", f"pack{n}.png")
    subjects.append({"name": str(n), "png": png,
                     "cmd": [game, "--headless", "--max-seconds", "0.02", "--resources", res, "--data-dir",
                             os.path.join(work, f"packdata{n}"), "--screenshot-at", f"0:{png}"]})
# A pack the game refuses would time an error message.
refused = []
for s in subjects:
    p = subprocess.run(s["cmd"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        refused.append(f"{s['name']} levels: exit {p.returncode}: {p.stderr.strip().splitlines()[:1]}")
clock = os.path.join(root, "bench", "startup_clock.py")
timed = {}
if refused:
    pass
elif os.path.exists(clock):
    out = os.path.join(work, "pack_startup.json")
    p = subprocess.run([sys.executable, clock, str(rounds), out], input=json.dumps(subjects), text=True)
    if p.returncode == 0:
        with open(out) as f:
            timed = json.load(f)
else:
    # Without the shared clock: whole runs only, in the same interleaved rounds.
    import time
    timed = {s["name"]: {"first": [], "whole": []} for s in subjects}
    for s in subjects:
        subprocess.run(s["cmd"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for r in range(rounds):
        for s in subjects[r % len(subjects):] + subjects[:r % len(subjects)]:
            t0 = time.perf_counter()
            subprocess.run(s["cmd"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            timed[s["name"]]["first"].append(None)
            timed[s["name"]]["whole"].append((time.perf_counter() - t0) * 1000)


def peak_kb(cmd):
    p = subprocess.run([sys.executable, "-c",
                        "import resource, subprocess, sys\n"
                        "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
                        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"] + cmd,
                       capture_output=True, text=True)
    return int(p.stdout.strip() or 0)


if timed:
    base = timed.get("60", {})
    rss = {s["name"]: peak_kb(s["cmd"]) for s in subjects}
    rows = []
    for s in subjects:
        n, t = s["name"], timed.get(s["name"], {})
        size = os.path.getsize(os.path.join(work, f"pack{n}", "Json", "level", "level.json"))
        rows.append([n, f"{size / 1e6:.2f} MB", spread(t.get("first", [])),
                     spread(per_pair(t.get("first", []), base.get("first", [])), "{:.2f}"),
                     spread(t.get("whole", [])), spread(per_pair(t.get("whole", []), base.get("whole", [])), "{:.2f}"),
                     f"{rss[n] / 1024:.1f} MiB ({(rss[n] - rss['60']) / 1024:+.1f})"])
    notes = []
    for key, label in (("first", "first frame"), ("whole", "whole run")):
        a, b = timed.get("60", {}).get(key, []), timed.get("3000", {}).get(key, [])
        a, b = [x for x in a if x is not None], [x for x in b if x is not None]
        if a and b:
            notes.append(f"{label}: {(statistics.median(b) - statistics.median(a)) / 2.94:+.2f} ms per 1,000 levels "
                         "(60 to 3,000, medians)")
    notes.append("levels: the shipped pack cut to 60 or repeated to 600 and 3,000; peak resident memory of one run")
    table(f"start-up against pack size (ms, median (min-max) of {rounds} interleaved rounds; "
          "x60 = per round against 60 levels)",
          ["levels", "file", "first frame", "x60", "whole run", "x60", "peak memory"], rows, notes)
else:
    lines.append("start-up against pack size: not measured (" + ("; ".join(refused) or "the clock failed") + ")")

# ---- crossing search
segments = [1000, 5000, 20000]
cross = benchmark_runs("bench_crossing", "BM_Crossing(Reference|BoxReference|Fast)/(1000|5000|20000)$",
                       max(3, reps // 3))
if cross:
    rows = []
    for n in segments:
        ref = cross.get(f"BM_CrossingReference/{n}", [])
        box = cross.get(f"BM_CrossingBoxReference/{n}", [])
        fast = cross.get(f"BM_CrossingFast/{n}", [])
        rows.append([f"{n:,}", spread(ref, "{:.0f}"), spread(box, "{:.0f}"), spread(fast, "{:.1f}"),
                     spread(per_pair(ref, fast), "{:.0f}"), spread(per_pair(box, fast), "{:.1f}")])
    f = {n: statistics.median(cross.get(f"BM_CrossingFast/{n}", [0])) for n in segments}
    r = {n: statistics.median(cross.get(f"BM_CrossingBoxReference/{n}", [0])) for n in segments}
    notes = [f"fast: {f[1000] / 1:.1f} / {f[5000] / 5:.1f} / {f[20000] / 20:.1f} us per 1,000 segments at 1k / 5k / "
             f"20k; boxes first: {r[1000] / 1:.0f} / {r[5000] / 5:.0f} / {r[20000] / 20:.0f} us per 1,000 "
             "(it grows with the pairs)"]
    table(f"crossing search against segments (us, median (min-max) of {max(3, reps // 3)} interleaved repetitions; "
          "ratios per pair)",
          ["segments", "all pairs", "boxes first", "fast", "all/fast", "boxes/fast"], rows, notes)
else:
    lines.append("crossing search: not measured (bench_crossing failed)")

print("\n".join(lines))
