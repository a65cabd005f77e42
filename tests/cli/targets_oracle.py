#!/usr/bin/python3
"""Reads workbooks that one run changed in several cells of several sheets with
independent readers: xlrd (.xls) and openpyxl (.xlsx) compare every sheet with the
untouched file, and LibreOffice (one conversion of all files) reads the changed cells.
Then the same workbooks after the run's undo, every cell of every sheet with its type and
style against the untouched file, and the CSV reports of both, read by Python's csv and by
LibreOffice (one conversion of all reports) with their text intact.

Usage: targets_oracle.py MANIFEST
MANIFEST lines, tab separated: edited file, original file, sheet (0-based), row, column
(0-based), expected text; or "undone", the file after the undo, original file; or
"report", a CSV report, a column (0-based), the text every row holds there, the number
of rows. Prints every difference; exit status 1 when there is one.
"""
import collections
import csv
import os
import zipfile
import shutil
import subprocess
import sys
import tempfile

import openpyxl
import xlrd

failures = []


def fail(what):
    failures.append(what)
    print("FAIL", what)


def cells_xlrd(path):
    book = xlrd.open_workbook(path)
    sheets = []
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                value = sheet.cell_value(r, c)
                if value not in ("", None):
                    cells[(r, c)] = value
        sheets.append((sheet.name, cells))
    return sheets


def cells_openpyxl(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        cells = {}
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value not in ("", None):
                    cells[(cell.row - 1, cell.column - 1)] = cell.value
        sheets.append((sheet.title, cells))
    return sheets


def read_cells(path):
    return cells_xlrd(path) if path.lower().endswith(".xls") else cells_openpyxl(path)


def check_own_readers(files):
    for edited, (original, targets) in files.items():
        try:
            after, before = read_cells(edited), read_cells(original)
        except Exception as error:  # both readers raise many kinds
            fail("cannot read %s: %s" % (edited, error))
            continue
        for sheet, row, col, text in targets:
            got = after[sheet][1].pop((row, col), "")
            before[sheet][1].pop((row, col), None)
            if got != text:
                fail("%s sheet %d (%d,%d): %r, expected %r" % (edited, sheet, row, col, got, text))
        if after != before:
            fail("%s: other cells changed" % edited)


def check_libreoffice(files):
    work = tempfile.mkdtemp(prefix="targets-oracle-")
    profile = tempfile.mkdtemp(prefix="lo-targets-")
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "xlsx", "--outdir", work] + list(files),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
        for edited, (_, targets) in files.items():
            converted = os.path.join(work, os.path.splitext(os.path.basename(edited))[0] + ".xlsx")
            if not os.path.exists(converted):
                fail("LibreOffice cannot read %s" % edited)
                continue
            sheets = cells_openpyxl(converted)
            for sheet, row, col, text in targets:
                got = sheets[sheet][1].get((row, col), "")
                if got != text:
                    fail("LibreOffice %s sheet %d (%d,%d): %r, expected %r"
                         % (edited, sheet, row, col, got, text))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


def styled_cells_xlrd(path):
    """Every cell that is there, blank or not, with its type, value and format."""
    book = xlrd.open_workbook(path, formatting_info=True)
    return [(sheet.name, {(r, c): (cell.ctype, cell.value, cell.xf_index)
                          for r in range(sheet.nrows) for c, cell in enumerate(sheet.row(r))
                          if cell.ctype != xlrd.XL_CELL_EMPTY})
            for sheet in book.sheets()]


def styled_cells_openpyxl(path):
    book = openpyxl.load_workbook(path)
    return [(sheet.title, {(cell.row, cell.column): (cell.data_type, cell.value, cell.style_id)
                           for row in sheet.iter_rows() for cell in row
                           if cell.value is not None or cell.style_id != 0})
            for sheet in book.worksheets]


# What an undone package may hold otherwise than before the run: the sheets' widened
# dimension and the parts that name the calculation chain it no longer has; and, in the
# workbook part, the request to recalculate the formulas on load.
UNDO_MAY_DIFFER = ("xl/worksheets/", "xl/sharedStrings.xml", "xl/calcChain.xml",
                   "[Content_Types].xml", "xl/_rels/workbook.xml.rels")
RECALCULATE_ON_LOAD = b' fullCalcOnLoad="1"'


def same_part(name, after, before):
    if name == "xl/workbook.xml":
        return after.replace(RECALCULATE_ON_LOAD, b"") == before.replace(RECALCULATE_ON_LOAD, b"")
    return after == before


def check_undone(undone):
    for path, original in undone:
        try:
            xls = path.lower().endswith(".xls")
            read = styled_cells_xlrd if xls else styled_cells_openpyxl
            after, before = read(path), read(original)
        except Exception as error:  # both readers raise many kinds
            fail("cannot read undone %s: %s" % (path, error))
            continue
        for (name, cells), (_, expected) in zip(after, before):
            for key in sorted(set(cells) | set(expected)):
                if cells.get(key) != expected.get(key):
                    fail("undone %s %s %s: %r, before the run %r"
                         % (path, name, key, cells.get(key), expected.get(key)))
        if len(after) != len(before):
            fail("undone %s has %d sheets, before the run %d" % (path, len(after), len(before)))
        if not xls:
            with zipfile.ZipFile(path) as a, zipfile.ZipFile(original) as b:
                names = set(a.namelist()) | set(b.namelist())
                for name in sorted(n for n in names if not n.startswith(UNDO_MAY_DIFFER)):
                    if (name not in a.namelist() or name not in b.namelist()
                            or not same_part(name, a.read(name), b.read(name))):
                        fail("undone %s: part %s differs" % (path, name))


def read_report(path):
    """The rows as Python's csv reads them, after the byte-order mark; CR LF ends each."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"\xef\xbb\xbf"):
        fail("%s has no byte-order mark" % path)
    if data.replace(b"\r\n", b"").count(b"\n") or not data.endswith(b"\r\n"):
        fail("%s: not every line ends with CR LF" % path)
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(f))


def check_reports(reports):
    work = tempfile.mkdtemp(prefix="reports-oracle-")
    profile = tempfile.mkdtemp(prefix="lo-reports-")
    try:
        # LibreOffice reads a CSV as UTF-8 only when told (headless, it takes the system's
        # Western code page), and its seven columns as text, not as numbers or dates; the
        # filter is given to every file, so the workbooks went through a call of their own.
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--infilter=CSV:44,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2/7/2", "--convert-to", "xlsx", "--outdir", work]
                       + [report for report, _, _, _ in reports],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
        for report, column, text, count in reports:
            rows = read_report(report)
            if rows[:1] != [["path", "sheet", "cell", "old value", "new value", "result", "reason"]]:
                fail("%s: header %r" % (report, rows[:1]))
            body = rows[1:]
            if len(body) != count or any(row[column] != text for row in body):
                fail("%s: %d rows, expected %d with %r in column %d: %r"
                     % (report, len(body), count, text, column, body[:3]))
            converted = os.path.join(work, os.path.splitext(os.path.basename(report))[0] + ".xlsx")
            if not os.path.exists(converted):
                fail("LibreOffice cannot read %s" % report)
                continue
            sheet = openpyxl.load_workbook(converted).worksheets[0]
            shown = [["" if v is None else v for v in row] for row in sheet.iter_rows(values_only=True)]
            if shown != rows:
                fail("LibreOffice reads %s otherwise: %r" % (report, shown[:3]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


def main():
    files = collections.OrderedDict()
    undone, reports = [], []
    with open(sys.argv[1], encoding="utf-8") as manifest:
        for line in manifest:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "undone":
                undone.append((fields[1], fields[2]))
            elif fields[0] == "report":
                reports.append((fields[1], int(fields[2]), fields[3], int(fields[4])))
            else:
                edited, original, sheet, row, col, text = fields
                files.setdefault(edited, (original, []))[1].append((int(sheet), int(row), int(col), text))
    check_own_readers(files)
    # LibreOffice given no file waits for one.
    if files:
        check_libreoffice(files)
    check_undone(undone)
    if reports:
        check_reports(reports)
    sys.exit(1 if failures else 0)


main()
