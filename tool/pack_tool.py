#!/usr/bin/env python3
"""Packs an installed yt_dlp Python package into a single-file zip app.

The result starts with the line "#!/usr/bin/env python3", followed directly by a zip
archive with __main__.py at its root, so the file runs as a script of the system's Python.
Usage: pack_tool.py <yt_dlp package folder> <output file>
"""
import compileall
import os
import shutil
import sys
import tempfile
import zipapp

MAIN = """import sys
import yt_dlp

if __name__ == '__main__':
    yt_dlp.main()
"""


def main():
    package, output = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(package, os.path.join(work, "yt_dlp"),
                        ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
        with open(os.path.join(work, "__main__.py"), "w") as f:
            f.write(MAIN)
        # Compiled modules beside their sources: Python then skips compiling the whole package at
        # every start. An interpreter of another version ignores them and reads the sources.
        compileall.compile_dir(os.path.join(work, "yt_dlp"), quiet=1, legacy=True, optimize=0)
        os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
        tmp = output + ".tmp"
        zipapp.create_archive(work, tmp, interpreter="/usr/bin/env python3", compressed=True)
        os.replace(tmp, output)


if __name__ == "__main__":
    main()
