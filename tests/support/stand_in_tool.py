#!/usr/bin/env python3
"""A stand-in for the downloader tool, for tests that need exact output or timing.

It logs every call (its arguments as one JSON line) to calls.log beside itself and acts on the
page address that follows "--":  stub://<scenario>/<name>
  ok      name query prints "<name>-id1.mp4" (and the length "<n>" asked for, when the name ends
          in "-len<n>"); the download writes progress and the file
  slow    like ok, but the download takes about 60 s unless stopped
  fail    name query as ok; the download fails and writes nothing
  warn    every name query adds a warning line on stderr
  empty   every query prints nothing
  media   like ok, but the download copies media.mp4 (beside this script) to the target
  delay   like ok, but the intake's query answers after about 2 s
  hang    the intake's query never answers (sleeps 10 minutes)
  hold    like ok, but the download goes on while a file "hold" lies beside this script (60 s at most)
  split   like hold, but fetched as two formats, as the tool does when it merges picture and sound:
          it says "Downloading 1 format(s): 137+140", writes <stem>.f137.mp4, then
          <stem>.f140.m4a.part while "hold" lies beside this script, and merges them into the target
  flood   the intake's query prints its name, then far more lines than a run may keep
  astray  like ok, but a download named by the tool saves beside this script and says so
  crash   every run (lookups and download) crashes as Python does: a traceback on stderr, status 1
  say     the download prints the tool's opening line, then writes the text of "say.txt" beside
          this script to stderr and fails; stub://say/late waits a second in between (ticks pass)
A download whose -o path holds a name template ("%(title)s...") saves under the name the
template gives (title <name>, id "id1", ext "mp4") and prints the path for each "--print" asked:
"before_dl:..." before it starts, "after_move:filepath" once the file is in place.
A batch lookup (a "--print" template naming original_url, several addresses after "--") answers
in reverse order, one JSON line per address: "fail" addresses get an ERROR line on stderr instead,
"omit" addresses get nothing at all; its pictures are named by the template with the id <name>.
A file "thumb.<ext>" beside the script is copied as the thumbnail: the first of png, jpg,
webp that exists; a name "pic-<ext>" (e.g. stub://ok/pic-webp) asks for that extension.
"""
import json
import os
import re
import shutil
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]
with open(os.path.join(here, "calls.log"), "a") as log:
    log.write(json.dumps({"args": args, "cwd": os.getcwd(), "pid": os.getpid()}) + "\n")

url = args[args.index("--") + 1] if "--" in args else ""
rest = url.split("://", 1)[1] if "://" in url else url
scenario, _, name = rest.partition("/")


def option(flag):
    return args[args.index(flag) + 1] if flag in args else None


def thumbnail_source():
    wanted = name[4:] if name.startswith("pic-") else None
    for ext in ([wanted] if wanted else ["png", "jpg", "webp"]):
        path = os.path.join(here, "thumb." + ext)
        if os.path.exists(path):
            return path, ext
    return None, None


if scenario == "crash":
    # What a broken cookies file gives: the tool stops before any answer.
    sys.stderr.write('Traceback (most recent call last):\n'
                     '  File "<frozen runpy>", line 198, in _run_module_as_main\n'
                     '  File "<frozen runpy>", line 88, in _run_code\n'
                     "http.cookiejar.LoadError: 'cookies.txt' does not look like a Netscape format cookies file\n")
    sys.exit(1)

if "--print" in args and "original_url" in (option("--print") or ""):
    urls = args[args.index("--") + 1:]
    failed = False
    for u in reversed(urls):
        sc, _, nm = u.split("://", 1)[1].partition("/")
        if sc == "omit":
            continue
        if sc == "fail":
            sys.stderr.write("ERROR: [generic] %s: Unable to download webpage: HTTP Error 404: Not Found\n" % nm)
            failed = True
            continue
        sys.stdout.write(json.dumps({"original_url": u, "id": nm, "filename": nm + "-" + nm + ".mp4"}) + "\n")
        src, ext = thumbnail_source()
        for i, a in enumerate(args):
            if a == "-o" and args[i + 1].startswith("thumbnail:") and src:
                dest = args[i + 1][len("thumbnail:"):].replace("%(id)s", nm).replace("%(ext)s", ext)
                shutil.copyfile(src, dest.replace("%%", "%"))
    sys.exit(1 if failed else 0)

if "--print" in args and "--skip-download" in args:
    # The intake's one query: the name on stdout, the picture under the "thumbnail:" template.
    if scenario == "hang":
        time.sleep(600)
    if scenario == "delay":
        time.sleep(2)
    if scenario == "flood":
        sys.stdout.write(name + "-id1.mp4\n")
        for i in range(200000):
            sys.stdout.write("line %d of a page that never ends-%d.mp4\n" % (i, i))
        sys.exit(0)
    if scenario != "empty":
        sys.stdout.write(name + "-id1.mp4\n")
        # The video's length as the tool prints it: a name ending in "-len<seconds>" gives one.
        length = re.search(r"-len(\d+)$", name)
        for p in [args[i + 1] for i, a in enumerate(args) if a == "--print" and i + 1 < len(args)]:
            if p.startswith("vantelo-length:"):
                sys.stdout.write("vantelo-length:%s\n" % (length.group(1) + ".0" if length else "NA"))
        src, ext = thumbnail_source()
        for i, a in enumerate(args):
            if a == "-o" and args[i + 1].startswith("thumbnail:") and src:
                shutil.copyfile(src, args[i + 1][len("thumbnail:"):].replace("%(ext)s", ext))
    if scenario == "warn":
        sys.stderr.write("WARNING: [generic] Falling back on generic information extractor\n")
    sys.exit(0)

if "--get-filename" in args:
    if scenario != "empty":
        sys.stdout.write(name + "-id1.mp4\n")
    if scenario == "warn":
        sys.stderr.write("WARNING: [generic] Falling back on generic information extractor\n")
    sys.exit(0)

if "--write-thumbnail" in args:
    thumb = os.path.join(here, "thumb.png")
    if scenario != "empty" and os.path.exists(thumb):
        shutil.copyfile(thumb, option("-o") + ".png")
    sys.exit(0)

# The download.
target = option("-o")
prints = [args[i + 1] for i, a in enumerate(args) if a == "--print" and i + 1 < len(args)]
if target and "%(" in target:
    fields = {"title": name, "id": "id1", "ext": "mp4"}
    target = re.sub(r"%\((\w+)\)[^a-zA-Z%]*[a-zA-Z]", lambda m: fields.get(m.group(1), "NA"), target)
    target = target.replace("%%", "%")
    if scenario == "astray":
        target = os.path.join(here, os.path.basename(target))
if scenario == "say":
    sys.stdout.write("[generic] Extracting URL: %s\n" % url)
    sys.stdout.flush()
    if name == "late":
        time.sleep(1.2)
    with open(os.path.join(here, "say.txt"), encoding="utf-8") as said:
        sys.stderr.write(said.read())
    sys.exit(1)
if scenario in ("fail", "empty") or not target:
    sys.stderr.write("ERROR: Unable to download webpage: HTTP Error 404: Not Found\n")
    sys.exit(1)
if any(p.startswith("before_dl:") for p in prints):
    sys.stdout.write(target + "\n")
if scenario == "split":
    sys.stdout.write("[info] id1: Downloading 1 format(s): 137+140\n")
    sys.stdout.flush()
    stem = os.path.splitext(target)[0]
    video, audio = stem + ".f137.mp4", stem + ".f140.m4a"
    with open(video + ".part", "wb") as f:
        f.write(b"v" * 3000)
    os.replace(video + ".part", video)
    with open(audio + ".part", "wb") as f:
        for _ in range(600):
            f.write(b"a" * 100)
            f.flush()
            sys.stdout.write("\r[download]  50.0% of   12.34MiB at  512.00KiB/s ETA 00:10")
            sys.stdout.flush()
            if not os.path.exists(os.path.join(here, "hold")):
                break
            time.sleep(0.1)
    os.replace(audio + ".part", audio)
    temp = stem + ".temp" + os.path.splitext(target)[1]
    with open(temp, "wb") as merged:
        for piece in (video, audio):
            with open(piece, "rb") as f:
                merged.write(f.read())
    os.replace(temp, target)
    os.remove(video)
    os.remove(audio)
    sys.stdout.write("\r[download] 100%% of   12.34MiB in 00:01\n")
    if "after_move:filepath" in prints:
        sys.stdout.write(target + "\n")
    sys.exit(0)
steps = 300 if scenario == "slow" else 5
part = target + ".part"
with open(part, "wb") as f:
    for i in range(steps):
        pct = 100.0 * i / steps
        sys.stdout.write("\r[download] %5.1f%% of   12.34MiB at  512.00KiB/s ETA 00:%02d" % (pct, (steps - i) % 60))
        sys.stdout.flush()
        f.write(b"x" * 1000)
        f.flush()
        time.sleep(0.2)
    if scenario == "hold":
        for _ in range(600):
            if not os.path.exists(os.path.join(here, "hold")):
                break
            sys.stdout.write("\r[download]  50.0% of   12.34MiB at  512.00KiB/s ETA 00:10")
            sys.stdout.flush()
            time.sleep(0.1)
if scenario == "media":
    shutil.copyfile(os.path.join(here, "media.mp4"), part)
os.replace(part, target)
sys.stdout.write("\r[download] 100%% of   12.34MiB in 00:01\n")
if "after_move:filepath" in prints:
    sys.stdout.write(target + "\n")
