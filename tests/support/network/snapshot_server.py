#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A snapshot camera on the loopback: one JPEG per request at /snapshot.jpg (made once with
ffmpeg's colour bars), 401 without the right Basic credentials when a user is given, 404 for
any other path, 403 at /forbidden. Counts the requests and the most it served at once, which
GET /stats answers as "requests <n> concurrent <m>".

    snapshot_server.py [--user U --password P] [--size 320x240] [--delay SECONDS] [--tls]

--tls: HTTPS with a self-signed certificate for 127.0.0.1, made for the run.

Prints "PORT <n>" once it listens."""
import argparse
import base64
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def bars_jpeg(size):
    return subprocess.run(
        ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"smptebars=size={size}", "-frames:v", "1",
         "-f", "image2pipe", "-c:v", "mjpeg", "-q:v", "3", "-"],
        check=True, capture_output=True).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--size", default="320x240")
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--tls", action="store_true")
    args = parser.parse_args()
    picture = bars_jpeg(args.size)
    expected = None
    if args.user:
        expected = "Basic " + base64.b64encode(
            f"{args.user}:{args.password}".encode()).decode()
    state = {"requests": 0, "now": 0, "most": 0}
    lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def answer(self, code, body=b"", kind="text/plain", extra=()):
            self.send_response(code)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            for name, value in extra:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            if self.path == "/stats":
                with lock:
                    text = f"requests {state['requests']} concurrent {state['most']}\n"
                self.answer(200, text.encode())
                return
            if self.path == "/forbidden":
                self.answer(403, b"forbidden\n")
                return
            if self.path != "/snapshot.jpg":
                self.answer(404, b"not found\n")
                return
            if expected and self.headers.get("Authorization") != expected:
                self.answer(401, b"password\n", extra=[("WWW-Authenticate", 'Basic realm="cam"')])
                return
            with lock:
                state["requests"] += 1
                state["now"] += 1
                state["most"] = max(state["most"], state["now"])
            # Counted as answered before its bytes go out: the client may ask again the moment
            # the last byte arrives, before this thread would get back to count it done.
            try:
                if args.delay:
                    time.sleep(args.delay)
            finally:
                with lock:
                    state["now"] -= 1
            self.answer(200, picture, "image/jpeg")

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if args.tls:
        folder = tempfile.mkdtemp()
        cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
