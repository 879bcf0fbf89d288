#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# A service manager's notification socket for the end-to-end checks: binds a datagram socket and
# appends each message to a file as one line, "<monotonic seconds> <message with | for newlines>".
# Usage: notify_listener.py SOCKET OUTPUT
import socket
import sys
import time

listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
listener.bind(sys.argv[1])
with open(sys.argv[2], "a", buffering=1) as out:
    while True:
        message = listener.recv(4096).decode(errors="replace")
        out.write("%.3f %s\n" % (time.monotonic(), message.replace("\n", "|")))
