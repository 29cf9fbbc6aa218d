#!/usr/bin/env python3
"""Lays out test releases of the downloader tool as its release channel does, signed with test keys.

Usage: make_release.py <packed tool> <output folder> <version>

Writes, below the output folder:
  trusted.asc            the armored public key the releases are signed with
  gnupg/                 the GNUPGHOME that holds the test keys (made here, never the user's)
  good/                  yt-dlp (the packed tool answering <version>), SHA2-256SUMS, SHA2-256SUMS.sig
  wrong-sum/             the same tool, with a signed list that gives it another checksum
  bad-sig/               a good list signed by a key that is not the trusted one
  changed-list/          a list changed after it was signed
  broken/                a tool whose --version fails, correctly listed and signed
  older/                 the tool answering 2021.01.01, correctly listed and signed
  releases/download/<v>/ good/ and older/ again, where the channel's redirect to a release leads
  locked/                good/ with update rules (the channel's rules file, listed) that keep every system at 2030.01.01
  locked-elsewhere/      good/ with update rules for other systems only
  rules-changed/          locked/ with its update rules changed after the list was signed
  big-list/              good/ with a signed list over its 1 MiB bound
  big-sig/               good/ with a signature over its 64 KiB bound
  big-tool/              a 65 MiB tool (sparse zeros), correctly listed and signed
  two-keys.asc           one armored block with the trusted key first and another key after it
  releases/latest/download/  locked/ again, as the channel's latest release, and releases/download/2030.01.01/
                         the release those rules hold every system at (the tool answering 2030.01.01)
"""
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import zipfile

# The release channel publishes its update rules under this name.
RULES_FILE = "_update_spec"

ASSET = "yt-dlp"


def gpg(home, *args, data=None):
    return subprocess.run(["gpg", "--homedir", home, "--batch", "--quiet", "--pinentry-mode", "loopback",
                           "--passphrase", "", *args], input=data, check=True, capture_output=True).stdout


def make_key(home, uid):
    gpg(home, "--quick-gen-key", uid, "ed25519", "sign", "never")
    out = gpg(home, "--list-keys", "--with-colons", uid).decode()
    return next(line.split(":")[9] for line in out.splitlines() if line.startswith("fpr:"))


def broken_tool(tool):
    """A zip application like the tool whose every run fails, as a bad build would."""
    with open(tool, "rb") as f:
        shebang = f.readline()
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as target:
        target.writestr("__main__.py", "import sys\nsys.stderr.write('broken build\\n')\nsys.exit(3)\n")
    return shebang + out.getvalue()


def repack(tool, version):
    """The packed tool with another version string."""
    with open(tool, "rb") as f:
        data = f.read()
    shebang, _, _ = data.partition(b"\n")
    source = zipfile.ZipFile(io.BytesIO(data))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for item in source.infolist():
            if item.filename in ("yt_dlp/version.pyc", "yt_dlp/__pycache__/version.cpython-311.pyc"):
                continue
            content = source.read(item)
            if item.filename == "yt_dlp/version.py":
                content = re.sub(rb"__version__ = '[^']*'", b"__version__ = '" + version.encode() + b"'", content)
            target.writestr(item.filename, content)
    return shebang + b"\n" + out.getvalue()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if os.path.basename(path) == ASSET:
        os.chmod(path, 0o755)


def release(folder, tool_bytes, listed_bytes, home, key, change_after_signing=False, update_rules=None, padding=0):
    write(os.path.join(folder, ASSET), tool_bytes)
    sums = "%s  %s\n%s  %s\n" % (hashlib.sha256(listed_bytes).hexdigest(), ASSET,
                                 hashlib.sha256(b"other").hexdigest(), "yt-dlp_macos")
    if update_rules is not None:
        write(os.path.join(folder, RULES_FILE), update_rules.encode())
        sums += "%s  %s\n" % (hashlib.sha256(update_rules.encode()).hexdigest(), RULES_FILE)
    # Lines that name no file: a list grows without changing what it says.
    line = "0" * 64 + "  padding\n"
    sums += line * (padding // len(line) + (1 if padding else 0))
    write(os.path.join(folder, "SHA2-256SUMS"), sums.encode())
    gpg(home, "--local-user", key, "--output", os.path.join(folder, "SHA2-256SUMS.sig"),
        "--detach-sign", os.path.join(folder, "SHA2-256SUMS"))
    if change_after_signing and update_rules is not None:
        write(os.path.join(folder, RULES_FILE), update_rules.replace("2030.01.01", "2031.01.01").encode())
    elif change_after_signing:
        write(os.path.join(folder, "SHA2-256SUMS"), sums.replace(ASSET + "\n", ASSET + " \n").encode() + b"\n")


def main():
    tool, out, version = sys.argv[1], sys.argv[2], sys.argv[3]
    home = os.path.join(out, "gnupg")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(home, mode=0o700)
    trusted = make_key(home, "Vantelo Test Releases <releases@vantelo.invalid>")
    other = make_key(home, "Someone Else <else@vantelo.invalid>")
    write(os.path.join(out, "trusted.asc"), gpg(home, "--armor", "--export", trusted))

    good = repack(tool, version)
    release(os.path.join(out, "good"), good, good, home, trusted)
    release(os.path.join(out, "wrong-sum"), good, good + b"x", home, trusted)
    release(os.path.join(out, "bad-sig"), good, good, home, other)
    release(os.path.join(out, "changed-list"), good, good, home, trusted, change_after_signing=True)
    broken = broken_tool(tool)
    release(os.path.join(out, "broken"), broken, broken, home, trusted)
    older = repack(tool, "2021.01.01")
    release(os.path.join(out, "older"), older, older, home, trusted)
    shutil.copytree(os.path.join(out, "good"), os.path.join(out, "releases", "download", version))
    shutil.copytree(os.path.join(out, "older"), os.path.join(out, "releases", "download", "2021.01.01"))
    rules = "# This file is used for regulating self-update\n"
    release(os.path.join(out, "locked"), good, good, home, trusted, update_rules=rules + "lock 2030.01.01 zip .+\n")
    release(os.path.join(out, "locked-elsewhere"), good, good, home, trusted,
            update_rules=rules + "lock 2030.01.01 win_x86_exe .+\nlock 2030.01.02 .+ Python 2\\.7\n")
    release(os.path.join(out, "rules-changed"), good, good, home, trusted, change_after_signing=True,
            update_rules=rules + "lock 2030.01.01 win_exe .+\n")
    release(os.path.join(out, "big-list"), good, good, home, trusted, padding=1536 * 1024)
    release(os.path.join(out, "big-sig"), good, good, home, trusted)
    with open(os.path.join(out, "big-sig", "SHA2-256SUMS.sig"), "ab") as f:
        f.write(b"\0" * (80 * 1024))
    big = os.path.join(out, "big-tool", ASSET)
    os.makedirs(os.path.dirname(big))
    with open(big, "wb") as f:
        f.truncate(65 * 1024 * 1024)
    zeros = hashlib.sha256()
    block = b"\0" * (1024 * 1024)
    for _ in range(65):
        zeros.update(block)
    sums = "%s  %s\n" % (zeros.hexdigest(), ASSET)
    write(os.path.join(out, "big-tool", "SHA2-256SUMS"), sums.encode())
    gpg(home, "--local-user", trusted, "--output", os.path.join(out, "big-tool", "SHA2-256SUMS.sig"),
        "--detach-sign", os.path.join(out, "big-tool", "SHA2-256SUMS"))
    write(os.path.join(out, "two-keys.asc"), gpg(home, "--armor", "--export", trusted, other))
    shutil.copytree(os.path.join(out, "locked"), os.path.join(out, "releases", "latest", "download"))
    held = repack(tool, "2030.01.01")
    release(os.path.join(out, "releases", "download", "2030.01.01"), held, held, home, trusted)
    # The agent gpg started for the keys is not needed any more.
    subprocess.run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"], check=False, capture_output=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
