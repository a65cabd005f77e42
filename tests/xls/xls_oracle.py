#!/usr/bin/python3
"""Reads edited .xls files back with xlrd, LibreOffice and gnumeric and compares them with
the files they were made from. Usage: xls_oracle.py MANIFEST. Each manifest line, tab
separated: edited file, original file, row, column, expected kind (text/number/empty),
expected text. Prints every difference; exit status 1 when there is one."""

import csv
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import xlrd

failures = []


def fail(what):
    failures.append(what)
    print("FAIL", what)


def sheet_cells(book):
    result = []
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    cells[(r, c)] = (cell.ctype, cell.value)
        result.append((sheet.name, cells))
    return result


def check_xlrd(cases):
    for edited, original, row, col, kind, text in cases:
        try:
            after = sheet_cells(xlrd.open_workbook(edited))
            before = sheet_cells(xlrd.open_workbook(original))
        except Exception as error:  # xlrd raises many kinds
            fail("xlrd cannot read %s: %s" % (edited, error))
            continue
        got = after[0][1].pop((row, col), None)
        before[0][1].pop((row, col), None)
        want = None
        if kind == "text":
            want = (xlrd.XL_CELL_TEXT, text)
        elif kind == "number":
            want = (xlrd.XL_CELL_NUMBER, float(text))
        if got != want:
            fail("xlrd %s: cell is %r, expected %r" % (edited, got, want))
        if after != before:
            fail("xlrd %s: other cells changed" % edited)


def soffice_csv(files, outdir):
    profile = tempfile.mkdtemp(prefix="lo-oracle-")
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", outdir] + files,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def read_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        return [row for row in csv.reader(f)]


def csv_cell(rows, row, col):
    return rows[row][col] if row < len(rows) and col < len(rows[row]) else ""


def check_libreoffice(cases):
    work = tempfile.mkdtemp(prefix="xls-oracle-")
    try:
        originals = {}
        for _, original, *_ in cases:
            if original not in originals:
                copy = os.path.join(work, "orig%d_%s" % (len(originals), os.path.basename(original)))
                shutil.copy(original, copy)
                originals[original] = copy
        soffice_csv([c[0] for c in cases] + list(originals.values()), work)
        for edited, original, row, col, kind, text in cases:
            stem = os.path.splitext(os.path.basename(edited))[0]
            path = os.path.join(work, stem + ".csv")
            if not os.path.exists(path):
                fail("LibreOffice cannot read %s" % edited)
                continue
            after = read_csv(path)
            before = read_csv(os.path.splitext(originals[original])[0] + ".csv")
            got = csv_cell(after, row, col)
            if got != text:
                fail("LibreOffice %s: cell is %r, expected %r" % (edited, got[:40], text[:40]))
            for rows in (after, before):
                while len(rows) <= row:
                    rows.append([])
                while len(rows[row]) <= col:
                    rows[row].append("")
                rows[row][col] = ""
            strip = lambda rows: [[v for v in r] for r in rows if any(r)]
            if [list(filter(None, r)) for r in strip(after)] != [list(filter(None, r)) for r in strip(before)]:
                fail("LibreOffice %s: other cells changed" % edited)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def gnumeric_convert(path, work):
    """ssconvert's exit status and its warnings, without process ids, times and addresses."""
    result = subprocess.run(["ssconvert", "-S", path, os.path.join(work, "out.%n.csv")],
                            capture_output=True, text=True, timeout=120)
    warnings = set()
    for line in result.stderr.splitlines():
        line = re.sub(r"\(ssconvert:\d+\)|\d\d:\d\d:\d\d\.\d+|0x[0-9a-f]+", "", line).strip()
        if line:
            warnings.add(line)
    return result.returncode, warnings


def check_gnumeric(cases):
    work = tempfile.mkdtemp(prefix="xls-gnumeric-")
    known = {}
    try:
        for edited, original, row, col, kind, text in cases:
            if kind != "text":
                continue
            if original not in known:
                known[original] = gnumeric_convert(original, work)[1]
            status, warnings = gnumeric_convert(edited, work)
            if status != 0 or warnings - known[original]:
                fail("gnumeric %s: %s" % (edited, sorted(warnings - known[original])[:3]))
                continue
            # gnumeric's CSV starts at the sheet's first used row and column, so the
            # text is looked for, not its position.
            rows = read_csv(os.path.join(work, "out.0.csv"))
            if not any(text in row for row in rows):
                fail("gnumeric %s: %r not found" % (edited, text[:40]))
            for leftover in glob.glob(os.path.join(work, "out.*.csv")):
                os.remove(leftover)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    cases = []
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            edited, original, row, col, kind, text = line.rstrip("\n").split("\t")
            cases.append((edited, original, int(row), int(col), kind, text))
    check_xlrd(cases)
    check_libreoffice(cases)
    check_gnumeric(cases)
    print("%d files checked, %d differences" % (len(cases), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
