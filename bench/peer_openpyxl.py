#!/usr/bin/python3
"""The script a user would write with openpyxl: find and replace in A2 of the first sheet
of every .xlsx under a folder, saving each workbook in place.

    peer_openpyxl.py --find TEXT --replace TEXT FOLDER

openpyxl reads and writes .xlsx only; it has no .xls counterpart.
"""
import argparse
import os

import openpyxl


def workbooks(folder):
    for top, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.lower().endswith(".xlsx"):
                yield os.path.join(top, name)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--find", required=True)
    ap.add_argument("--replace", required=True)
    ap.add_argument("folder")
    args = ap.parse_args()
    changed = 0
    for path in workbooks(args.folder):
        wb = openpyxl.load_workbook(path)
        cell = wb.worksheets[0]["A2"]
        if isinstance(cell.value, str) and args.find in cell.value:
            cell.value = cell.value.replace(args.find, args.replace)
            wb.save(path)
            changed += 1
    print(f"{changed} changed")


if __name__ == "__main__":
    main()
