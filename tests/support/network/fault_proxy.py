#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A TCP proxy on the loopback in front of a camera server, which the test tells on its standard
input what the network does, one command a line (each answered "OK"):

    pass          bytes flow both ways (the start)
    stall         connections stay open, no byte flows (a camera that stops answering)
    cut           every open connection is closed; new ones flow again
    refuse        no connection is taken (closed at once); "pass" takes them again
    slow <n>      at most n bytes a second towards the client

    fault_proxy.py --target 127.0.0.1:8554

Prints "PORT <n>" once it listens."""
import argparse
import select
import socket
import sys
import threading
import time

state = {"mode": "pass", "rate": 0, "generation": 0}
lock = threading.Lock()


def pump(client, upstream, generation):
    sockets = [client, upstream]
    try:
        while True:
            with lock:
                mode, rate, current = state["mode"], state["rate"], state["generation"]
            if current != generation:
                return
            if mode == "stall":
                time.sleep(0.05)
                continue
            readable, _, _ = select.select(sockets, [], [], 0.05)
            for source in readable:
                size = 65536
                if rate and source is upstream:
                    size = max(1, rate // 20)
                data = source.recv(size)
                if not data:
                    return
                (upstream if source is client else client).sendall(data)
                if rate and source is upstream:
                    time.sleep(len(data) / rate)
    except OSError:
        pass
    finally:
        for s in sockets:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


def accept_loop(listener, target):
    while True:
        client, _ = listener.accept()
        with lock:
            mode, generation = state["mode"], state["generation"]
        if mode == "refuse":
            client.close()
            continue
        try:
            upstream = socket.create_connection(target)
        except OSError:
            client.close()
            continue
        threading.Thread(target=pump, args=(client, upstream, generation), daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", required=True)
    args = parser.parse_args()
    host, port = args.target.rsplit(":", 1)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    threading.Thread(target=accept_loop, args=(listener, (host, int(port))), daemon=True).start()
    print(f"PORT {listener.getsockname()[1]}", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        with lock:
            if words[0] == "cut":
                state["generation"] += 1
                state["mode"] = "pass"
            elif words[0] == "slow":
                state["rate"] = int(words[1])
                state["mode"] = "pass"
            else:
                state["mode"] = words[0]
                state["rate"] = 0
        print("OK", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
