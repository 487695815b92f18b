#!/usr/bin/env python3
"""A local stand-in for the streaming service, for tests and local runs.

Listens on 127.0.0.1, records every request line it gets ("GET /trace?..." and so on) to a file,
one per line, and answers the paths in ROUTES. Further service paths are added to that table.
"""

import argparse
import http.server
import os
import sys
import threading


def trace(handler):
    """The statistics report: accepted, the answer is not read."""
    handler.answer(200, b"OK\n")


# (method, path) -> handler; the path is matched without its query.
ROUTES = {
    ("GET", "/trace"): trace,
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_lock = threading.Lock()
    record_path = None

    def answer(self, status, body, content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def record(self):
        with Handler.record_lock, open(Handler.record_path, "a", encoding="utf-8") as out:
            out.write(f"{self.command} {self.path}\n")
            out.flush()

    def dispatch(self):
        self.record()
        route = ROUTES.get((self.command, self.path.split("?", 1)[0]))
        if route is None:
            self.answer(404, b"not here\n")
            return
        route(self)

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.body = self.rfile.read(length) if length > 0 else b""
        self.dispatch()

    def log_message(self, format, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=0, help="0 lets the kernel choose")
    parser.add_argument("--record", required=True, help="file the request lines are appended to")
    parser.add_argument("--port-file", help="written with the port once the server listens")
    options = parser.parse_args()

    Handler.record_path = options.record
    open(options.record, "a", encoding="utf-8").close()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    port = server.server_address[1]
    if options.port_file:
        temporary = options.port_file + ".part"
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(f"{port}\n")
        os.replace(temporary, options.port_file)
    print(f"service stand-in on http://127.0.0.1:{port}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
