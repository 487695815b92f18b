#!/usr/bin/env python3
"""A local stand-in for the streaming service, for tests and local runs.

Listens on 127.0.0.1, records every request line it gets ("GET /trace?..." and so on) to a file,
one per line, and answers the paths in ROUTES. Further service paths are added to that table.

The sign-in web service (SOAP over POST) answers from a scenario file, read again at every request
so a test can change it between calls: a JSON object with
  "behaviour": how this port answers (see SOAP_BEHAVIOURS), "accept" by default;
  "accounts":  {user: {"password": ..., "channels": [channel objects] or an answer text}};
  "location":  where the "redirect" behaviour points;
  "name":      put into the answers, so a test can tell two stand-ins' answers apart.
Every POST is also written whole (request line, headers, body) to its own file in --posts.
"""

import argparse
import http.server
import json
import os
import re
import socket
import sys
import threading
import time
import urllib.parse
from xml.sax.saxutils import escape, quoteattr, unescape

SOAP_PATH = "/axis2/services/authservice.authserviceHttpSoap11Endpoint"
ENTITIES = {"&quot;": '"', "&apos;": "'"}


def trace(handler):
    """The statistics report: accepted, the answer is not read."""
    handler.answer(200, b"OK\n")


def soap_answer(operation, result_text, name="standin"):
    return ("<?xml version='1.0' encoding='utf-8'?>"
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<soapenv:Body><ns:%sResponse xmlns:ns=\"urn:standin:%s\"><return>%s</return>"
            "</ns:%sResponse></soapenv:Body></soapenv:Envelope>" % (operation, name, result_text, operation))


SOAP_FAULT = ("<?xml version='1.0' encoding='utf-8'?>"
              "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
              "<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>stand-in fault</faultstring>"
              "</soapenv:Fault></soapenv:Body></soapenv:Envelope>")


def parameter(body, name):
    match = re.search(r"<%s[^>]*>(.*?)</%s>" % (name, name), body, re.S)
    return unescape(match.group(1), ENTITIES) if match else None


def channel_list_text(channels):
    """The result text of listChannels: the channel elements, escaped once into the answer."""
    if isinstance(channels, str):
        return channels
    tags = ['<channels totalNumberOfChannels="%d">' % len(channels)]
    for channel in channels:
        attributes = " ".join("%s=%s" % (k, quoteattr(str(v))) for k, v in channel.items())
        tags.append("<channel %s/>" % attributes)
    tags.append("</channels>")
    return escape("".join(tags))


def soap_result(scenario, behaviour, operation, body):
    accounts = scenario.get("accounts", {})
    user = parameter(body, "username")
    account = accounts.get(user)
    accepted = behaviour == "accept" and account is not None and account.get("password") == parameter(body, "password")
    if operation == "authenticateUser":
        return "true" if accepted else "false"
    if operation == "listChannels":
        return channel_list_text(account.get("channels", [])) if accepted else ""
    return "true"


def soap(handler):
    scenario = handler.scenario()
    behaviour = scenario.get("behaviour", "accept")
    body = handler.body.decode("utf-8", "replace")
    match = re.search(r"<(?:\w+:)?(authenticateUser|listChannels|updateChannelConfig)\b", body)
    operation = match.group(1) if match else "unknown"
    if behaviour == "refuse":
        handler.drop()
        return
    if behaviour == "silent":
        handler.wait_for_close()
        return
    if behaviour == "status500":
        handler.answer(500, soap_answer(operation, "true").encode(), "text/xml")
        return
    if behaviour == "fault":
        handler.answer(500, SOAP_FAULT.encode(), "text/xml")
        return
    if behaviour == "garbage":
        handler.answer(200, b"\x00\x01 this is not <xml <<<", "text/xml")
        return
    if behaviour == "highbytes":
        text = soap_answer(operation, "true").encode() + b"<!-- \xe9\xff\xfe -->"
        handler.answer(200, text, "text/xml")
        return
    if behaviour == "truncated":
        text = soap_answer(operation, soap_result(scenario, "accept", operation, body)).encode()
        handler.answer(200, text[: len(text) // 2], "text/xml")
        return
    if behaviour == "empty":
        handler.answer(200, b"", "text/xml")
        return
    if behaviour == "redirectloop":
        handler.send_response(302)
        handler.send_header("Location", handler.path)
        handler.send_header("Content-Length", "0")
        handler.end_headers()
        return
    if behaviour == "redirect":
        handler.send_response(302)
        handler.send_header("Location", scenario.get("location", "http://127.0.0.1:9/"))
        handler.send_header("Content-Length", "0")
        handler.end_headers()
        return
    if behaviour == "huge":
        handler.answer(200, soap_answer(operation, "true").encode() + b" " * (2 << 20), "text/xml")
        return
    if behaviour == "endless":
        handler.send_response(200)
        handler.send_header("Content-Type", "text/xml")
        handler.end_headers()
        handler.close_connection = True
        try:
            while True:
                handler.wfile.write(b"<return>" * 1024)
        except OSError:
            pass
        return
    if behaviour == "reset":
        text = soap_answer(operation, "true").encode()
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(text)))
        handler.end_headers()
        handler.wfile.write(text[: len(text) // 2])
        handler.wfile.flush()
        handler.drop()
        return
    text = soap_answer(operation, soap_result(scenario, behaviour, operation, body), scenario.get("name", "standin"))
    handler.answer(200, text.encode(), "text/xml")


PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")


def page(handler):
    """The test pages of the web views: /pages/<name>.html from the pages folder beside this script."""
    name = handler.path.split("?", 1)[0][len("/pages/"):]
    path = os.path.join(PAGES, os.path.basename(name))
    if not name or not os.path.isfile(path):
        handler.answer(404, b"no such page\n")
        return
    with open(path, "rb") as source:
        handler.answer(200, source.read(), "text/html; charset=utf-8")


def serve_page(handler, name):
    with open(os.path.join(PAGES, name), "rb") as source:
        handler.answer(200, source.read(), "text/html; charset=utf-8")


def redirect(handler):
    """/redirect?to=<url>: a 302 to that URL."""
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query)
    handler.send_response(302)
    handler.send_header("Location", query.get("to", ["/"])[0])
    handler.send_header("Content-Length", "0")
    handler.end_headers()


def file_bytes(size):
    """The body of every served file of that size: bytes counting 0 to 250 over and over."""
    pattern = bytes(range(251))
    return (pattern * (size // 251 + 1))[:size]


def served_file(handler):
    """/files/<name>?size=N&mode=M: a file of N pattern bytes (file_bytes), served as serve_body says."""
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query)
    serve_body(handler, file_bytes(int(query.get("size", ["0"])[0])), query.get("mode", ["length"])[0])


def update_file(handler):
    """/vry/<name>?mode=M: the file of that name in the "vry" folder beside the scenario file (a
    test writes the update description, release notes and packages there), served as serve_body
    says; 404 when there is none."""
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(handler.path).query)
    name = os.path.basename(handler.path.split("?", 1)[0])
    folder = os.path.join(os.path.dirname(Handler.scenario_path or "."), "vry")
    path = os.path.join(folder, name)
    if not name or not os.path.isfile(path):
        handler.answer(404, b"no such file\n")
        return
    with open(path, "rb") as source:
        body = source.read()
    # The release notes are a page the update box shows; the rest are files to download.
    kind = "text/html; charset=utf-8" if name.endswith(".html") else "application/octet-stream"
    serve_body(handler, body, query.get("mode", ["length"])[0], kind)


def serve_body(handler, body, mode, content_type="application/octet-stream"):
    """Serves body as mode says: "length" (default) with its Content-Length, "chunked" without
    one, "short" announcing twice the size and closing after the body, "reset" dropping the
    connection after half of it, "404" as an error page, "hold" sending half and then nothing until
    the client gives up."""
    size = len(body)
    if mode == "404":
        handler.answer(404, b"no such file here\n" * 8)
        return
    handler.send_response(200)
    handler.send_header("Content-Type", content_type)
    if mode == "chunked":
        handler.send_header("Transfer-Encoding", "chunked")
        handler.end_headers()
        for start in range(0, size, 65536):
            chunk = body[start:start + 65536]
            handler.wfile.write(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
        handler.wfile.write(b"0\r\n\r\n")
        return
    handler.send_header("Content-Length", str(2 * size if mode == "short" else size))
    handler.end_headers()
    if mode == "reset":
        handler.wfile.write(body[: size // 2])
        handler.wfile.flush()
        handler.drop()
        return
    if mode == "hold":
        handler.wfile.write(body[: size // 2])
        handler.wfile.flush()
        handler.wait_for_close()
        return
    handler.wfile.write(body)
    if mode == "short":
        handler.wfile.flush()
        handler.drop()


def redirect_with_body(handler):
    """/redirect-body?to=<url>: a 302 to that URL that carries a body of its own
    (/redirect-body.sig: to that URL's signature)."""
    parts = urllib.parse.urlsplit(handler.path)
    query = urllib.parse.parse_qs(parts.query)
    body = b"this body is not the file\n" * 64
    handler.send_response(302)
    handler.send_header("Location", query.get("to", ["/"])[0] + signature_suffix(parts.path))
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


def redirect_chain(handler):
    """/hops/<n>?to=<url>: n redirects in a row before the one to that URL."""
    parts = urllib.parse.urlsplit(handler.path)
    suffix = signature_suffix(parts.path)
    hops = int(os.path.basename(parts.path)[: len(os.path.basename(parts.path)) - len(suffix)] or "0")
    query = urllib.parse.parse_qs(parts.query)
    target = query.get("to", ["/"])[0]
    if hops > 1:
        handler.redirect_to("/hops/%d%s?%s" % (hops - 1, suffix, urllib.parse.urlencode({"to": target})))
    else:
        handler.redirect_to(target + suffix)


def signature_suffix(path):
    """".sig" when a redirect's own path ends so: the signature beside a redirected package is
    fetched through the same redirects, which then lead to the target's signature."""
    return ".sig" if path.endswith(".sig") else ""


PREFERENCES_PAGE = b"""<!DOCTYPE html>
<html><head><title>channel preferences</title></head>
<body style="margin:0;background:#223">
<a id="web" href="/landing" style="display:block;width:160px;height:40px;background:#08f">web link</a>
<a id="file" href="file:///etc/hostname" onclick="window.fileClicks = (window.fileClicks || 0) + 1"
   style="display:block;width:160px;height:40px;background:#f80">file link</a>
</body></html>
"""


def preferences(handler):
    """The channel preferences page: a web link and a file: link, whose clicks the page counts in
    window.fileClicks. The scenario's "preferences" set to "drop" ends the connection without an
    answer, so the load fails."""
    if handler.scenario().get("preferences") == "drop":
        handler.drop()
        return
    handler.answer(200, PREFERENCES_PAGE, "text/html; charset=utf-8")


def recording_service(handler):
    """/recordingService?channel=&username=&password=&action=add|remove[&title=]: keeps or deletes
    the service's copy of a broadcast (the request is recorded like every other). The scenario's
    "recording_behaviour" set to "silent" answers nothing until the client gives up, "refuse" drops
    the connection; otherwise "recording_status" (200) after "recording_delay" seconds (0)."""
    scenario = handler.scenario()
    behaviour = scenario.get("recording_behaviour")
    if behaviour == "silent":
        handler.wait_for_close()
        return
    if behaviour == "refuse":
        handler.drop()
        return
    time.sleep(float(scenario.get("recording_delay", 0)))
    status = int(scenario.get("recording_status", 200))
    handler.answer(status, b"OK\n" if status < 300 else b"recording service error\n")


# (method, path) -> handler; the path is matched without its query. Paths ending in "/" match
# every path below them.
ROUTES = {
    ("GET", "/trace"): trace,
    ("POST", SOAP_PATH): soap,
    ("GET", "/pages/"): page,
    ("GET", "/redirect"): redirect,
    ("GET", "/files/"): served_file,
    ("GET", "/loop"): lambda handler: handler.redirect_to("/loop"),
    ("GET", "/vry/"): update_file,
    ("GET", "/redirect-body"): redirect_with_body,
    ("GET", "/redirect-body.sig"): redirect_with_body,
    ("GET", "/hops/"): redirect_chain,
    ("GET", "/modules/preferences"): preferences,
    ("GET", "/recordingService"): recording_service,
    # The main window's pages; the query (channel, user, password) is recorded with the request.
    ("GET", "/ostrivane/modules/promo"): lambda handler: serve_page(handler, "promo.html"),
    ("GET", "/ostrivane/modules/flexui"): lambda handler: serve_page(handler, "flexui.html"),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    record_lock = threading.Lock()
    record_path = None
    posts_folder = None
    scenario_path = None
    post_count = 0

    def answer(self, status, body, content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect_to(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def drop(self):
        """Ends the connection without (the rest of) an answer."""
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def wait_for_close(self):
        """Answers nothing until the client gives up (or 60 s pass)."""
        self.close_connection = True
        self.connection.settimeout(0.2)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                if not self.connection.recv(4096):
                    return
            except socket.timeout:
                continue
            except OSError:
                return

    def scenario(self):
        if not Handler.scenario_path or not os.path.exists(Handler.scenario_path):
            return {}
        with open(Handler.scenario_path, encoding="utf-8") as source:
            return json.load(source)

    def record(self):
        with Handler.record_lock, open(Handler.record_path, "a", encoding="utf-8") as out:
            out.write(f"{self.command} {self.path}\n")
            out.flush()

    def record_post(self):
        if not Handler.posts_folder:
            return
        with Handler.record_lock:
            Handler.post_count += 1
            name = os.path.join(Handler.posts_folder, "post-%06d.txt" % Handler.post_count)
            head = f"{self.command} {self.path}\n" + "".join(f"{k}: {v}\n" for k, v in self.headers.items()) + "\n"
            with open(name + ".part", "wb") as out:
                out.write(head.encode("latin-1", "replace") + self.body)
            os.replace(name + ".part", name)

    def dispatch(self):
        self.record()
        path = self.path.split("?", 1)[0]
        route = ROUTES.get((self.command, path))
        if route is None and "/" in path[1:]:
            route = ROUTES.get((self.command, path[: path.rindex("/") + 1]))
        if route is None:
            self.answer(404, b"not here\n")
            return
        route(self)

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.body = self.rfile.read(length) if length > 0 else b""
        self.record_post()
        self.dispatch()

    def log_message(self, format, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=0, help="0 lets the kernel choose")
    parser.add_argument("--record", required=True, help="file the request lines are appended to")
    parser.add_argument("--port-file", help="written with the port once the server listens")
    parser.add_argument("--scenario", help="JSON file of the sign-in service's accounts and behaviour")
    parser.add_argument("--posts", help="folder every POST is written to, one file each")
    options = parser.parse_args()

    Handler.record_path = options.record
    Handler.scenario_path = options.scenario
    Handler.posts_folder = options.posts
    if options.posts:
        os.makedirs(options.posts, exist_ok=True)
    open(options.record, "a", encoding="utf-8").close()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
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
