#!/usr/bin/env python3
"""A loopback HTTP server for the WinHTTP launcher test: it answers every request with the request's
own bytes as a GraphQL error message, so the test under Wine can check what went on the wire.

Usage: loopback_server.py PORT_FILE   (writes the port it listens on, then serves until killed)
"""
import json
import socket
import sys
import threading
import time


def read_request(conn):
    data = b""
    deadline = time.monotonic() + 10
    while b"\r\n\r\n" not in data and time.monotonic() < deadline:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length and time.monotonic() < deadline:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def answer(status, reason, body, extra=b""):
    return (b"HTTP/1.1 %d %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\n%s\r\n"
            % (status, reason, len(body), extra)) + body


def serve(conn):
    with conn:
        conn.settimeout(10)
        for _ in range(20):
            try:
                request = read_request(conn)
            except OSError:
                return
            if not request:
                return
            path = request.split(b" ", 2)[1]
            if path.startswith(b"/hop/"):
                hop = int(path[5:])
                if hop < 11:
                    conn.sendall(answer(307, b"Temporary Redirect", b"",
                                        b"Location: /hop/%d\r\n" % (hop + 1)))
                    continue
                path = b"/graphql"
            if path == b"/silent":
                time.sleep(3)
                return
            if path == b"/html":
                conn.sendall(answer(502, b"Bad Gateway", b"<html>bad gateway</html>"))
                continue
            if path == b"/bighead":
                filler = b"".join(b"X-Filler-%d: %s\r\n" % (i, b"f" * 1000) for i in range(80))
                conn.sendall(answer(200, b"OK", b"{}", filler))
                continue
            if path == b"/big":
                conn.sendall(answer(200, b"OK", b" " * (10485760 + 1)))
                continue
            message = request.decode("utf-8", "replace")
            body = json.dumps({"errors": [{"message": message}]}).encode()
            conn.sendall(answer(200, b"OK", body))


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    with open(sys.argv[1], "w") as port_file:
        port_file.write(str(listener.getsockname()[1]))
    # Bounded: the test ends within a minute, and so does the server.
    listener.settimeout(60)
    while True:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            return
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
