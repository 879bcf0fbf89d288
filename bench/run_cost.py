#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""One run of bench/e2e_cost.sh: starts a recorder, takes its CPU time and the frames it has
written at two marks after start-up (the steady state), waits for its end (the whole run, start-up
and end included) and prints one line of key=value figures.

The CPU time is the process's own CPU clock (every thread, those that ended too, in
nanoseconds), read from outside; /proc/PID/stat counts in ticks of 10 ms, too coarse for a
window in which a recorder at 320x240 uses some tens of milliseconds, and is printed beside it
as a cross-check. The frames are the
complete video chunks of the AVI files the recorder writes, counted by walking the files as
they grow, so every tool is counted the same way; the whole run's count is checked with ffprobe.

Usage: run_cost.py --warm S --window S --files GLOB [--stdout FILE] -- COMMAND...
"""

import argparse
import glob
import os
import struct
import subprocess
import sys
import time


def process_cpu_seconds(pid):
    # clock_getcpuclockid(pid): the process's CPU clock, CPUCLOCK_SCHED.
    return time.clock_gettime(((~pid) << 3) | 2)


def proc_stat_seconds(pid):
    """utime + stime of /proc/PID/stat, every thread, in its ticks: the cross-check."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def walk_avi(path):
    """Frames and their bytes in one AVI file, complete chunks only."""
    frames = 0
    payload = 0
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return 0, 0
    if len(data) < 12 or data[0:4] != b"RIFF":
        return 0, 0
    pos = 12
    while pos + 8 <= len(data):
        fourcc = data[pos : pos + 4]
        (size,) = struct.unpack_from("<I", data, pos + 4)
        if fourcc == b"\0\0\0\0":
            break  # room the writer set aside, nothing written there yet
        if fourcc in (b"LIST", b"RIFF"):
            pos += 12  # into the list: its chunks follow
            continue
        end = pos + 8 + size
        if end > len(data):
            break  # still being written
        if fourcc[2:4] in (b"dc", b"db") and fourcc[0:2].isdigit():
            frames += 1
            payload += size
        pos = end + (size & 1)
    return frames, payload


def walk_all(pattern):
    frames = payload = 0
    for path in sorted(glob.glob(pattern)):
        n, b = walk_avi(path)
        frames += n
        payload += b
    return frames, payload


def ffprobe_frames(pattern):
    total = 0
    for path in sorted(glob.glob(pattern)):
        out = subprocess.run(
            ["ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
             "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path],
            capture_output=True, text=True, check=False).stdout.strip()
        total += int(out) if out.isdigit() else 0
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--warm", type=float, required=True)
    parser.add_argument("--window", type=float, required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--stdout", default=os.devnull)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    with open(args.stdout, "w") as out:
        started = time.monotonic()
        proc = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL)
        marks = []
        ended = None
        for at in (args.warm, args.warm + args.window):
            time.sleep(max(0.0, started + at - time.monotonic()))
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid != 0:
                ended = (pid, status, usage)
                break
            marks.append((process_cpu_seconds(proc.pid), time.monotonic(), walk_all(args.files)[0],
                          proc_stat_seconds(proc.pid)))
        _, status, usage = ended if ended else os.wait4(proc.pid, 0)
        proc.returncode = 0  # reaped here, with its resource usage
    wall = time.monotonic() - started
    code = os.waitstatus_to_exitcode(status)
    frames, payload = walk_all(args.files)
    probed = ffprobe_frames(args.files)
    whole = usage.ru_utime + usage.ru_stime
    line = {
        "status": code,
        "wall_s": "%.1f" % wall,
        "frames": frames,
        "ffprobe_frames": probed,
        "bytes_per_frame": payload // frames if frames else 0,
        "whole_ms_per_frame": "%.3f" % (1000 * whole / frames) if frames else "nan",
    }
    if len(marks) == 2 and marks[1][2] > marks[0][2]:
        cpu = marks[1][0] - marks[0][0]
        window_frames = marks[1][2] - marks[0][2]
        line["window_frames"] = window_frames
        line["window_s"] = "%.2f" % (marks[1][1] - marks[0][1])
        line["steady_ms_per_frame"] = "%.3f" % (1000 * cpu / window_frames)
        line["steady_proc_stat_ms_per_frame"] = "%.3f" % (
            1000 * (marks[1][3] - marks[0][3]) / window_frames)
    else:
        line["steady_ms_per_frame"] = "nan"  # ended before the second mark, or wrote nothing
    print(" ".join("%s=%s" % item for item in line.items()))
    return 0 if code == 0 and frames > 0 and probed == frames else 1


if __name__ == "__main__":
    sys.exit(main())
