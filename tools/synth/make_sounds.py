#!/usr/bin/env python3
"""Writes the game's six sounds as 22050 Hz 16-bit mono WAV files.

Usage: make_sounds.py [OUT_DIR]   (default: resources/Sound next to this tool)

Everything is synthesised from sines and a fixed-seed noise source, so the
output is byte-identical on every run. Standard library only.
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
TAU = 2.0 * math.pi


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


class Noise:
    """Small LCG so the noise is the same on every machine and Python version."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def note_hz(semitones_from_a4):
    return 440.0 * 2.0 ** (semitones_from_a4 / 12.0)


def envelope(n, attack, release):
    """Linear attack, flat, raised-cosine release; lengths in seconds."""
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    env = [1.0] * n
    for i in range(min(a, n)):
        env[i] = i / a
    for i in range(min(r, n)):
        k = n - 1 - i
        env[k] *= 0.5 - 0.5 * math.cos(math.pi * i / r)
    return env


def add(dst, src, offset):
    end = offset + len(src)
    if end > len(dst):
        dst.extend([0.0] * (end - len(dst)))
    for i, v in enumerate(src):
        dst[offset + i] += v


def normalise(samples, peak):
    top = max(abs(v) for v in samples)
    if top == 0:
        return samples
    return [v * peak / top for v in samples]


def bell_tone(freq, seconds, decay, partials):
    """Sum of decaying partials: (ratio, gain, decay multiplier)."""
    n = int(seconds * RATE)
    out = [0.0] * n
    for ratio, gain, dmul in partials:
        f = freq * ratio
        if f >= RATE / 2:
            continue
        k = decay * dmul
        for i in range(n):
            t = i / RATE
            out[i] += gain * math.sin(TAU * f * t) * math.exp(-t / k)
    # 3 ms attack keeps the onset from clicking.
    a = int(0.003 * RATE)
    for i in range(min(a, n)):
        out[i] *= i / a
    return out


def make_start():
    # Two-tone whistle that slides up into pitch, with a little breath.
    seconds = 0.8
    n = int(seconds * RATE)
    env = envelope(n, 0.04, 0.22)
    noise = Noise(7)
    out = []
    phase1 = phase2 = 0.0
    lp = 0.0
    for i in range(n):
        t = i / RATE
        glide = 0.86 + 0.14 * min(1.0, t / 0.18)
        vib = 1.0 + 0.006 * math.sin(TAU * 5.5 * t) * min(1.0, t / 0.3)
        phase1 += TAU * note_hz(2) * glide * vib / RATE    # B4
        phase2 += TAU * note_hz(6) * glide * vib / RATE    # D#5
        tone = (math.sin(phase1) + 0.12 * math.sin(2 * phase1)
                + 0.8 * math.sin(phase2) + 0.1 * math.sin(2 * phase2))
        lp += 0.25 * (noise.next() - lp)
        out.append(env[i] * (tone + 0.25 * lp))
    return normalise(out, 0.7)


def make_loop():
    # Gentle rolling rhythm: a low hum plus a soft "da-dum" wheel knock on
    # each of four beats. Every tone completes whole cycles over the loop and
    # the knocks are laid out cyclically, so the wrap joins without a click.
    beats = 4
    beat = 0.4
    n = int(round(beats * beat * RATE))
    seconds = n / RATE
    out = [0.0] * n

    def cyclic_hz(target):
        return round(target * seconds) / seconds

    hum = [(cyclic_hz(55.0), 0.35), (cyclic_hz(110.0), 0.12), (cyclic_hz(82.5), 0.08)]
    beat_hz = beats / seconds
    for i in range(n):
        t = i / RATE
        sway = 0.85 + 0.15 * math.cos(TAU * beat_hz * t)
        out[i] = sway * sum(g * math.sin(TAU * f * t) for f, g in hum)

    # One knock: a short low thump plus filtered noise, decaying fast.
    knock_len = int(0.12 * RATE)
    noise = Noise(11)
    knock = []
    lp = 0.0
    thump_hz = 95.0
    for i in range(knock_len):
        t = i / RATE
        lp += 0.18 * (noise.next() - lp)
        a = min(1.0, i / (0.002 * RATE))
        knock.append(a * (0.8 * math.sin(TAU * thump_hz * t) * math.exp(-t / 0.03)
                          + 0.9 * lp * math.exp(-t / 0.015)))
    for b in range(beats):
        for offset, gain in ((0.0, 0.8), (0.11, 1.0)):
            start = int(round((b * beat + offset) * RATE))
            for i, v in enumerate(knock):
                out[(start + i) % n] += gain * v

    # A one-pole smoother run cyclically: warm up over one period so the
    # filter state at the end equals the state at the start.
    smooth = [0.0] * n
    y = 0.0
    for _ in range(2):
        for i in range(n):
            y += 0.5 * (out[i] - y)
            smooth[i] = y
    return normalise(smooth, 0.5)


def make_path_selected():
    # Soft pluck: a short decaying tone with a rounded top.
    seconds = 0.14
    tone = bell_tone(note_hz(3), seconds, 0.035,
                     [(1.0, 1.0, 1.0), (2.0, 0.3, 0.6), (3.0, 0.08, 0.4)])
    env = envelope(len(tone), 0.002, 0.03)
    return normalise([a * b for a, b in zip(tone, env)], 0.6)


def make_place_checked():
    # Bright chime: E6 with a fifth above and a faint bell partial.
    seconds = 0.6
    base = note_hz(19)
    out = bell_tone(base, seconds, 0.18,
                    [(1.0, 1.0, 1.0), (1.5, 0.5, 0.8), (2.76, 0.15, 0.4), (4.0, 0.06, 0.3)])
    env = envelope(len(out), 0.003, 0.08)
    return normalise([a * b for a, b in zip(out, env)], 0.7)


def make_finish():
    # Happy rising arpeggio C5 E5 G5 C6, the top note held over a soft chord.
    steps = [3, 7, 10, 15]
    gap = 0.14
    out = silence(1.5)
    partials = [(1.0, 1.0, 1.0), (2.0, 0.35, 0.7), (3.0, 0.12, 0.5)]
    for k, s in enumerate(steps):
        last = k == len(steps) - 1
        length = 1.5 - k * gap if last else 0.6
        tone = bell_tone(note_hz(s), length, 0.45 if last else 0.2, partials)
        add(out, [v * (1.0 if last else 0.8) for v in tone], int(k * gap * RATE))
    for s in (3, 7, 10):
        start = len(steps) - 1
        tone = bell_tone(note_hz(s), 1.5 - start * gap, 0.4, partials)
        add(out, [0.3 * v for v in tone], int(start * gap * RATE))
    out = out[:int(1.5 * RATE)]
    env = envelope(len(out), 0.001, 0.25)
    return normalise([a * b for a, b in zip(out, env)], 0.7)


def make_refuse():
    # Two short low "dun-dun" notes falling a semitone, soft square-ish tone:
    # a gentle no, not an alarm.
    out = silence(0.32)
    partials = [(1.0, 1.0, 1.0), (3.0, 0.25, 0.6), (5.0, 0.08, 0.4)]
    for k, s in enumerate((-14, -15)):
        tone = bell_tone(note_hz(s), 0.15, 0.07, partials)
        env = envelope(len(tone), 0.004, 0.05)
        add(out, [a * b for a, b in zip(tone, env)], int(k * 0.15 * RATE))
    out = out[:int(0.32 * RATE)]
    return normalise(out, 0.55)


def write_wav(path, samples):
    frames = bytearray()
    for v in samples:
        q = int(round(max(-1.0, min(1.0, v)) * 32767))
        frames += struct.pack("<h", q)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


SOUNDS = {
    "start": make_start,
    "loop": make_loop,
    "PathSelected": make_path_selected,
    "PlaceChecked": make_place_checked,
    "finish": make_finish,
    "refuse": make_refuse,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(os.path.join(here, "..", "..", "resources", "Sound"))
    os.makedirs(out_dir, exist_ok=True)
    for name, make in SOUNDS.items():
        path = os.path.join(out_dir, name + ".wav")
        samples = make()
        write_wav(path, samples)
        print("%s: %.2f s, %d bytes" % (path, len(samples) / RATE, os.path.getsize(path)))


if __name__ == "__main__":
    main()
