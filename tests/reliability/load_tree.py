#!/usr/bin/python3
"""Runs tessaly-cli over a tree of many workbooks (hard links of one small fixture) and
reports its peak memory and time, as /usr/bin/time -v measures them. Not a test: run it
by hand and read the figures.

usage: load_tree.py TESSALY_CLI [COUNT] [--change]
  COUNT     workbooks in the tree (default 100000), 1000 to a folder
  --change  find the fixture's text, so that every workbook is rewritten (each link
            then becomes a file of its own); otherwise no cell matches and none is
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "fixtures", "bad", "intact.xls")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    change = "--change" in sys.argv
    cli = os.path.abspath(args[0])
    count = int(args[1]) if len(args) > 1 else 100000
    work = tempfile.mkdtemp(prefix="tessaly-load-")
    try:
        tree = os.path.join(work, "tree")
        t0 = time.monotonic()
        for i in range(count):
            # A file system allows only so many links to one file (ext4: 65000).
            if i % 50000 == 0:
                source = os.path.join(work, "source%d.xls" % (i // 50000))
                shutil.copyfile(FIXTURE, source)
            folder = os.path.join(tree, "f%03d" % (i // 1000))
            if i % 1000 == 0:
                os.makedirs(folder)
            os.link(source, os.path.join(folder, "w%06d.xls" % i))
        print("tree of %d workbooks made in %.1f s" % (count, time.monotonic() - t0))
        find = "OLD" if change else "ABSENT"
        command = ["/usr/bin/time", "-v", cli, "--no-office-check", "--cell", "A2",
                   "--find", find, "--replace", "NEW", tree]
        t0 = time.monotonic()
        result = subprocess.run(command, capture_output=True)
        wall = time.monotonic() - t0
        lines = result.stdout.count(b"\n")
        rss = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
        print("exit status %d, %d lines, %.1f s, peak RSS %s KiB"
              % (result.returncode, lines, wall, rss.group(1).decode() if rss else "?"))
        expected = ("\u3010\u53d1\u73b0\u66ff\u6362\u3011 " if change
                    else "\u3010\u672a\u7b26\u5408\u4e0d\u66ff\u6362\u3011")
        odd = [l for l in result.stdout.decode("utf-8", "replace").splitlines()
               if l.partition("\t")[2] != expected]
        print("lines other than %r: %d" % (expected, len(odd)))
        for line in odd[:5]:
            print("  " + line)
        return 0 if result.returncode == 0 and lines == count and not odd else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
