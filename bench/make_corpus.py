#!/usr/bin/python3
"""Generates the benchmark corpora (never committed) under a folder, bench/corpus/ by default.

    make_corpus.py [--out DIR] [--n N] [--only small|large|scan|many]

Each corpus lives in its own folder and is written only when that folder has no `.done`
marker yet, so an interrupted run is redone and a finished one is kept:
  small-xlsx-N/, small-xls-N/  N workbooks of 20 x 10 cells, A2 holds the find text,
                               in a tree of Chinese folder and file names
  many-xlsx-10000/              the 200 small .xlsx fifty times, in folders 副本001...: a run
                               of many workbooks, for its memory and cost per workbook
  large-xlsx/大表.xlsx          100,000 rows x 10 columns (xlsxwriter, constant memory)
  huge-xlsx/大表.xlsx           the same with 300,000 rows: an edit's cost beyond one inflate
                               must not grow with the sheet
  large-xls/大表.xls            65,000 rows x 10 columns (xlwt)
  large-sst/共享字符串.xlsx      100,000 rows x 10 columns, half of them distinct shared
                               strings (xlsxwriter): for the shared-string micro-benchmark
  scan/                        100,000 empty files in 10,000 folders, *.xls among others
"""
import argparse
import os
import shutil
import sys

FIND = "旧公司"
REPLACE = "新公司"

REGIONS = ["华东区", "华南区", "华北区", "西南区", "东北区"]
MONTHS = ["一月", "二月", "三月", "四月", "五月", "六月",
          "七月", "八月", "九月", "十月", "十一月", "十二月"]
HEADERS = ["客户", "合同号", "数量", "单价", "金额", "日期", "联系人", "电话", "备注", "状态"]
LARGE_XLSX_ROWS = 100_000
HUGE_XLSX_ROWS = 300_000
LARGE_XLS_ROWS = 65_000
COLS = 10


def a2_text(i):
    return f"客户：{FIND}有限责任公司（编号 {i:05d}）"


def cell_value(row, col, i):
    """A deterministic mix of text and numbers, as a real sheet has."""
    if col in (2, 3, 4):
        return (row * 37 + col * 11 + i) % 10007 / 4.0
    if col == 5:
        return 45000 + (row + i) % 3650
    if col == 9:
        return ["已结清", "未结清", "待审核"][(row + i) % 3]
    return f"{HEADERS[col]}{row:06d}-{(row * 7 + col) % 97:02d}"


def small_paths(root, n, ext):
    """N paths spread over region/month folders, 10 workbooks per folder."""
    paths = []
    for i in range(n):
        folder = i // 10
        region = REGIONS[folder % len(REGIONS)]
        month = MONTHS[(folder // len(REGIONS)) % len(MONTHS)]
        group = f"第{folder // (len(REGIONS) * len(MONTHS)) + 1:02d}批"
        paths.append(os.path.join(root, "销售报表", region, month, group,
                                  f"客户对账单_{i + 1:04d}{ext}"))
    return paths


def fill_small(ws, i):
    """20 x 10 cells: a header row, then A2 with the find text and a mix below."""
    for col, name in enumerate(HEADERS):
        ws.write(0, col, name)
    for row in range(1, 20):
        for col in range(COLS):
            ws.write(row, col, a2_text(i) if (row, col) == (1, 0) else cell_value(row, col, i))


def write_small_xlsx(path, i):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    fill_small(wb.add_worksheet("对账单"), i)
    wb.add_worksheet("说明").write(0, 0, "本表由系统生成")
    wb.close()


def write_small_xls(path, i):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    fill_small(wb.add_sheet("对账单"), i)
    wb.add_sheet("说明").write(0, 0, "本表由系统生成")
    wb.save(path)


def write_large_xlsx(path, rows=LARGE_XLSX_ROWS):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path, {"constant_memory": True})
    ws = wb.add_worksheet("明细")
    for col, name in enumerate(HEADERS):
        ws.write(0, col, name)
    for row in range(1, rows):
        for col in range(COLS):
            ws.write(row, col, a2_text(0) if (row, col) == (1, 0) else cell_value(row, col, 0))
    wb.close()


def write_large_sst_xlsx(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("明细")
    for row in range(LARGE_XLSX_ROWS):
        for col in range(COLS):
            if col % 2 == 0:
                ws.write_string(row, col, f"文本{row:06d}-{col}")
            else:
                ws.write_number(row, col, row * col / 3)
    wb.close()


def write_large_xls(path):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("明细")
    for col, name in enumerate(HEADERS):
        ws.write(0, col, name)
    for row in range(1, LARGE_XLS_ROWS):
        r = ws.row(row)
        for col in range(COLS):
            r.write(col, a2_text(0) if (row, col) == (1, 0) else cell_value(row, col, 0))
        if row % 1000 == 0:
            ws.flush_row_data()
    wb.save(path)


def write_scan_tree(root):
    """100 x 100 leaf folders of 10 empty files each: 3 .xls, and names that must not match."""
    names = ["月报{}.xls", "周报{}.xls", "汇总{}.XLS", "明细{}.xlsx", "说明{}.txt",
             "合同{}.doc", "报价{}.pdf", "草稿{}.xls.tmp", "图片{}.png", "备份{}.xls.bak"]
    for a in range(100):
        for b in range(100):
            folder = os.path.join(root, f"部门{a:03d}", f"项目{b:03d}")
            os.makedirs(folder)
            for name in names:
                open(os.path.join(folder, name.format(b)), "wb").close()


def build(folder, make):
    """Runs `make(tmp)` into a fresh folder and marks it done; keeps a finished one."""
    if os.path.exists(os.path.join(folder, ".done")):
        return
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    print(f"generating {os.path.basename(folder)} ...", file=sys.stderr, flush=True)
    make(folder)
    open(os.path.join(folder, ".done"), "wb").close()


def build_small(folder, n, ext, writer):
    def make(root):
        for i, path in enumerate(small_paths(root, n, ext)):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            writer(path, i)
    build(folder, make)


def build_many(folder, source, copies):
    """`copies` copies of the small workbooks of `source`, each set in its own folder."""
    def make(root):
        files = [os.path.relpath(os.path.join(top, name), source)
                 for top, _, names in os.walk(source) for name in names if name != ".done"]
        for k in range(copies):
            for rel in files:
                path = os.path.join(root, f"副本{k + 1:03d}", rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                shutil.copyfile(os.path.join(source, rel), path)
    build(folder, make)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "corpus"))
    ap.add_argument("--n", type=int, default=200)
    ap.add_argument("--only", choices=["small", "large", "scan", "many"])
    args = ap.parse_args()
    out = args.out
    if args.only in (None, "small"):
        build_small(os.path.join(out, f"small-xlsx-{args.n}"), args.n, ".xlsx", write_small_xlsx)
        build_small(os.path.join(out, f"small-xls-{args.n}"), args.n, ".xls", write_small_xls)
    if args.only in (None, "many"):
        # 10,000 workbooks: the 200 small .xlsx fifty times.
        small = os.path.join(out, "small-xlsx-200")
        build_small(small, 200, ".xlsx", write_small_xlsx)
        build_many(os.path.join(out, "many-xlsx-10000"), small, 50)
    if args.only in (None, "large"):
        build(os.path.join(out, "large-xlsx"), lambda d: write_large_xlsx(os.path.join(d, "大表.xlsx")))
        build(os.path.join(out, "huge-xlsx"),
              lambda d: write_large_xlsx(os.path.join(d, "大表.xlsx"), HUGE_XLSX_ROWS))
        build(os.path.join(out, "large-xls"), lambda d: write_large_xls(os.path.join(d, "大表.xls")))
        build(os.path.join(out, "large-sst"), lambda d: write_large_sst_xlsx(os.path.join(d, "共享字符串.xlsx")))
    if args.only in (None, "scan"):
        build(os.path.join(out, "scan"), write_scan_tree)


if __name__ == "__main__":
    main()
