#!/usr/bin/python3
"""The floor: copy every workbook under a folder beside itself and fsync the copy, the
least that writing each workbook anew can cost; with --inflate also inflate the first
worksheet part of each copied .xlsx once, the least an edit that must read its sheet
can cost.

    floor_copy.py [--xlsx] [--inflate] FOLDER
"""
import argparse
import os
import shutil
import zipfile


def inflate_first_sheet(path):
    """Reads the part xl/worksheets/sheet1.xml (zipfile checks its CRC as it inflates)."""
    with zipfile.ZipFile(path) as z, z.open("xl/worksheets/sheet1.xml") as part:
        while part.read(1 << 20):
            pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--xlsx", action="store_true")
    ap.add_argument("--inflate", action="store_true", help="inflate each copy's first worksheet part")
    ap.add_argument("folder")
    args = ap.parse_args()
    ext = ".xlsx" if args.xlsx else ".xls"
    copied = 0
    for top, dirs, files in os.walk(args.folder):
        for name in files:
            if name.lower().endswith(ext):
                src = os.path.join(top, name)
                dst = src + ".copy"
                with open(src, "rb") as fin, open(dst, "wb") as fout:
                    shutil.copyfileobj(fin, fout, 1 << 20)
                    fout.flush()
                    os.fsync(fout.fileno())
                if args.inflate:
                    inflate_first_sheet(dst)
                copied += 1
    print(f"{copied} copied")


if __name__ == "__main__":
    main()
