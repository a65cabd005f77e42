#!/usr/bin/python3
"""Reads the cells the engine wrote with independent readers: openpyxl (full and
read-only mode) and LibreOffice (one conversion to CSV for all files).

Usage: oracle_check.py MANIFEST
MANIFEST lines: path TAB cell TAB hex of the expected UTF-8 text TAB date|plain TAB
readers (openpyxl does not read strict-namespace packages), and optionally TAB the
formula cells that depend on the written one, as "sheet,row,column,value;" items
(0-based). LibreOffice ignores fullCalcOnLoad (as in xlsxwriter's own files), so the
files with dependents are converted, every sheet, by a LibreOffice set to recalculate
on load; their values must be the fresh ones.
Prints one line per disagreement and exits 1 when there is any.
"""
import csv
import datetime
import html
import os
import re
import subprocess
import sys
import tempfile
import zipfile

ALL_SHEETS_CSV = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
RECALCULATE_ON_LOAD = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">
<value>0</value></prop></item></oor:items>
"""


def cell_index(ref):
    m = re.fullmatch(r"([A-Z]+)([0-9]+)", ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return int(m.group(2)), col


def as_text(value):
    """A value openpyxl gives, as our reader shows it."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "True" if value else "False"
    if isinstance(value, datetime.datetime):
        text = f"{value.year}/{value.month}/{value.day}"
        if value.time() != datetime.time(0):
            text += f" {value.hour}:{value.minute:02}:{value.second:02}"
        return text
    if isinstance(value, (int, float)):
        return format(value, ".15G").replace("E+0", "E+").replace("E-0", "E-0") if isinstance(value, float) and not value.is_integer() else str(int(value))
    return str(value)


def escaped_for_openpyxl(expected):
    """openpyxl leaves `_xHHHH_` escapes undecoded: the text as the XML holds it."""
    out = []
    for i, ch in enumerate(expected):
        if ch == "_" and re.match(r"_x[0-9A-Fa-f]{4}_", expected[i:]):
            out.append("_x005F_")
        elif (ord(ch) < 0x20 and ch not in "\t\n") or ch in "\ufffe\uffff":
            out.append(f"_x{ord(ch):04X}_")
        else:
            out.append(ch)
    return "".join(out)


def shown_by_libreoffice(expected, kind):
    """The CSV text LibreOffice gives for a cell whose value reads back as `expected`."""
    m = re.fullmatch(r"(\d{4})/(\d{1,2})/(\d{1,2})", expected)
    if kind == "date" and m:
        return f"{int(m.group(1)):04}-{int(m.group(2)):02}-{int(m.group(3)):02}"
    # LibreOffice keeps line breaks in cells as LF, a CR among them too.
    return expected.replace("\r", "\n")


def sheet_names(path):
    """The sheet names in tab order, from the workbook part."""
    with zipfile.ZipFile(path) as z:
        rels = z.read("_rels/.rels").decode("utf-8")
        target = re.search(r'Type="[^"]*/officeDocument"[^>]*Target="/?([^"]+)"|Target="/?([^"]+)"[^>]*Type="[^"]*/officeDocument"', rels)
        workbook = z.read(target.group(1) or target.group(2)).decode("utf-8")
    return [html.unescape(m) for m in re.findall(r'<(?:\w+:)?sheet\b[^>]*?\bname="([^"]*)"', workbook)]


def check_dependents(rows, tmp, failures):
    with_dependents = [row for row in rows if row[5]]
    if not with_dependents:
        return
    outdir = os.path.join(tmp, "dependents")
    profile = os.path.join(tmp, "profile-recalc")
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as f:
        f.write(RECALCULATE_ON_LOAD)
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", ALL_SHEETS_CSV,
                    "--outdir", outdir] + sorted({row[0] for row in with_dependents}),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for path, _, _, _, _, dependents in with_dependents:
        names = sheet_names(path)
        stem = os.path.splitext(os.path.basename(path))[0]
        for sheet, r, c, value in dependents:
            try:
                with open(os.path.join(outdir, "%s-%s.csv" % (stem, names[sheet])), encoding="utf-8", newline="") as f:
                    table = list(csv.reader(f))
            except (OSError, IndexError):
                failures.append(f"libreoffice {path}: no CSV of sheet {sheet}")
                continue
            got = table[r][c] if r < len(table) and c < len(table[r]) else ""
            if got != value:
                failures.append(f"libreoffice {path} dependent {sheet},{r},{c}: {got[:60]!r} != {value[:60]!r}")


def main():
    import openpyxl
    rows = []
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            path, cell, hexed, kind, readers, *more = line.rstrip("\n").split("\t")
            dependents = []
            for item in filter(None, (more[0] if more else "").split(";")):
                sheet, r, c, value = item.split(",", 3)
                dependents.append((int(sheet), int(r), int(c), value))
            rows.append((path, cell, bytes.fromhex(hexed).decode("utf-8"), kind, readers.split(","), dependents))
    failures = []
    for path, cell, expected, kind, readers, _ in rows:
        if "openpyxl" not in readers:
            continue
        for read_only in (False, True):
            wb = openpyxl.load_workbook(path, read_only=read_only)
            ws = wb.worksheets[0]
            r, c = cell_index(cell)
            got = ws.cell(row=r, column=c).value if not read_only else next(
                (x.value for row in ws.iter_rows(min_row=r, max_row=r, min_col=c, max_col=c) for x in row), None)
            got_text = as_text(got)
            if got_text != escaped_for_openpyxl(expected):
                failures.append(f"openpyxl{' read-only' if read_only else ''} {path} {cell}: {got_text[:60]!r} != {expected[:60]!r}")
            wb.close()

    with tempfile.TemporaryDirectory() as tmp:
        outdir = os.path.join(tmp, "csv")
        paths = sorted({row[0] for row in rows})
        # One soffice stops converting after a few hundred files: batches of 100, each
        # with its own profile, several at a time.
        batches = [paths[i:i + 100] for i in range(0, len(paths), 100)]
        running = []
        for n, batch in enumerate(batches):
            profile = "file://" + os.path.join(tmp, f"profile{n}")
            running.append(subprocess.Popen(
                ["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                 "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", outdir] + batch,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            if len(running) >= 6:
                running.pop(0).wait()
        check_dependents(rows, tmp, failures)
        for p in running:
            p.wait()
        for path, cell, expected, kind, _, _ in rows:
            name = os.path.splitext(os.path.basename(path))[0] + ".csv"
            try:
                with open(os.path.join(outdir, name), encoding="utf-8", newline="") as f:
                    table = list(csv.reader(f))
            except OSError:
                failures.append(f"libreoffice {path}: no CSV")
                continue
            r, c = cell_index(cell)
            got = table[r - 1][c - 1] if r - 1 < len(table) and c - 1 < len(table[r - 1]) else ""
            want = shown_by_libreoffice(expected, kind)
            if got != want:
                failures.append(f"libreoffice {path} {cell}: {got[:60]!r} != {want[:60]!r}")
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
