#!/usr/bin/python3
"""Reads workbooks that one run changed in several cells of several sheets with
independent readers: xlrd (.xls) and openpyxl (.xlsx) compare every sheet with the
untouched file, and LibreOffice (one conversion of all files) reads the changed cells.

Usage: targets_oracle.py MANIFEST
MANIFEST lines, tab separated: edited file, original file, sheet (0-based), row, column
(0-based), expected text. Prints every difference; exit status 1 when there is one.
"""
import collections
import os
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


def main():
    files = collections.OrderedDict()
    with open(sys.argv[1], encoding="utf-8") as manifest:
        for line in manifest:
            edited, original, sheet, row, col, text = line.rstrip("\n").split("\t")
            files.setdefault(edited, (original, []))[1].append((int(sheet), int(row), int(col), text))
    check_own_readers(files)
    check_libreoffice(files)
    sys.exit(1 if failures else 0)


main()
