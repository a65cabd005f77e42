"""Reads cells with the independent readers (xlrd for .xls, openpyxl for .xlsx).

Each stdin line is "path<TAB>cell" (cell like B4, on the first sheet); each output line
is the kind the reader sees there: text, number, date or empty.
"""
import sys
import warnings

import openpyxl
import xlrd

warnings.simplefilter("ignore")


def column_row(cell):
    letters = "".join(ch for ch in cell if ch.isalpha())
    column = 0
    for ch in letters.upper():
        column = column * 26 + ord(ch) - ord("A") + 1
    return column, int(cell[len(letters):])


def read_xls(path, cell):
    sheet = xlrd.open_workbook(path, formatting_info=True).sheet_by_index(0)
    column, row = column_row(cell)
    if row > sheet.nrows or column > sheet.ncols:
        return "empty"
    return {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
            xlrd.XL_CELL_DATE: "date"}.get(sheet.cell(row - 1, column - 1).ctype, "empty")


def read_xlsx(path, cell):
    c = openpyxl.load_workbook(path).worksheets[0][cell]
    if c.value is None:
        return "empty"
    if c.is_date:
        return "date"
    return "number" if c.data_type == "n" else "text"


for line in sys.stdin.read().splitlines():
    path, cell = line.split("\t")
    sys.stdout.write((read_xls if path.lower().endswith(".xls") else read_xlsx)(path, cell) + "\n")
