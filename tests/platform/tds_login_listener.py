#!/usr/bin/env python3
"""A loopback SQL Server stand-in that only listens to the log-in.

It answers PRELOGIN without encryption, reads the LOGIN7 packet the client
sends, prints what it carried as one JSON line on stdout (server, user,
password, database, and the instance the PRELOGIN asked for) and drops the
connection. The first line printed is the port it listens on. It stops by
itself after a quiet spell, so a test that dies leaves nothing behind.

--port N listens on that port instead of a free one; --browser also answers
the SQL Server browser service on UDP 127.0.0.1:1434, giving every instance the
listener's port and printing {"browser": instance} for each question. When a
port is taken the first line is "taken" and nothing is served.
"""

import argparse
import json
import socket
import struct
import sys
import threading

QUIET_SECONDS = 30


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_message(conn):
    """One TDS message: its type and the payload of all its packets."""
    payload = b""
    while True:
        header = read_exact(conn, 8)
        kind, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
        payload += read_exact(conn, length - 8)
        if status & 0x01:
            return kind, payload


def prelogin_options(payload):
    options = {}
    i = 0
    while i < len(payload) and payload[i] != 0xFF:
        token, offset, length = struct.unpack(">BHH", payload[i : i + 5])
        options[token] = payload[offset : offset + length]
        i += 5
    return options


def prelogin_reply():
    # VERSION, ENCRYPTION = not supported, INSTOPT = instance matches.
    entries = [(0x00, bytes([15, 0, 0x07, 0xD0, 0, 0])), (0x01, b"\x02"), (0x02, b"\x00")]
    head_len = 5 * len(entries) + 1
    head, body = b"", b""
    for token, value in entries:
        head += struct.pack(">BHH", token, head_len + len(body), len(value))
        body += value
    payload = head + b"\xff" + body
    return struct.pack(">BBHHBB", 0x04, 0x01, 8 + len(payload), 0, 1, 0) + payload


def unscramble(raw):
    out = bytearray()
    for b in raw:
        b ^= 0xA5
        out.append(((b << 4) & 0xF0) | (b >> 4))
    return bytes(out)


def login_fields(payload):
    def field(index, scrambled=False):
        offset, chars = struct.unpack("<HH", payload[36 + 4 * index : 40 + 4 * index])
        raw = payload[offset : offset + 2 * chars]
        if scrambled:
            raw = unscramble(raw)
        return raw.decode("utf-16-le")

    # Offset/length pairs in LOGIN7 order: host, user, password, app, server,
    # extension, library, language, database.
    # FreeTDS sends a named instance's server as host, NUL, instance: shown here
    # with the backslash it was written with.
    return {
        "server": field(4).replace("\0", "\\"),
        "user": field(1),
        "password": field(2, scrambled=True),
        "database": field(8),
    }


def serve(conn):
    instance = None
    while True:
        kind, payload = read_message(conn)
        if kind == 0x12:
            inst = prelogin_options(payload).get(0x02, b"")
            instance = inst.split(b"\x00")[0].decode("utf-8", "replace")
            conn.sendall(prelogin_reply())
        elif kind == 0x10:
            report = login_fields(payload)
            report["instance"] = instance
            print(json.dumps(report, ensure_ascii=False), flush=True)
            return
        else:
            return


def answer_browser(udp, port):
    """Answers CLNT_UCAST_INST (0x04, instance name) with the instance's TCP port."""
    while True:
        try:
            data, peer = udp.recvfrom(4096)
        except OSError:
            return
        if not data or data[0] != 0x04:
            continue
        instance = data[1:].split(b"\x00")[0].decode("latin-1")
        print(json.dumps({"browser": instance}), flush=True)
        text = "ServerName;LOOPBACK;InstanceName;%s;IsClustered;No;Version;15.0.2000.5;tcp;%d;;" % (
            instance,
            port,
        )
        body = text.encode("latin-1")
        udp.sendto(b"\x05" + struct.pack("<H", len(body)) + body, peer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--browser", action="store_true")
    args = parser.parse_args()
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        sock.bind(("127.0.0.1", args.port))
        if args.browser:
            udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            udp.bind(("127.0.0.1", 1434))
    except OSError:
        print("taken", flush=True)
        return
    sock.listen(8)
    sock.settimeout(QUIET_SECONDS)
    port = sock.getsockname()[1]
    if args.browser:
        threading.Thread(target=answer_browser, args=(udp, port), daemon=True).start()
    print(port, flush=True)
    while True:
        try:
            conn, _ = sock.accept()
        except socket.timeout:
            return
        conn.settimeout(QUIET_SECONDS)
        try:
            serve(conn)
        except (EOFError, OSError, struct.error):
            pass
        finally:
            conn.close()


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    main()
