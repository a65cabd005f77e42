#!/usr/bin/python3
"""Reads edited .xls files back with xlrd, LibreOffice and gnumeric and compares them with
the files they were made from. Usage: xls_oracle.py MANIFEST. Each manifest line, tab
separated: edited file, original file, row, column, expected kind (text/number/empty),
expected text, and the formula cells that depend on the edited one as
"sheet,row,column,value;" items (0-based), which must show their fresh values. Prints
every difference; exit status 1 when there is one."""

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
    for edited, original, row, col, kind, text, _ in cases:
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
                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", "--outdir", outdir] + files,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def read_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        return [row for row in csv.reader(f)]


def csv_cell(rows, row, col):
    return rows[row][col] if row < len(rows) and col < len(rows[row]) else ""


def sheet_names(path):
    try:
        return xlrd.open_workbook(path, on_demand=True).sheet_names()
    except Exception:  # xlrd raises many kinds
        return []


def sheet_csv(work, path, sheet):
    """LibreOffice's CSV of one sheet: every sheet is written as STEM-SHEETNAME.csv."""
    names = sheet_names(path)
    stem = os.path.splitext(os.path.basename(path))[0]
    csv_path = os.path.join(work, "%s-%s.csv" % (stem, names[sheet])) if sheet < len(names) else ""
    return read_csv(csv_path) if os.path.exists(csv_path) else None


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
        for edited, original, row, col, kind, text, dependents in cases:
            after = sheet_csv(work, edited, 0)
            before = sheet_csv(work, originals[original], 0)
            if after is None or before is None:
                fail("LibreOffice cannot read %s" % edited)
                continue
            for sheet, r, c, value in dependents:
                rows = sheet_csv(work, edited, sheet)
                got = csv_cell(rows, r, c) if rows is not None else None
                if got != value:
                    fail("LibreOffice %s: dependent formula %d,%d,%d is %r, expected %r"
                         % (edited, sheet, r, c, (got or "")[:40], value[:40]))
                if sheet == 0:  # its cached value was stale; compared above
                    for rows_ in (after, before):
                        if r < len(rows_) and c < len(rows_[r]):
                            rows_[r][c] = ""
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
        for edited, original, row, col, kind, text, dependents in cases:
            if kind != "text" and not dependents:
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
            if kind == "text" and not any(text in row for row in rows):
                fail("gnumeric %s: %r not found" % (edited, text[:40]))
            for sheet, r, c, value in dependents:
                path = os.path.join(work, "out.%d.csv" % sheet)
                if not os.path.exists(path) or not any(value in row for row in read_csv(path)):
                    fail("gnumeric %s: dependent formula %d,%d,%d does not show %r" % (edited, sheet, r, c, value[:40]))
            for leftover in glob.glob(os.path.join(work, "out.*.csv")):
                os.remove(leftover)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    cases = []
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            edited, original, row, col, kind, text, items = line.rstrip("\n").split("\t")
            dependents = []
            for item in filter(None, items.split(";")):
                sheet, r, c, value = item.split(",", 3)
                dependents.append((int(sheet), int(r), int(c), value))
            cases.append((edited, original, int(row), int(col), kind, text, dependents))
    check_xlrd(cases)
    check_libreoffice(cases)
    check_gnumeric(cases)
    print("%d files checked, %d differences" % (len(cases), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
