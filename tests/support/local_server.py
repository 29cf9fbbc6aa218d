#!/usr/bin/env python3
"""A small threaded HTTP server for end-to-end tests, bound to 127.0.0.1 only.

Usage: local_server.py ROOT [--port N] [--log FILE] [--exit-on-stdin-eof] [--verbose]

Serves the files below ROOT. The first line written to standard output is the port the
server listens on (port 0, the default, lets the system choose). Features:
  * GET and HEAD, Content-Length and Content-Type on every answer;
  * single byte ranges ("Range: bytes=a-b", "bytes=a-", "bytes=-n") answered with 206 and
    Content-Range; an unsatisfiable range gets 416;
  * throttling: "/slow/<bytes-per-second>/<path>" serves <path> at about that rate in small
    chunks; so does the query parameter "?rate=<bytes-per-second>";
  * a server that cannot resume: "/norange/<path>" (also after a "/slow/<rate>" prefix) serves
    <path> whole with 200 to every request, Range or not, and offers no "Accept-Ranges";
  * 404 for anything missing, for folders and for paths that leave ROOT;
  * "/status/<code>/<anything>" answers with that HTTP status (403, 410, 500 ...);
  * "/cookie/<name>=<value>/<path>" serves <path> only to a request that sends that cookie,
    and answers 403 to any other;
  * failures on purpose: "/truncate/<bytes>/<path>"
    announces <path>'s whole length but sends at most <bytes> and hangs up; "/stall/<path>" sends the
    headers of <path> and then nothing until the client gives up;
  * a moved address: "/redirect/<path>" answers 302 with "Location: /<path>";
  * a request log (--log FILE): one line "METHOD PATH RANGE" per request, flushed at once;
  * clean shutdown on SIGTERM or SIGINT, and on end of standard input with
    --exit-on-stdin-eof (so the server never outlives a test process that died).
"""
import argparse
import mimetypes
import os
import posixpath
import re
import signal
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CHUNK = 64 * 1024
SLOW_PREFIX = re.compile(r"^/slow/(\d+)(/.*)$")
NORANGE_PREFIX = "/norange/"
STATUS_PREFIX = re.compile(r"^/status/(\d{3})(/.*)?$")
COOKIE_PREFIX = re.compile(r"^/cookie/([^/=]+)=([^/]*)(/.*)$")
TRUNCATE_PREFIX = re.compile(r"^/truncate/(\d+)(/.*)$")
STALL_PREFIX = re.compile(r"^/stall(/.*)$")
REDIRECT_PREFIX = re.compile(r"^/redirect(/.*)$")
RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")

mimetypes.add_type("image/webp", ".webp")
mimetypes.add_type("video/mp4", ".mp4")


class Handler(BaseHTTPRequestHandler):
    server_version = "VanteloTestServer/1.0"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # noqa: N802 - name given by the base class
        if self.server.verbose:
            sys.stderr.write("%s - %s\n" % (self.address_string(), fmt % args))

    def do_HEAD(self):  # noqa: N802
        self.serve(head=True)

    def do_GET(self):  # noqa: N802
        self.serve(head=False)

    def record(self):
        log = self.server.request_log
        if log is None:
            return
        with self.server.log_lock:
            log.write("%s %s %s\n" % (self.command, self.path, self.headers.get("Range", "-")))
            log.flush()

    def resolve(self, url_path):
        """Maps a URL path to a file below the root, or None."""
        path = urllib.parse.unquote(url_path)
        if "\0" in path:
            return None
        norm = posixpath.normpath("/" + path.lstrip("/"))
        parts = [p for p in norm.split("/") if p not in ("", ".", "..")]
        full = os.path.join(self.server.root, *parts)
        real = os.path.realpath(full)
        if real != self.server.root and not real.startswith(self.server.root + os.sep):
            return None
        return real if os.path.isfile(real) else None

    def fail(self, code, head):
        body = ("%d\n" % code).encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(0 if head else len(body)))
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def serve(self, head):
        self.record()
        split = urllib.parse.urlsplit(self.path)
        url_path = split.path
        m = STATUS_PREFIX.match(url_path)
        if m:
            self.fail(int(m.group(1)), head)
            return
        m = REDIRECT_PREFIX.match(url_path)
        if m:
            self.send_response(302)
            self.send_header("Location", m.group(1))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        m = COOKIE_PREFIX.match(url_path)
        if m:
            sent = {}
            for part in self.headers.get("Cookie", "").split(";"):
                key, _, value = part.strip().partition("=")
                sent[key] = value
            if sent.get(m.group(1)) != m.group(2):
                self.fail(403, head)
                return
            url_path = m.group(3)
        rate = 0
        m = SLOW_PREFIX.match(url_path)
        if m:
            rate = int(m.group(1))
            url_path = m.group(2)
        ranges = True
        if url_path.startswith(NORANGE_PREFIX):
            ranges = False
            url_path = url_path[len(NORANGE_PREFIX) - 1:]
        m = STATUS_PREFIX.match(url_path)
        if m:
            self.fail(int(m.group(1)), head)
            return
        cut = None
        m = TRUNCATE_PREFIX.match(url_path)
        if m:
            cut = int(m.group(1))
            url_path = m.group(2)
        stall = False
        m = STALL_PREFIX.match(url_path)
        if m:
            stall = True
            url_path = m.group(1)
        query = urllib.parse.parse_qs(split.query)
        if "rate" in query:
            try:
                rate = int(query["rate"][0])
            except ValueError:
                rate = 0
        path = self.resolve(url_path)
        if path is None:
            self.fail(404, head)
            return
        size = os.path.getsize(path)
        start, end = 0, size - 1
        status = 200
        header = self.headers.get("Range") if ranges else None
        if header:
            r = RANGE.match(header.strip())
            if r and (r.group(1) or r.group(2)):
                if r.group(1):
                    start = int(r.group(1))
                    end = int(r.group(2)) if r.group(2) else size - 1
                else:  # suffix range: the last n bytes
                    start = max(0, size - int(r.group(2)))
                end = min(end, size - 1)
                if start >= size or start > end:
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % size)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                status = 206
        length = end - start + 1 if size else 0
        ctype = mimetypes.guess_type(path)[0] or "application/octet-stream"
        if ctype.startswith("text/"):
            ctype += "; charset=utf-8"
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(length))
        if ranges:
            self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.end_headers()
        if head or length == 0:
            return
        if stall:
            self.wfile.flush()
            self.server.stopping.wait(600)
            return
        if cut is not None and cut < length:
            self.send_body(path, start, cut, rate)
            self.close_connection = True
            return
        self.send_body(path, start, length, rate)

    def send_body(self, path, start, length, rate):
        # Throttled answers go out in pieces of a tenth of the rate, one piece per 0.1 s.
        piece = max(1, rate // 10) if rate > 0 else CHUNK
        began = time.monotonic()
        sent = 0
        try:
            with open(path, "rb") as f:
                f.seek(start)
                while sent < length and not self.server.stopping.is_set():
                    data = f.read(min(piece, length - sent))
                    if not data:
                        break
                    self.wfile.write(data)
                    sent += len(data)
                    if rate > 0:
                        due = began + sent / rate
                        delay = due - time.monotonic()
                        if delay > 0:
                            self.server.stopping.wait(delay)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that hangs up early is normal here (the tool probes and resumes).
        if self.verbose:
            super().handle_error(request, client_address)


def main():
    ap = argparse.ArgumentParser(description="threaded test HTTP server on 127.0.0.1")
    ap.add_argument("root")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--log")
    ap.add_argument("--exit-on-stdin-eof", action="store_true")
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.root = os.path.realpath(args.root)
    server.verbose = args.verbose
    server.stopping = threading.Event()
    server.log_lock = threading.Lock()
    server.request_log = open(args.log, "a", encoding="utf-8") if args.log else None

    def stop(*_):
        if not server.stopping.is_set():
            server.stopping.set()
            threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.exit_on_stdin_eof:
        def watch_stdin():
            # Unbuffered reads: a buffered reader's lock would trouble the interpreter's exit.
            try:
                while os.read(0, 4096):
                    pass
            except OSError:
                pass
            stop()
        threading.Thread(target=watch_stdin, daemon=True).start()

    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
        if server.request_log:
            server.request_log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
