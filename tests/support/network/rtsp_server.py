#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""An RTSP camera on the loopback: GStreamer's RTSP server with a test picture (colour bars and
a clock), H.264 or Motion JPEG, optionally asking for a user name and password.

    rtsp_server.py [--codec h264|h265|mjpeg] [--size 320x240] [--fps 10] [--key-interval N]
                   [--user U --password P] [--tls] [--tcp-only] [--port 0]

--tls: rtsps, with a self-signed certificate for 127.0.0.1 made for the run.
--tcp-only: RTP over UDP refused (461), as behind a firewall that drops it.

Prints "PORT <n>" once it listens (0: a free port chosen by the system); the stream is
rtsp://127.0.0.1:<n>/cam. Runs until killed."""
import argparse
import os
import subprocess
import sys
import tempfile

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import Gio, GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def self_signed():
    folder = tempfile.mkdtemp()
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return Gio.TlsCertificate.new_from_files(cert, key)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--codec", default="h264", choices=["h264", "h265", "mjpeg"])
    parser.add_argument("--size", default="320x240")
    parser.add_argument("--fps", type=int, default=10)
    parser.add_argument("--key-interval", type=int, default=0, help="frames; 0: one a second")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--tcp-only", action="store_true")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    width, height = args.size.split("x")
    Gst.init(None)
    # I420: the RTP payloader of JPEG takes 4:2:0, and x264 4:4:4 is no camera's.
    source = (f"videotestsrc is-live=true pattern=smpte ! video/x-raw,width={width},"
              f"height={height},framerate={args.fps}/1 ! clockoverlay ! videoconvert "
              "! video/x-raw,format=I420")
    if args.codec == "h264":
        key = args.key_interval or args.fps
        encode = (f"x264enc tune=zerolatency speed-preset=ultrafast key-int-max={key} "
                  "! rtph264pay name=pay0 pt=96 config-interval=1")
    elif args.codec == "h265":
        key = args.key_interval or args.fps
        encode = (f"x265enc tune=zerolatency speed-preset=ultrafast key-int-max={key} "
                  "! rtph265pay name=pay0 pt=96 config-interval=1")
    else:
        encode = "jpegenc quality=85 ! rtpjpegpay name=pay0 pt=26"
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(f"( {source} ! {encode} )")
    factory.set_shared(True)
    if args.tcp_only:
        factory.set_protocols(GstRtsp.RTSPLowerTrans.TCP)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    server.get_mount_points().add_factory("/cam", factory)
    auth = None
    if args.user or args.tls:
        auth = GstRtspServer.RTSPAuth()
        server.set_auth(auth)
    if args.tls:
        auth.set_tls_certificate(self_signed())
    if not args.user and auth:
        # Everyone may see the stream; TLS only.
        token = GstRtspServer.RTSPToken()
        token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "anonymous")
        auth.set_default_token(token)
        permissions = GstRtspServer.RTSPPermissions()
        permissions.add_permission_for_role("anonymous", "media.factory.access", True)
        permissions.add_permission_for_role("anonymous", "media.factory.construct", True)
        factory.set_permissions(permissions)
    if args.user:
        token = GstRtspServer.RTSPToken()
        token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "user")
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password or ""), token)
        permissions = GstRtspServer.RTSPPermissions()
        permissions.add_permission_for_role("user", "media.factory.access", True)
        permissions.add_permission_for_role("user", "media.factory.construct", True)
        factory.set_permissions(permissions)
    if server.attach(None) == 0:
        print("cannot listen", file=sys.stderr)
        return 1
    print(f"PORT {server.get_bound_port()}", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
