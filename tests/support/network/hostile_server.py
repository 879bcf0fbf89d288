#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A camera that misbehaves, on the loopback, for one kind of fault:

    silent          takes the connection, then sends nothing
    garbage         an HTTP Motion JPEG answer, then random bytes
    truncated       a Motion JPEG stream whose pictures are cut short
    huge            a Motion JPEG part that announces 200 MB and keeps sending
    endless-header  an HTTP answer whose header never ends
    wrong-type      a web page (text/html) where the stream should be
    zero-fps        a Motion JPEG stream's headers, then no picture ever
    tiny            a Motion JPEG stream of 1x1 pictures
    tiny-snapshot   one 1x1 JPEG per request
    refuse-401      401 to every request
    rtsp-garbage    random bytes to an RTSP client

    hostile_server.py --mode MODE

Prints "PORT <n>" once it listens; serves every connection until killed."""
import argparse
import os
import socket
import subprocess
import sys
import threading
import time

BOUNDARY = b"lapsecamboundary"


def jpeg(size):
    return subprocess.run(
        ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"smptebars=size={size}", "-frames:v", "1",
         "-f", "image2pipe", "-c:v", "mjpeg", "-"], check=True, capture_output=True).stdout


def stream_header(kind=b"multipart/x-mixed-replace;boundary=" + BOUNDARY):
    return b"HTTP/1.0 200 OK\r\nContent-Type: " + kind + b"\r\n\r\n"


def part(data, length=None):
    length = len(data) if length is None else length
    return (b"--" + BOUNDARY + b"\r\nContent-Type: image/jpeg\r\nContent-Length: " +
            str(length).encode() + b"\r\n\r\n" + data)


def serve(conn, mode, pictures):
    conn.recv(65536)  # the request
    if mode == "silent":
        time.sleep(3600)
    elif mode == "garbage":
        conn.sendall(stream_header())
        while True:
            conn.sendall(os.urandom(4096))
            time.sleep(0.01)
    elif mode == "truncated":
        conn.sendall(stream_header())
        cut = pictures["bars"][: len(pictures["bars"]) // 2]
        while True:
            conn.sendall(part(cut) + b"\r\n")
            time.sleep(0.1)
    elif mode == "huge":
        conn.sendall(stream_header() + part(b"\xff\xd8", 200_000_000))
        chunk = b"\0" * 65536
        while True:
            conn.sendall(chunk)
    elif mode == "endless-header":
        conn.sendall(b"HTTP/1.0 200 OK\r\nX-Padding: ")
        while True:
            conn.sendall(b"a" * 1024)
            time.sleep(0.01)
    elif mode == "wrong-type":
        body = b"<html><body>Login</body></html>\n" * 20
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                     str(len(body)).encode() + b"\r\n\r\n" + body)
        time.sleep(30)
    elif mode == "zero-fps":
        conn.sendall(stream_header())
        time.sleep(3600)
    elif mode == "tiny":
        conn.sendall(stream_header())
        while True:
            conn.sendall(part(pictures["tiny"]) + b"\r\n")
            time.sleep(0.1)
    elif mode == "tiny-snapshot":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                     str(len(pictures["tiny"])).encode() + b"\r\n\r\n" + pictures["tiny"])
    elif mode == "refuse-401":
        conn.sendall(b"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                     b"Content-Length: 0\r\n\r\n")
        time.sleep(1)
    elif mode == "rtsp-garbage":
        while True:
            conn.sendall(os.urandom(1024))
            time.sleep(0.01)


def handle(conn, mode, pictures):
    try:
        serve(conn, mode, pictures)
    except OSError:
        pass
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True)
    args = parser.parse_args()
    pictures = {}
    if args.mode == "truncated":
        pictures["bars"] = jpeg("320x240")
    if args.mode in ("tiny", "tiny-snapshot"):
        pictures["tiny"] = jpeg("1x1")
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(f"PORT {listener.getsockname()[1]}", flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handle, args=(conn, args.mode, pictures), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
