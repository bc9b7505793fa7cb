#!/usr/bin/env python3
"""A hostile update server for the update tests, serving only on 127.0.0.1.

    update_server.py <root folder>

Prints the port it listens on as the first line of its output and serves until its standard
input closes (the test process ended, however it ended).

A request path is /<mode>/<file>; <file> is read from the root folder (runs of "/" count as
one). A mode starting with "pkg-" applies only to files ending in ".zip"; other files are then
served plainly.

    ok        the file
    404, 500  that status, with a body that looks like a version ("9.9.9")
    huge      100 MB of "1" without a length (the connection close ends it)
    hugelen   100 MB of "1" with its Content-Length
    drip      the file's length announced, then one byte per second
    trunc     a Content-Length 1000 bytes longer than the file, then the file and a close
    stall     accepts the request and never answers
    loop      a redirect to itself
    redirN    a redirect to /redir<N-1>/<file>; /redir0/ is "ok"
    toftp     a redirect to ftp://127.0.0.1/<file>
    tofile    a redirect to file:///etc/hostname

GET /__requests answers the requests seen so far as JSON (path, user agent, Accept,
Cache-Control, Pragma) and forgets them. A proxy request (absolute address in the request
line) is served like its path and recorded with the full address.
"""
import http.server
import json
import os
import re
import sys
import threading
import time

ROOT = os.path.realpath(sys.argv[1])
HUGE = 100 * 1000 * 1000
PIECE = 1 << 20
seen = []
seen_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, length=None):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        path = self.path
        if path == "/__requests":
            with seen_lock:
                body = json.dumps(seen).encode()
                seen.clear()
            return self.send_body(200, body)
        with seen_lock:
            seen.append({"path": path, "agent": self.headers.get("User-Agent", ""),
                         "accept": self.headers.get("Accept", ""),
                         "cache": self.headers.get("Cache-Control", ""),
                         "pragma": self.headers.get("Pragma", "")})
        path = re.sub(r"^[a-z]+://[^/]*", "", path)
        parts = [p for p in path.split("/") if p]
        if not parts:
            return self.send_body(404, b"")
        mode, name = parts[0], "/".join(parts[1:])
        if mode.startswith("pkg-"):
            mode = mode[4:] if name.endswith(".zip") else "ok"
        try:
            self.serve(mode, name)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def read_file(self, name):
        full = os.path.realpath(os.path.join(ROOT, name))
        if not full.startswith(ROOT + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def serve(self, mode, name):
        m = re.fullmatch(r"redir(\d+)", mode)
        if m:
            hops = int(m.group(1))
            if hops > 0:
                return self.redirect("/redir%d/%s" % (hops - 1, name))
            mode = "ok"
        if mode in ("404", "500"):
            return self.send_body(int(mode), b"9.9.9")
        if mode == "loop":
            return self.redirect(self.path)
        if mode == "toftp":
            return self.redirect("ftp://127.0.0.1/" + name)
        if mode == "tofile":
            return self.redirect("file:///etc/hostname")
        if mode == "stall":
            time.sleep(3600)
            return
        if mode in ("huge", "hugelen"):
            self.send_response(200)
            if mode == "hugelen":
                self.send_header("Content-Length", str(HUGE))
            self.end_headers()
            piece = b"1" * PIECE
            for _ in range(HUGE // PIECE):
                self.wfile.write(piece)
            return
        body = self.read_file(name)
        if body is None:
            return self.send_body(404, b"")
        if mode == "ok":
            return self.send_body(200, body)
        if mode == "trunc":
            return self.send_body(200, body, len(body) + 1000)
        if mode == "drip":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                time.sleep(1)
            return
        self.send_body(400, b"")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # returns when the test process closes its end
    os._exit(0)


if __name__ == "__main__":
    main()
