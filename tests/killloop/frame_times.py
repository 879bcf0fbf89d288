#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Reads each frame's time back from lapsecam's hourly files: every frame chunk of the movi lists
# must have its time chunk right ahead of it, times in the order written, none before the first
# given moment nor after now. Prints the frames and their times' span; exits 1 with the reason.
# Usage: frame_times.py SINCE_EPOCH_SECONDS FILE...
import struct
import sys
import time


def frames_with_times(path):
    data = open(path, "rb").read()
    found = []  # (frame offset, time or None)
    pos, last_junk = 12, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if tag in (b"RIFF", b"LIST"):
            pos += 12
            continue
        if pos + 8 + size > len(data):
            break  # the torn end a take-up cuts off
        if tag == b"JUNK" and size == 16 and data[pos + 8:pos + 12] == b"LCtm":
            last_junk = (pos + 24, struct.unpack_from("<q", data, pos + 12)[0])
        elif tag in (b"00dc", b"00db"):
            found.append(last_junk[1] if last_junk and last_junk[0] == pos else None)
        pos += 8 + size + (size & 1)
    return found


def main():
    since = int(sys.argv[1]) * 1000000
    now = int(time.time() + 2) * 1000000
    total = 0
    for path in sys.argv[2:]:
        times = frames_with_times(path)
        total += len(times)
        missing = sum(1 for t in times if t is None)
        if missing:
            print(f"{path}: {missing} of {len(times)} frames have no time")
            return 1
        for a, b in zip(times, times[1:]):
            if b < a:
                print(f"{path}: a time goes back: {a} then {b}")
                return 1
        if times and (times[0] < since or times[-1] > now):
            print(f"{path}: times {times[0]}..{times[-1]} outside {since}..{now}")
            return 1
    print(total)
    return 0


sys.exit(main())
