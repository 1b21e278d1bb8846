#!/usr/bin/env python3
"""Start-up clocks for bench/report: runs programs in interleaved rounds and
times, per run, launch to the first picture complete on disk and launch to
exit.

The first-picture clock stops when the PNG is complete under its own name:
closed after writing (a program that writes it in place) or renamed into
place (one that writes a temporary and renames it), seen through inotify, so
neither a file that has only just appeared nor one still being written
counts. The file must then end with its IEND chunk, or the run is dropped.

    startup_clock.py ROUNDS OUT.json < SUBJECTS.json

SUBJECTS.json is a list of {"name": ..., "cmd": [...], "png": PATH or null}.
Every round runs each subject once, the order turned by one each round (no
subject always runs first or after the same one); a warm-up round comes
first. OUT.json maps each name to {"first": [ms per round or null],
"whole": [...], "rss": [peak resident KiB]}, index i of every list being
round i, so that ratios can be taken over the pairs of one round. The peak
is the program's own (VmHWM of its image after exec, read every 5 ms while
it runs; a child's rusage would count the forking Python's pages).
"""
import ctypes
import json
import os
import select
import struct
import subprocess
import sys
import time

IN_CLOSE_WRITE = 0x00000008
IN_MOVED_TO = 0x00000080
_libc = ctypes.CDLL(None, use_errno=True)


def _png_complete(path):
    try:
        with open(path, "rb") as f:
            f.seek(-12, os.SEEK_END)
            return f.read(12) == b"\0\0\0\0IEND\xaeB`\x82"
    except OSError:
        return False


def _peak_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_once(cmd, png):
    """(first_ms or None, whole_ms, peak_rss_kib) of one run."""
    watch = -1
    if png:
        try:
            os.unlink(png)
        except FileNotFoundError:
            pass
        watch = _libc.inotify_init1(os.O_CLOEXEC | os.O_NONBLOCK)
        if watch < 0 or _libc.inotify_add_watch(watch, os.path.dirname(os.path.abspath(png)).encode(),
                                                IN_CLOSE_WRITE | IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
    name = os.path.basename(png).encode() if png else b""
    first = None
    peak = 0
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ended = os.pidfd_open(p.pid)  # readable the moment it exits
    try:
        while True:
            fds = [ended] + ([watch] if watch >= 0 and first is None else [])
            ready, _, _ = select.select(fds, [], [], 0.005)
            now = time.perf_counter()
            if watch in ready:
                buf = os.read(watch, 65536)
                at = 0
                while at + 16 <= len(buf):
                    _, mask, _, size = struct.unpack_from("iIII", buf, at)
                    got = buf[at + 16:at + 16 + size].rstrip(b"\0")
                    at += 16 + size
                    if got == name and mask & (IN_CLOSE_WRITE | IN_MOVED_TO):
                        first = (now - t0) * 1000
            if ended in ready:
                whole = (now - t0) * 1000
                break
            peak = max(peak, _peak_kib(p.pid))
        p.wait()
    finally:
        os.close(ended)
        if watch >= 0:
            os.close(watch)
    if png and (first is None or not _png_complete(png)):
        first = None
    return first, whole, peak


def main():
    rounds, out = int(sys.argv[1]), sys.argv[2]
    subjects = json.load(sys.stdin)
    for s in subjects:  # warm-up: page cache, fonts, settings files
        run_once(s["cmd"], s.get("png"))
    result = {s["name"]: {"first": [], "whole": [], "rss": []} for s in subjects}
    for r in range(rounds):
        turn = subjects[r % len(subjects):] + subjects[:r % len(subjects)]
        for s in turn:
            first, whole, rss = run_once(s["cmd"], s.get("png"))
            result[s["name"]]["first"].append(first)
            result[s["name"]]["whole"].append(whole)
            result[s["name"]]["rss"].append(rss)
    with open(out, "w") as f:
        json.dump(result, f)


if __name__ == "__main__":
    main()
