#!/usr/bin/env python3
"""The lookup worker: the downloader tool's Python loaded once, answering many lookups.

Usage: lookup_worker.py lookup-worker <packed tool>

The packed tool is a zip application; its package is imported from the zip once. Then each line
read on standard input is one request, a JSON object:
    {"id": 7, "args": ["--skip-download", ..., "--", "https://..."], "cwd": "/folder"}
runs the tool's own entry with those arguments (as a run of the tool would get them) in that
working folder, or
    {"id": 8, "warm": true}
loads the extractors without asking any page, so that the first real lookup is quick.

Everything goes back on standard output as frames: a header line "<id> <kind> <length>" in ASCII
and then <length> bytes. The kinds are "ready" (once, id 0, after the import: the tool's version),
"out" and "err" (what the request wrote to its standard output and error, as it writes it) and
"end" (the request's exit status in decimal; nothing of that request follows it). A failure of a
request, SystemExit or any exception, is its reply; the worker goes on. It ends at the end of its
standard input.

The tool takes its output handles from sys.stdout and sys.stderr, some of them once at import:
before the import both are routed through objects of ours that send to the request running now,
and to the worker's own standard error between requests. Programs the tool starts inherit the
worker's standard error as their standard output and an empty standard input, so that nothing
but frames reaches the caller and no request line is read by anyone else.
"""
import contextvars
import gc
import io
import json
import os
import sys
import threading
import traceback

PROTOCOL_OUT = None  # descriptor the frames go to
_write_lock = threading.Lock()
_current = None  # id of the request running now, or None


def _write_all(fd, data):
    view = memoryview(data)
    while view:
        written = os.write(fd, view)
        view = view[written:]


def send(request_id, kind, payload=b""):
    header = f"{request_id} {kind} {len(payload)}\n".encode("ascii")
    with _write_lock:
        _write_all(PROTOCOL_OUT, header + payload)


class _RouteBuffer(io.RawIOBase):
    """The byte side of a routed stream (what `.buffer` gives)."""

    def __init__(self, kind):
        super().__init__()
        self._kind = kind

    def writable(self):
        return True

    def write(self, data):
        data = bytes(data)
        if not data:
            return 0
        request_id = _current
        if request_id is None:
            _write_all(2, data)
        else:
            send(request_id, self._kind, data)
        return len(data)


class _Route(io.TextIOBase):
    """A text stream that sends what is written to the request running now."""

    def __init__(self, kind):
        super().__init__()
        self.buffer = _RouteBuffer(kind)

    @property
    def encoding(self):
        return "utf-8"

    @property
    def errors(self):
        return "replace"

    def writable(self):
        return True

    def isatty(self):
        return False

    def write(self, text):
        if not isinstance(text, str):
            raise TypeError(f"write() argument must be str, not {type(text).__name__}")
        self.buffer.write(text.encode("utf-8", "replace"))
        return len(text)

    def flush(self):
        pass


def _exit_status(code, err):
    """The exit status Python gives a SystemExit with this code, writing its text as Python does."""
    if code is None:
        return 0
    if isinstance(code, bool):
        return int(code)
    if isinstance(code, int):
        return code & 0xFF
    err.write(f"{code}\n")
    return 1


def run_request(tool, request_id, args, cwd):
    global _current
    _current = request_id
    status = 0
    try:
        if cwd:
            os.chdir(cwd)
        sys.argv = [tool] + list(args)
        # Context variables the tool sets (where ffmpeg is) stay with this request.
        status = contextvars.copy_context().run(_call_main, args)
    except SystemExit as e:
        status = _exit_status(e.code, sys.stderr)
    except BaseException:  # noqa: B902 - every failure of a request is its reply
        traceback.print_exc(file=sys.stderr)
        status = 1
    finally:
        _current = None
    gc.collect()
    send(request_id, "end", str(status).encode("ascii"))


def _call_main(args):
    import yt_dlp

    yt_dlp.main(list(args))
    return 0


WARM_PAGE = """<html><head><title>warm</title>
<meta property="og:title" content="warm">
<meta property="og:video" content="{video}">
</head><body></body></html>
"""


def warm(request_id):
    """Runs the tool once on a page of its own, a local file, so that the extractors, the network
    layer and the generic extractor's parsing are loaded before the first real lookup."""
    import tempfile

    with tempfile.TemporaryDirectory(prefix="vantelo-warm-") as folder:
        page = os.path.join(folder, "warm.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(WARM_PAGE.format(video="file://" + os.path.join(folder, "warm.mp4")))
        args = ["--ignore-config", "--enable-file-urls", "--simulate", "--quiet", "--no-warnings",
                "--print", "filename", "--", "file://" + page]
        run_request(sys.argv[0], request_id, args, folder)
    os.chdir(tempfile.gettempdir())


def serve(tool):
    global PROTOCOL_OUT
    # The frames go out on a descriptor of their own; what is left of standard output goes to
    # standard error, and standard input is emptied for the programs the tool starts.
    PROTOCOL_OUT = os.dup(1)
    requests_in = os.fdopen(os.dup(0), "rb", buffering=0)
    os.dup2(2, 1)
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    os.close(null)
    sys.stdin = io.TextIOWrapper(open(os.devnull, "rb"))
    sys.stdout = _Route("out")
    sys.stderr = _Route("err")

    sys.path.insert(0, tool)
    try:
        import yt_dlp
        from yt_dlp.version import __version__
    except BaseException as e:  # noqa: B902 - an old or broken tool: said in one line
        os.write(2, f"lookup worker: the tool at {tool} cannot be imported: {e!r}\n".encode())
        return 3
    # A package found elsewhere (one installed for the system) is not the tool given.
    if not os.path.abspath(yt_dlp.__file__).startswith(tool + os.sep):
        os.write(2, f"lookup worker: {tool} holds no tool package\n".encode())
        return 3
    send(0, "ready", str(__version__).encode("utf-8"))

    reader = io.BufferedReader(requests_in)
    for line in reader:
        line = line.strip()
        if not line:
            continue
        try:
            request = json.loads(line)
            request_id = int(request["id"])
        except (ValueError, KeyError, TypeError) as e:
            # No id to answer to: said on the worker's own standard error.
            os.write(2, f"lookup worker: request not understood: {e}\n".encode())
            continue
        args = request.get("args")
        if request.get("warm"):
            warm(request_id)
        elif not isinstance(args, list) or not all(isinstance(a, str) for a in args):
            send(request_id, "err", b"lookup worker: the request has no argument list\n")
            send(request_id, "end", b"2")
        else:
            run_request(tool, request_id, args, request.get("cwd") or "")
    return 0


def main(argv):
    if len(argv) != 3 or argv[1] != "lookup-worker":
        sys.stderr.write("usage: lookup_worker.py lookup-worker <packed tool>\n")
        return 2
    return serve(os.path.abspath(argv[2]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
