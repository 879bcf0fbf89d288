#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Reads a recording back as a person's player would (ffprobe, ffmpeg) and checks it.

frames.py FILE WIDTH HEIGHT PATTERN  prints "frames=N" and checks size and the bars of the
first and last frame; PATTERN "bars" is vivid's 75% colour bars, "luma" or "grey" the same in grey,
"any" checks no colours; ":N" after it (bars:12) holds each bar within N rather than 28.
Exit 1 with the reason on stderr when a check fails."""
import json
import subprocess
import sys

# vivid's "75% Colorbar" from left to right, as RGB after the camera's YCbCr is read back.
BARS = [(191, 191, 191), (191, 191, 0), (0, 191, 191), (0, 191, 0),
        (191, 0, 191), (191, 0, 0), (0, 0, 191), (0, 0, 0)]
# The same bars without colour (a grey camera, or saturation 0): their luma.
LUMA = [tuple([round(0.2126 * r + 0.7152 * g + 0.0722 * b)] * 3) for r, g, b in BARS]
TOLERANCE = 28


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
         "-show_entries", "stream=width,height,nb_read_frames", "-of", "json", path],
        capture_output=True, text=True, check=False)
    if out.returncode != 0:
        raise SystemExit(f"ffprobe cannot read {path}: {out.stderr.strip()}")
    stream = json.loads(out.stdout)["streams"][0]
    return int(stream["width"]), int(stream["height"]), int(stream.get("nb_read_frames", 0))


def strip(path, index, width, height):
    """The bars' row at 85 % of the height (below vivid's text), averaged to 32 samples."""
    y = int(height * 0.85)
    out = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", path, "-vf",
         f"select=eq(n\\,{index}),crop={width}:8:0:{y},scale=32:1:flags=area",
         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
        capture_output=True, check=False)
    if out.returncode != 0 or len(out.stdout) != 96:
        raise SystemExit(f"ffmpeg cannot take frame {index} of {path}: {out.stderr.decode().strip()}")
    return [tuple(out.stdout[i * 3:i * 3 + 3]) for i in range(32)]


def check_bars(samples, which, expected, tolerance):
    for bar, want in enumerate(expected):
        for got in samples[bar * 4 + 1:bar * 4 + 3]:
            if any(abs(g - w) > tolerance for g, w in zip(got, want)):
                raise SystemExit(f"{which} frame: bar {bar + 1} is {got}, expected about {want}")


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    pattern, _, tolerance = sys.argv[4].partition(":")
    tolerance = int(tolerance) if tolerance else TOLERANCE
    got_w, got_h, frames = probe(path)
    print(f"frames={frames} size={got_w}x{got_h}")
    if (got_w, got_h) != (width, height):
        raise SystemExit(f"recorded {got_w}x{got_h}, expected {width}x{height}")
    if frames < 2:
        raise SystemExit(f"only {frames} frame(s)")
    expected = {"bars": BARS, "luma": LUMA, "grey": LUMA}.get(pattern)
    if expected:
        check_bars(strip(path, 0, width, height), "first", expected, tolerance)
        check_bars(strip(path, frames - 1, width, height), "last", expected, tolerance)


if __name__ == "__main__":
    main()
