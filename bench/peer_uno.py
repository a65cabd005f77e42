#!/usr/bin/python3
"""LibreOffice driven as an automation server through UNO, one instance for the whole
batch: find and replace in A2 of the first sheet of every workbook under a folder, each
opened hidden and stored in place in its own format.

    peer_uno.py [--xlsx] --find TEXT --replace TEXT FOLDER

The office is started here (headless, with a profile of its own, listening on a pipe) and
terminated at the end, so its start-up is part of what the batch costs.
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException


def workbooks(folder, ext):
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.lower().endswith(ext):
                yield os.path.join(top, name)


def start_office(profile, pipe):
    return subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--nologo", "--norestore", "--nodefault",
         "--nolockcheck", f"-env:UserInstallation={uno.systemPathToFileUrl(profile)}",
         f"--accept=pipe,name={pipe};urp;StarOffice.ComponentContext"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def connect(pipe, office, timeout=120):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + timeout
    while True:
        try:
            ctx = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
            return ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        except NoConnectException:
            if office.poll() is not None or time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def change_a2(desktop, path, find, replace):
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)),
                                       "_blank", 0, (prop("Hidden", True),))
    try:
        cell = doc.Sheets.getByIndex(0).getCellRangeByName("A2")
        text = cell.getString()
        if find not in text:
            return False
        cell.setString(text.replace(find, replace))
        doc.store()
        return True
    finally:
        doc.close(True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--xlsx", action="store_true")
    ap.add_argument("--find", required=True)
    ap.add_argument("--replace", required=True)
    ap.add_argument("folder")
    args = ap.parse_args()
    profile = tempfile.mkdtemp(prefix="tessaly-bench-uno-")
    pipe = f"tessaly_bench_{os.getpid()}"
    office = start_office(profile, pipe)
    changed = 0
    try:
        desktop = connect(pipe, office)
        for path in workbooks(args.folder, ".xlsx" if args.xlsx else ".xls"):
            changed += change_a2(desktop, path, args.find, args.replace)
        try:
            desktop.terminate()
        except Exception:  # the bridge drops while the office quits
            pass
        office.wait(timeout=60)
    finally:
        if office.poll() is None:
            office.kill()
            office.wait()
        shutil.rmtree(profile, ignore_errors=True)
    print(f"{changed} changed")


if __name__ == "__main__":
    main()
