#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for sway's IPC socket (the i3-ipc framing) for bench/peer-stall.sh: it answers GET_VERSION,
SUBSCRIBE, GET_CONFIG (an empty configuration) and RUN_COMMAND (success), nothing more.

Usage: sway_ipc.py SOCKET_PATH
"""
import json
import os
import selectors
import socket
import struct
import sys

MAGIC = b"i3-ipc"
HEADER = struct.Struct("=6sII")


def answer(kind, payload):
    if kind == 7:  # GET_VERSION
        body = {"major": 1, "minor": 7, "patch": 0, "human_readable": "1.7 (stand-in)",
                "loaded_config_file_name": "/nonexistent/sway/config"}
    elif kind == 2:  # SUBSCRIBE
        body = {"success": True}
    elif kind == 9:  # GET_CONFIG
        body = {"config": ""}
    elif kind == 0:  # RUN_COMMAND
        commands = [c for c in payload.decode(errors="replace").split(";") if c.strip()]
        body = [{"success": True} for _ in commands] or [{"success": True}]
    else:
        body = {"success": False}
    data = json.dumps(body).encode()
    return HEADER.pack(MAGIC, len(data), kind) + data


def main():
    path = sys.argv[1]
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    server.setblocking(False)
    chooser = selectors.DefaultSelector()
    chooser.register(server, selectors.EVENT_READ)
    buffers = {}
    print("ready", flush=True)
    while True:
        for key, _ in chooser.select():
            if key.fileobj is server:
                client, _ = server.accept()
                client.setblocking(False)
                chooser.register(client, selectors.EVENT_READ)
                buffers[client] = b""
                continue
            client = key.fileobj
            try:
                data = client.recv(65536)
            except BlockingIOError:
                continue
            if not data:
                chooser.unregister(client)
                buffers.pop(client, None)
                client.close()
                continue
            buffers[client] += data
            while len(buffers[client]) >= HEADER.size:
                magic, length, kind = HEADER.unpack_from(buffers[client])
                if len(buffers[client]) < HEADER.size + length:
                    break
                payload = buffers[client][HEADER.size:HEADER.size + length]
                buffers[client] = buffers[client][HEADER.size + length:]
                client.sendall(answer(kind, payload))


if __name__ == "__main__":
    main()
