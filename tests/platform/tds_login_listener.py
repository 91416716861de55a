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

--serve takes the log-in as a SQL Server with a Chinese collation does
(Chinese_PRC_CI_AS, code page 936) and then answers every request on the
connection: a SQL batch is printed as {"batch": text}; "select 'test'" gets
the row 'test' as a real server returns it, "select 'rows'" 2,000 rows of one
text column (over several packets), "SELECT @@LOCK_TIMEOUT" the
session's lock time-out, any other batch an empty answer. The session keeps a
"SET LOCK_TIMEOUT n" sent as a batch of its own; sent inside an RPC (a server
cursor's sp_cursoropen, sp_executesql, ...) it is undone when the call
returns, as SQL Server undoes a SET made inside a procedure, so the session
keeps -1 (wait without limit). --lock-timeout-ignored keeps -1 whatever came.
A transaction manager request (what an ODBC client sends to begin, commit or
roll back) is printed as {"transaction": "BEGIN TRANSACTION"}, "COMMIT" or
"ROLLBACK" (" AND BEGIN" when the next begins at once) and answered as
SQL Server answers it. An RPC (sp_executesql, sp_prepexec, ...) is printed as
{"rpc": name, "params": [...]}, each parameter with its name, its type as the
wire declares it (NVARCHAR for type 0xE7, VARCHAR for 0xA7, ...) and its value
decoded (UTF-16 for the N types, code page 936 for the others, a DATETIME2 as
its date and time); it is answered with no rows.

--drop TEXT hangs up, without an answer, on the first request (a batch, or a
call among whose values TEXT stands) holding TEXT, as a server that goes
down or a network that breaks does; --drop-after TEXT answers that request
first and hangs up before the next. Each may be given several times; each
hangs up once. The listener prints {"dropped": request text} when it hangs
up. --reset hangs up with a TCP reset rather than an orderly close.
--drop-midway TEXT sends the first half of the answer to the first request
holding TEXT and then hangs up, as a link that breaks while the rows of a long
list come. --rows-for TEXT answers a call holding TEXT (a statement of the
desk sent with its values) with the same 2,000 rows of one text column as
"select 'rows'", before what the call returns. --table-for TEXT JSON answers a
batch or call holding TEXT with the result JSON describes:
{"columns": [[name, type], ...], "rows": [[value, ...], ...]}, each type
INT, BIGINT, FLOAT (an 8-byte float, as SQL Server sends a FLOAT column) or
NVARCHAR, a null value NULL. --drop-before-done TEXT sends the rows of the
answer to the first request holding TEXT whole and hangs up before the DONE
that would end them, as a link that breaks right after the last row;
--drop-before-last-done TEXT sends them with the DONE that ends their row set
saying more results follow, and hangs up before those (the driver then ends
the rows as if they were all, with no error).
--down-on-drop stops listening once it hung up (a new connection is then
refused), until a line "up" comes on stdin; it prints {"listening": port}
when it listens again, on the same port.
"""

import argparse
import datetime
import json
import re
import socket
import struct
import sys
import threading

QUIET_SECONDS = 30


class Dropped(Exception):
    """The listener hung up on the client, as a rule asked."""


class Drops:
    """The requests to hang up on: before their answer, or after it."""

    def __init__(self, before=(), after=(), reset=False, midway=(), before_done=(),
                 before_last_done=()):
        self.before, self.after, self.reset = list(before), list(after), reset
        self.midway, self.before_done = list(midway), list(before_done)
        self.before_last_done = list(before_last_done)
        # Called before hanging up (the server going down with the link).
        self.going_down = None

    def take(self, rules, text):
        for rule in rules:
            if rule in text:
                rules.remove(rule)
                return True
        return False

    def hang_up(self, conn, text):
        print(json.dumps({"dropped": text}, ensure_ascii=False), flush=True)
        if self.going_down:
            self.going_down()
        if self.reset:
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            conn.shutdown(socket.SHUT_RDWR)
        raise Dropped


NO_DROPS = Drops()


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
    # OptionFlags2's fODBC bit: the server then sets ANSI_DEFAULTS (with
    # QUOTED_IDENTIFIER) ON for the session at log-in.
    return {
        "server": field(4).replace("\0", "\\"),
        "user": field(1),
        "password": field(2, scrambled=True),
        "database": field(8),
        "odbc": bool(payload[25] & 0x02),
    }


# Chinese_PRC_CI_AS: LCID 0x0804, case-insensitive, kana- and width-insensitive.
COLLATION = struct.pack("<I", 0x0804 | (1 << 20) | (1 << 22) | (1 << 23)) + b"\x00"

TYPE_NAMES = {
    0x1F: "NULL", 0x22: "IMAGE", 0x23: "TEXT", 0x24: "UNIQUEIDENTIFIER", 0x26: "INTN",
    0x28: "DATE", 0x29: "TIME", 0x2A: "DATETIME2", 0x2B: "DATETIMEOFFSET", 0x30: "TINYINT",
    0x32: "BIT", 0x34: "SMALLINT", 0x38: "INT", 0x3A: "SMALLDATETIME", 0x3B: "REAL",
    0x3C: "MONEY", 0x3D: "DATETIME", 0x3E: "FLOAT", 0x63: "NTEXT", 0x68: "BITN",
    0x6A: "DECIMAL", 0x6C: "NUMERIC", 0x6D: "FLTN", 0x6E: "MONEYN", 0x6F: "DATETIMN",
    0x7F: "BIGINT", 0xA5: "VARBINARY", 0xA7: "VARCHAR", 0xAD: "BINARY", 0xAF: "CHAR",
    0xE7: "NVARCHAR", 0xEF: "NCHAR",
}
FIXED_SIZES = {0x1F: 0, 0x30: 1, 0x32: 1, 0x34: 2, 0x38: 4, 0x3A: 4, 0x3B: 4, 0x3C: 8,
               0x3D: 8, 0x3E: 8, 0x7F: 8}
PROCEDURES = {1: "sp_cursor", 2: "sp_cursoropen", 3: "sp_cursorprepare", 4: "sp_cursorexecute",
              5: "sp_cursorprepexec", 6: "sp_cursorunprepare", 7: "sp_cursorfetch",
              8: "sp_cursoroption", 9: "sp_cursorclose", 10: "sp_executesql", 11: "sp_prepare", 12: "sp_execute",
              13: "sp_prepexec", 14: "sp_prepexecrpc", 15: "sp_unprepare"}


def b_varchar(text):
    raw = text.encode("utf-16-le")
    return bytes([len(text)]) + raw


def packets(payload, kind=0x04, whole=True):
    """A TDS message of kind, cut into packets of at most 4096 bytes; not
    whole: its last packet does not end the message."""
    out = b""
    size = 4096 - 8
    pieces = [payload[i : i + size] for i in range(0, len(payload), size)] or [b""]
    for n, piece in enumerate(pieces):
        status = 0x01 if whole and n == len(pieces) - 1 else 0x00
        out += struct.pack(">BBHHBB", kind, status, 8 + len(piece), 0, n + 1, 0) + piece
    return out


def envchange(kind, new, old=b""):
    body = bytes([kind]) + new + old
    return b"\xe3" + struct.pack("<H", len(body)) + body


def done(token=0xFD, status=0x0000, count=0):
    return bytes([token]) + struct.pack("<HHQ", status, 0xC1 if token == 0xFD else 0, count)


def login_answer(database):
    body = bytes([1]) + struct.pack(">I", 0x74000004) + b_varchar("Microsoft SQL Server")
    body += bytes([15, 0, 0x07, 0xD0])
    ack = b"\xad" + struct.pack("<H", len(body)) + body
    return packets(
        envchange(1, b_varchar(database or "master"), b_varchar("master"))
        + envchange(7, bytes([len(COLLATION)]) + COLLATION, b"\x00")
        + envchange(4, b_varchar("4096"), b_varchar("4096"))
        + ack
        + done()
    )


def one_int_row(value):
    """A result of one INT column, as SELECT @@LOCK_TIMEOUT gives it."""
    meta = b"\x81" + struct.pack("<H", 1) + struct.pack("<IH", 0, 0x0000)
    meta += b"\x26\x04" + b_varchar("")
    row = b"\xd1\x04" + struct.pack("<i", value)
    return packets(meta + row + done(status=0x0010, count=1))


def text_rows(value, count=1):
    """A result of one VARCHAR column, as SELECT 'literal' gives it, its row
    count times."""
    return packets(text_rowset(value, count) + done(status=0x0010, count=count))


def text_rowset(value, count):
    """The column's description and its rows, without the DONE that ends them."""
    raw = value.encode("cp936")
    meta = b"\x81" + struct.pack("<H", 1) + struct.pack("<IH", 0, 0x0001)
    meta += b"\xa7" + struct.pack("<H", 8000) + COLLATION + b_varchar("")
    row = b"\xd1" + struct.pack("<H", len(raw)) + raw
    return meta + row * count


# A column type of --table-for: its TYPE_INFO, and how a value is sent.
TABLE_TYPES = {
    "INT": (b"\x26\x04", lambda v: b"\x04" + struct.pack("<i", v), b"\x00"),
    "BIGINT": (b"\x26\x08", lambda v: b"\x08" + struct.pack("<q", v), b"\x00"),
    "FLOAT": (b"\x6d\x08", lambda v: b"\x08" + struct.pack("<d", v), b"\x00"),
    "NVARCHAR": (
        b"\xe7" + struct.pack("<H", 8000) + COLLATION,
        lambda v: struct.pack("<H", 2 * len(v)) + v.encode("utf-16-le"),
        b"\xff\xff",
    ),
}


def table_rowset(table):
    """The columns and rows of a --table-for result, without the DONE that
    ends them, and the number of rows."""
    columns = table["columns"]
    meta = b"\x81" + struct.pack("<H", len(columns))
    for name, kind in columns:
        meta += struct.pack("<IH", 0, 0x0001) + TABLE_TYPES[kind][0] + b_varchar(name)
    rows = b""
    for row in table["rows"]:
        rows += b"\xd1"
        for (_, kind), value in zip(columns, row):
            _, send, null = TABLE_TYPES[kind]
            rows += null if value is None else send(value)
    return meta + rows, len(table["rows"])


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise EOFError
        piece = self.data[self.at : self.at + n]
        self.at += n
        return piece

    def byte(self):
        return self.take(1)[0]

    def ushort(self):
        return struct.unpack("<H", self.take(2))[0]

    def ulong(self):
        return struct.unpack("<I", self.take(4))[0]

    def done(self):
        return self.at >= len(self.data)


def plp(r):
    total = struct.unpack("<Q", r.take(8))[0]
    if total == 0xFFFFFFFFFFFFFFFF:
        return None
    out = b""
    while True:
        n = r.ulong()
        if n == 0:
            return out
        out += r.take(n)


def rpc_param(r):
    name = r.take(2 * r.byte()).decode("utf-16-le")
    status = r.byte()
    kind = r.byte()
    param = {"name": name, "type": TYPE_NAMES.get(kind, "0x%02X" % kind), "output": bool(status & 1)}
    if kind in FIXED_SIZES:
        raw = r.take(FIXED_SIZES[kind])
    elif kind in (0x26, 0x68, 0x6D, 0x6E, 0x6F, 0x24):
        param["size"] = r.byte()
        raw = r.take(r.byte())
    elif kind in (0x6A, 0x6C):
        param["size"], param["precision"], param["scale"] = r.byte(), r.byte(), r.byte()
        raw = r.take(r.byte())
    elif kind == 0x28:
        raw = r.take(r.byte())
    elif kind in (0x29, 0x2A, 0x2B):
        param["scale"] = r.byte()
        raw = r.take(r.byte())
    elif kind in (0xA7, 0xAF, 0xE7, 0xEF, 0xA5, 0xAD):
        size = r.ushort()
        param["size"] = size
        if kind in (0xA7, 0xAF, 0xE7, 0xEF):
            r.take(5)
        if size == 0xFFFF:
            raw = plp(r)
        else:
            n = r.ushort()
            raw = None if n == 0xFFFF else r.take(n)
        if raw is not None and kind in (0xE7, 0xEF):
            param["value"] = raw.decode("utf-16-le")
        elif raw is not None and kind in (0xA7, 0xAF):
            param["value"] = raw.decode("cp936", "replace")
        elif raw is not None:
            param["value"] = raw.hex()
        if raw is None:
            param["value"] = None
        return param
    elif kind in (0x22, 0x23, 0x63):
        param["size"] = r.ulong()
        if kind != 0x22:
            r.take(5)
        n = r.ulong()
        raw = None if n == 0xFFFFFFFF else r.take(n)
        if raw is not None:
            param["value"] = raw.decode("utf-16-le" if kind == 0x63 else "cp936", "replace")
        return param
    else:
        raise ValueError("type 0x%02X" % kind)
    param["value"] = raw.hex() if raw else None
    if raw and kind == 0x2A:  # DATETIME2: time in 10^-scale seconds, then days since 0001-01-01
        ticks = int.from_bytes(raw[:-3], "little")
        day = datetime.date(1, 1, 1) + datetime.timedelta(days=int.from_bytes(raw[-3:], "little"))
        seconds, fraction = divmod(ticks, 10 ** param["scale"])
        param["value"] = "%s %02d:%02d:%02d.%0*d" % (day.isoformat(), seconds // 3600,
                                                     seconds // 60 % 60, seconds % 60,
                                                     param["scale"], fraction)
    if raw and kind in (0x26, 0x30, 0x34, 0x38, 0x7F):
        param["value"] = int.from_bytes(raw, "little", signed=kind != 0x30)
    return param


def rpc_request(payload):
    r = Reader(payload)
    r.take(r.ulong() - 4)  # ALL_HEADERS
    length = r.ushort()
    if length == 0xFFFF:
        ident = r.ushort()
        name = PROCEDURES.get(ident, str(ident))
    else:
        name = r.take(2 * length).decode("utf-16-le")
    r.ushort()  # option flags
    params = []
    while not r.done():
        if r.data[r.at] in (0x80, 0xFF):  # batch separators
            r.take(1)
            continue
        params.append(rpc_param(r))
    return {"rpc": name, "params": params}


def rpc_answer(request, rowset=b"", rows=0):
    """The result rowset of rows rows (none by default); sp_prepexec and
    sp_prepare return the handle they made."""
    out = rowset
    for n, param in enumerate(request["params"]):
        if param["output"]:
            body = struct.pack("<H", n) + b_varchar(param["name"]) + b"\x01"
            body += struct.pack("<IH", 0, 0) + b"\x26\x04\x04" + struct.pack("<i", 1)
            out += b"\xac" + body
    # DONE_MORE on DONEINPROC: the DONEPROC follows (without it the client
    # takes the DONEPROC as the answer to its next request).
    status = 0x0011 if rows else 0x0001
    return packets(out + done(0xFF, status, rows) + done(0xFE, 0x0000))


# A transaction manager request's types, as the listener names them.
TRANSACTION_REQUESTS = {5: "BEGIN TRANSACTION", 7: "COMMIT", 8: "ROLLBACK"}


def transaction_request(payload):
    """What a transaction manager request asks: "BEGIN TRANSACTION", "COMMIT"
    or "ROLLBACK", with " AND BEGIN" when the client begins the next at once."""
    r = Reader(payload)
    r.take(r.ulong() - 4)  # ALL_HEADERS
    kind = r.ushort()
    text = TRANSACTION_REQUESTS.get(kind, "request %d" % kind)
    if kind in (7, 8):
        r.take(r.byte() * 2)  # the transaction's name
        if r.byte() & 0x01:
            text += " AND BEGIN"
    return text


def transaction_answer(text):
    """The server's word on the session's transaction: its new descriptor
    (ENVCHANGE 8), the old one ended (9 commit, 10 rollback), then DONE."""
    descriptor = b"\x08" + struct.pack("<Q", 1)
    out = b""
    if text.startswith(("COMMIT", "ROLLBACK")):
        out += envchange(9 if text.startswith("COMMIT") else 10, b"\x00", descriptor)
    if text.startswith("BEGIN") or text.endswith("AND BEGIN"):
        out += envchange(8, descriptor, b"\x00")
    return packets(out + done())


def batch_text(payload):
    r = Reader(payload)
    r.take(r.ulong() - 4)
    return payload[r.at :].decode("utf-16-le")


SET_LOCK_TIMEOUT = re.compile(r"\s*SET\s+LOCK_TIMEOUT\s+(-?\d+)\s*;?\s*$", re.IGNORECASE)


def request_text(request):
    """The texts a call carries, joined: what a drop rule looks for."""
    return " ".join(p["value"] for p in request["params"] if isinstance(p.get("value"), str))


def table_for(tables, text):
    """The --table-for result whose text text holds, or None."""
    for holding, table in tables:
        if holding in text:
            return table
    return None


def send_answer(conn, drops, text, answer, rowset):
    """Sends answer to the request text, or part of it as a drop rule asks."""
    if drops.take(drops.midway, text):
        conn.sendall(answer[: len(answer) // 2])
        drops.hang_up(conn, text)
    if drops.take(drops.before_done, text):
        conn.sendall(packets(rowset, whole=False))
        drops.hang_up(conn, text)
    if drops.take(drops.before_last_done, text):
        # DONE_MORE: this row set is whole, another result follows.
        conn.sendall(packets(rowset + done(status=0x0001), whole=False))
        drops.hang_up(conn, text)
    conn.sendall(answer)


def serve_requests(conn, keep_lock_timeout=True, drops=NO_DROPS, rows_for=(), tables=()):
    lock_timeout = -1
    while True:
        kind, payload = read_message(conn)
        text = None
        if kind == 0x01:
            text = batch_text(payload)
            print(json.dumps({"batch": text}, ensure_ascii=False), flush=True)
            if drops.take(drops.before, text):
                drops.hang_up(conn, text)
            asked = SET_LOCK_TIMEOUT.match(text)
            if asked and keep_lock_timeout:
                lock_timeout = int(asked.group(1))
            rowset = b""
            table = table_for(tables, text)
            if table is not None:
                rowset, count = table_rowset(table)
                answer = packets(rowset + done(status=0x0010, count=count))
            elif text.strip().lower() == "select 'test'":
                answer = text_rows("test")
            elif text.strip().lower() == "select 'rows'":
                rowset = text_rowset("row " * 25, 2000)
                answer = text_rows("row " * 25, 2000)
            elif re.fullmatch(r"\s*select\s+@@lock_timeout\s*", text, re.IGNORECASE):
                answer = one_int_row(lock_timeout)
            else:
                answer = packets(done())
            send_answer(conn, drops, text, answer, rowset)
        elif kind == 0x03:
            request = rpc_request(payload)
            print(json.dumps(request, ensure_ascii=False), flush=True)
            text = request_text(request)
            if drops.take(drops.before, text):
                drops.hang_up(conn, text)
            rowset, count = b"", 0
            table = table_for(tables, text)
            if table is not None:
                rowset, count = table_rowset(table)
            elif any(t in text for t in rows_for):
                rowset, count = text_rowset("row " * 25, 2000), 2000
            answer = rpc_answer(request, rowset, count)
            send_answer(conn, drops, text, answer, rowset)
        elif kind == 0x0E:
            text = transaction_request(payload)
            print(json.dumps({"transaction": text}, ensure_ascii=False), flush=True)
            if drops.take(drops.before, text):
                drops.hang_up(conn, text)
            conn.sendall(transaction_answer(text))
        elif kind == 0x06:  # attention: the client cancels
            conn.sendall(packets(done(status=0x0020)))
        else:
            return
        if text is not None and drops.take(drops.after, text):
            drops.hang_up(conn, text)


def serve(conn, answer=False, keep_lock_timeout=True, drops=NO_DROPS, rows_for=(), tables=()):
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
            if answer:
                conn.sendall(login_answer(report["database"]))
                serve_requests(conn, keep_lock_timeout, drops, rows_for, tables)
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
    parser.add_argument("--serve", action="store_true")
    parser.add_argument("--lock-timeout-ignored", action="store_true")
    parser.add_argument("--drop", action="append", default=[])
    parser.add_argument("--drop-after", action="append", default=[])
    parser.add_argument("--drop-midway", action="append", default=[])
    parser.add_argument("--reset", action="store_true")
    parser.add_argument("--down-on-drop", action="store_true")
    parser.add_argument("--rows-for", action="append", default=[])
    parser.add_argument("--table-for", action="append", nargs=2, default=[])
    parser.add_argument("--drop-before-done", action="append", default=[])
    parser.add_argument("--drop-before-last-done", action="append", default=[])
    args = parser.parse_args()
    drops = Drops(args.drop, args.drop_after, args.reset, args.drop_midway, args.drop_before_done,
                  args.drop_before_last_done)
    tables = [(text, json.loads(table)) for text, table in args.table_for]
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if args.down_on_drop:
        # Its connections, closed but lingering, must not keep it from
        # listening on the port again (they take this setting from it).
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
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
    listening = [sock]
    if args.down_on_drop:
        # Down before the client sees the link go: its new connection is
        # refused, never taken into the backlog.
        drops.going_down = lambda: listening[0].close()
    print(port, flush=True)
    while True:
        try:
            conn, _ = sock.accept()
        except socket.timeout:
            return
        conn.settimeout(QUIET_SECONDS)
        dropped = False
        try:
            serve(conn, args.serve, not args.lock_timeout_ignored, drops, args.rows_for, tables)
        except Dropped:
            dropped = True
        except (EOFError, OSError, struct.error, ValueError, UnicodeDecodeError):
            pass
        finally:
            conn.close()
        if dropped and args.down_on_drop:
            # Down: nothing listens on the port until told to come back.
            for line in sys.stdin:
                if line.strip() == "up":
                    break
            else:
                return
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            # Back on the port it left, where its closed connections linger.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.bind(("127.0.0.1", port))
            sock.listen(8)
            sock.settimeout(QUIET_SECONDS)
            listening[0] = sock
            print(json.dumps({"listening": port}), flush=True)


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    main()
