#!/usr/bin/env python3
"""Counts the X11 requests a program sends: listens as display :N (a Unix
socket in /tmp/.X11-unix), forwards every connection to the real display,
and counts the requests on each client connection (a request's length is in
its header; 0 there means a BIG-REQUESTS length in the next word).

    x11_request_counter.py LISTEN_DISPLAY_NUMBER TARGET_DISPLAY_NUMBER COUNT_FILE

Runs until killed; after each client connection closes, appends one line
"<requests> <opcode,opcode,...>" to COUNT_FILE (major opcodes in order; the
extension ones are the server's numbers for them, see xdpyinfo -queryExtensions). Connections are served one after another on
threads; this is a measuring tool, not part of the helper."""
import os
import socket
import struct
import sys
import threading

listen_number, target_number, count_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
path = f"/tmp/.X11-unix/X{listen_number}"
if os.path.exists(path):
    os.unlink(path)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(16)
lock = threading.Lock()


def pump(src, dst, counter):
    buffer = b""
    setup_done = counter is None
    order = "<"
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
            if counter is None:
                continue
            buffer += data
            while True:
                if not setup_done:
                    if len(buffer) < 12:
                        break
                    order = "<" if buffer[0:1] == b"l" else ">"
                    name_len, data_len = struct.unpack(order + "HH", buffer[6:10])
                    size = 12 + name_len + (-name_len % 4) + data_len + (-data_len % 4)
                    if len(buffer) < size:
                        break
                    buffer = buffer[size:]
                    setup_done = True
                    continue
                if len(buffer) < 4:
                    break
                (length,) = struct.unpack(order + "H", buffer[2:4])
                if length == 0:
                    if len(buffer) < 8:
                        break
                    (length,) = struct.unpack(order + "I", buffer[4:8])
                size = length * 4
                if len(buffer) < size:
                    break
                counter[1].append(buffer[0])
                buffer = buffer[size:]
                counter[0] += 1
    except OSError:
        pass
    finally:
        try:
            dst.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def serve(client):
    upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    upstream.connect(f"/tmp/.X11-unix/X{target_number}")
    counter = [0, []]
    back = threading.Thread(target=pump, args=(upstream, client, None), daemon=True)
    back.start()
    pump(client, upstream, counter)
    back.join(timeout=5)
    client.close()
    upstream.close()
    with lock, open(count_file, "a") as out:
        out.write(f"{counter[0]} {','.join(map(str, counter[1]))}\n")


while True:
    connection, _ = server.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
