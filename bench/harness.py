#!/usr/bin/python3
"""Times tessaly-cli against its peers on fresh copies of the generated corpora and writes
the results (Markdown table and bar chart). Started by bench/run, which builds first.

    harness.py --cli PATH [--quick] [--n N] [--cases a,b] [--tools a,b] [--out DIR]
"""
import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PY = "/usr/bin/python3"
FIND = "旧公司"
REPLACE = "新公司"
TOOLS = ["tessaly", "tessaly-j1", "openpyxl", "uno", "floor", "nosync"]
# A 2-core machine, as `taskset -c 0,1` gives it to every tool of the case.
TWO_CORE_TOOLS = ["tessaly", "tessaly-j1", "floor"]
TWO_CORES = ["taskset", "-c", "0,1"]
# Many small workbooks in one run: memory and the cost per workbook.
MANY_TOOLS = ["tessaly", "floor"]
MANY = 10000
SCAN_TOOLS = ["tessaly", "find"]
# An edit of one cell in the middle of a large sheet, against what reading the sheet once
# costs at least.
MIDDLE_TOOLS = ["tessaly", "floor", "inflate"]
# Put before every timed command: a raised CPU priority, when this runs as root, so that
# other work on the machine disturbs the timings less (every tool gets the same).
PRIORITY = []


class Case:
    """`cell`: with it, tessaly-cli sets that cell to the replacement text (instead of a
    find-and-replace in A2)."""

    def __init__(self, name, title, corpus, xlsx, large=False, scan=False, cell=None,
                 two_cores=False, many=False):
        self.name, self.title, self.corpus = name, title, corpus
        self.xlsx, self.large, self.scan, self.cell = xlsx, large, scan, cell
        self.two_cores, self.many = two_cores, many

    def tools(self):
        if self.scan:
            return SCAN_TOOLS
        if self.two_cores:
            return TWO_CORE_TOOLS
        if self.many:
            return MANY_TOOLS
        if self.cell:
            return MIDDLE_TOOLS
        # fsync switched off is a diagnostic: how much of tessaly-cli's time is the disk's
        return [t for t in TOOLS if (self.xlsx or t != "openpyxl") and (t != "nosync" or not self.large)]


def cases(n):
    return [
        Case("small-xlsx", f"{n} small .xlsx", f"small-xlsx-{n}", xlsx=True),
        Case("small-xls", f"{n} small .xls", f"small-xls-{n}", xlsx=False),
        Case("small-xlsx-2core", f"{n} small .xlsx, 2 cores", f"small-xlsx-{n}", xlsx=True, two_cores=True),
        Case("small-xls-2core", f"{n} small .xls, 2 cores", f"small-xls-{n}", xlsx=False, two_cores=True),
        Case("many-xlsx", f"{MANY:,} small .xlsx", f"many-xlsx-{MANY}", xlsx=True, many=True),
        Case("large-xlsx", "large .xlsx (100,000 rows), one edit", "large-xlsx", xlsx=True, large=True),
        Case("large-xlsx-mid", "large .xlsx (100,000 rows), one edit in the middle", "large-xlsx",
             xlsx=True, large=True, cell="E50000"),
        Case("huge-xlsx-mid", "huge .xlsx (300,000 rows), one edit in the middle", "huge-xlsx",
             xlsx=True, large=True, cell="E150000"),
        Case("large-xls", "large .xls (65,000 rows), one edit", "large-xls", xlsx=False, large=True),
        Case("scan", "scan of 100,000 files in 10,000 folders", "scan", xlsx=False, scan=True),
    ]


def command(tool, case, folder, cli):
    """The command line of one tool on one case's working folder."""
    if case.two_cores:
        return [*TWO_CORES, *tool_command(tool, case, folder, cli)]
    return tool_command(tool, case, folder, cli)


def tool_command(tool, case, folder, cli):
    ext_flag = ["--xlsx"] if case.xlsx else []
    if tool == "tessaly" and case.scan:
        return [cli, "--list", folder]
    if tool == "find":
        return ["find", folder, "-name", "*.xls"]
    if tool == "nosync":
        return ["eatmydata", *tool_command("tessaly", case, folder, cli)]
    if tool == "tessaly-j1":
        return [*tool_command("tessaly", case, folder, cli), "--jobs", "1"]
    if tool == "tessaly" and case.cell:
        return [cli, *ext_flag, "--no-office-check", "--cell", case.cell, "--set", REPLACE, folder]
    if tool == "tessaly":
        return [cli, *ext_flag, "--no-office-check", "--cell", "A2",
                "--find", FIND, "--replace", REPLACE, folder]
    if tool == "inflate":
        return [PY, os.path.join(HERE, "floor_copy.py"), "--xlsx", "--inflate", folder]
    if tool == "openpyxl":
        return [PY, os.path.join(HERE, "peer_openpyxl.py"), "--find", FIND, "--replace", REPLACE, folder]
    if tool == "uno":
        return [PY, os.path.join(HERE, "peer_uno.py"), *ext_flag,
                "--find", FIND, "--replace", REPLACE, folder]
    if tool == "floor":
        # cp, then fsync of every copied workbook: what writing each file anew costs at least.
        copy = folder + ".copy"
        return ["sh", "-c", 'cp -r "$1" "$2" && find "$2" -type f ! -name .done -print0 | xargs -0 sync',
                "floor", folder, copy]
    raise ValueError(tool)


def workbook_paths(folder, xlsx):
    ext = ".xlsx" if xlsx else ".xls"
    for top, _, files in os.walk(folder):
        for name in files:
            if name.lower().endswith(ext):
                yield os.path.join(top, name)


def read_a2(path, xlsx):
    if xlsx:
        import openpyxl
        wb = openpyxl.load_workbook(path, read_only=True)
        try:
            for row in wb.worksheets[0].iter_rows(min_row=2, max_row=2, max_col=1, values_only=True):
                return row[0]
            return None
        finally:
            wb.close()
    import xlrd
    book = xlrd.open_workbook(path, on_demand=True)
    return book.sheet_by_index(0).cell_value(1, 0)


def cell_holds_replacement(path, cell):
    """Whether the first sheet's `cell` holds just the replacement text, found by a plain
    search of the sheet XML (openpyxl would take longer than the edit by far)."""
    import re
    import zipfile
    with zipfile.ZipFile(path) as z:
        xml = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
    m = re.search(r'<c r="%s"[^>]*>(.*?)</c>' % cell, xml)
    return bool(m) and re.sub(r"<[^>]+>", "", m.group(1)) == REPLACE


def check_changed(folder, case):
    """How many workbooks hold the replaced text in the case's cell, and how many there are
    (of many, every 50th: reading them all back takes longer than the runs)."""
    paths = sorted(workbook_paths(folder, case.xlsx))
    if case.many:
        paths = paths[::50]
    good = 0
    for path in paths:
        try:
            if case.cell:
                good += cell_holds_replacement(path, case.cell)
                continue
            value = read_a2(path, case.xlsx)
        except Exception:
            continue
        good += isinstance(value, str) and REPLACE in value and FIND not in value
    return good, len(paths)


def run_once(cmd, workdir):
    """Wall time and CPU time (user + system) in seconds, peak resident memory in KiB and
    exit status of one run. /usr/bin/time gives the peak; the CPU time comes from the
    wait itself, to the microsecond (time prints hundredths)."""
    fd, timefile = tempfile.mkstemp(prefix="time-", dir=workdir)
    os.close(fd)
    errfile = timefile + ".err"
    with open(errfile, "wb") as err:
        start = time.perf_counter()
        proc = subprocess.Popen([*PRIORITY, "/usr/bin/time", "-f", "%M", "-o", timefile, *cmd],
                                stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    with open(timefile) as f:
        lines = [l for l in f.read().splitlines() if l.strip()]
    peak = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    with open(errfile, "rb") as f:
        errors = f.read().decode("utf-8", "replace").strip().splitlines()
    return wall, usage.ru_utime + usage.ru_stime, peak, proc.returncode, errors[-1] if errors else ""


def fresh_copy(src, workdir, tag):
    """A new copy for each run. Nothing is removed until every case has run: on a file
    system mounted with online discard, or ext4 without a journal (which avoids reusing
    the inodes of files deleted moments ago), removing files slows the creates and syncs
    that follow, and would charge one tool for the copy of another."""
    dst = os.path.join(workdir, tag)
    subprocess.run(["cp", "-a", src, dst], check=True)
    os.sync()  # the copy's own write-back must not land in the timed run
    return dst


def measure_once(case, tool, rep, result, src, workdir, cli):
    """One run of one tool, on a fresh copy of the corpus (the scan reads the corpus itself)."""
    folder = src if case.scan else fresh_copy(src, workdir, f"{tool}-{rep + 1}")
    wall, cpu, peak, status, lasterr = run_once(command(tool, case, folder, cli), workdir)
    result["runs"].append(wall)
    result["cpus"].append(cpu)
    result["peaks"].append(peak)
    result["status"].append(status)
    if status != 0:
        result["note"] = f"exit {status}: {lasterr}"[:120]
    if rep == 0 and not case.scan and tool not in ("floor", "inflate"):
        good, total = check_changed(folder, case)
        result["changed"] = (good, total)
        if good != total and not result["note"]:
            result["note"] = f"only {good} of {total} changed"
    print(f"  {case.name:10} {tool:8} run {rep + 1}: {wall:8.3f} s "
          f"{peak / 1024:8.1f} MiB exit {status}", file=sys.stderr, flush=True)


def measure_case(case, tools, repeats, corpus_root, work_root, cli):
    """The case's tools taken in turn, one run each per round, so that a drift of the
    machine (the disk's sync time varies) falls on every tool alike."""
    src = os.path.join(corpus_root, case.corpus)
    workdir = tempfile.mkdtemp(prefix=f"{case.name}-", dir=work_root)
    results = {t: {"case": case.name, "tool": t, "runs": [], "cpus": [], "peaks": [], "status": [],
                   "note": ""}
               for t in tools}
    if case.scan:  # one warm-up each, so that every timed scan finds the tree cached
        for tool in tools:
            subprocess.run(command(tool, case, src, cli), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    for rep in range(max(repeats[t] for t in tools)):
        for tool in tools:
            if rep < repeats[tool]:
                measure_once(case, tool, rep, results[tool], src, workdir, cli)
    for r in results.values():
        r["median"] = statistics.median(r["runs"])
        r["best"] = min(r["runs"])
        r["cpu"] = statistics.median(r["cpus"])
        r["peak"] = max(r["peaks"])
    return results


def repeats_for(case, tool, quick):
    slow = tool in ("openpyxl", "uno")
    if case.many:
        return 1 if quick else 3
    if quick:
        return 1 if slow else 3
    if case.large and slow:
        return 1 if tool == "uno" else 2
    return 3 if tool == "openpyxl" else 2 if tool == "uno" else 5


def mount_options(path):
    fs = subprocess.run(["findmnt", "-T", path, "-no", "FSTYPE,OPTIONS"], capture_output=True, text=True)
    return " ".join(fs.stdout.split()) if fs.returncode == 0 else "unknown"


def is_mount_point(path):
    return subprocess.run(["mountpoint", "-q", path]).returncode == 0


class Scratch:
    """Where the runs' copies go: by default a folder beside the corpora, on the machine's
    own file system, as a user's files would be; with `image`, a fresh ext4 file system in
    an image file mounted with its defaults (journal on, needs root), which keeps the runs
    apart from whatever else the disk has been doing (files created and deleted just
    before slow the creates and syncs that follow) at the cost of a loop device between
    the syncs and the disk."""

    def __init__(self, corpus, image, image_size="8G"):
        self.want_image = image
        self.path = os.path.join(corpus, "scratch")
        self.image = os.path.join(corpus, "scratch.img")
        self.size = image_size
        self.description = ""

    def __enter__(self):
        self._remove()
        os.makedirs(self.path)
        if self.want_image and os.geteuid() == 0 and self._mount_image():
            self.description = (f"fresh ext4 image ({mount_options(self.path)}), "
                                f"on {mount_options(os.path.dirname(self.image))}")
        else:
            self.description = f"{mount_options(self.path)} (a folder beside the corpora)"
        os.sync()
        time.sleep(2)
        return self

    def __exit__(self, *exc):
        self._remove()

    def _mount_image(self):
        steps = [["truncate", "-s", self.size, self.image],
                 ["mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", self.image],
                 ["mount", "-o", "loop", self.image, self.path]]
        for step in steps:
            if subprocess.run(step, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
                if os.path.exists(self.image):
                    os.unlink(self.image)
                return False
        return True

    def _remove(self):
        if os.path.isdir(self.path) and is_mount_point(self.path):
            # A process that has just ended may hold the file system for a moment.
            for _ in range(20):
                if subprocess.run(["umount", self.path], stderr=subprocess.DEVNULL).returncode == 0:
                    break
                time.sleep(0.5)
            else:
                subprocess.run(["umount", "--lazy", self.path], check=True)
        shutil.rmtree(self.path, ignore_errors=True)
        if os.path.exists(self.image):
            os.unlink(self.image)


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def machine_description(load_at_start, scratch):
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    mem_kib = 0
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal"):
                mem_kib = int(line.split()[1])
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip() or "unknown"
    office = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.strip()
    import openpyxl
    return [
        ("CPU", f"{cpu}, {os.cpu_count()} threads (nproc {len(os.sched_getaffinity(0))})"),
        ("Memory", f"{mem_kib / 1024 / 1024:.1f} GiB"),
        ("Kernel", f"{platform.system()} {platform.release()}"),
        ("File system of the runs", scratch.description),
        ("Peers", f"Python {platform.python_version()}, openpyxl {openpyxl.__version__}, "
                  f"{office.split(' ')[0] + ' ' + office.split(' ')[1] if office else 'LibreOffice ?'}"),
        ("Tessaly", f"commit {commit}, Release build"),
        ("Priority of the timed commands", " ".join(PRIORITY) or "normal"),
        ("Load average (1, 5, 15 min)", f"{load_at_start} at the start, {load_average()} at the end "
                                        "(other work on the machine makes the times noisier)"),
        ("Date", time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())),
    ]


def items_in(case, n):
    if case.many:
        return MANY
    return 1 if case.large else n if not case.scan else None


def fmt_ratio(x):
    if x is None:
        return "n/a"
    return f"{x:.2f}" if x < 10 else f"{x:,.1f}" if x < 100 else f"{x:,.0f}"


# (target, case, numerator tool, denominator tool, bound, at least): the ratio of the
# numerator's time to the denominator's must be at least (or at most) the bound.
TARGETS = [
    ("small .xlsx: faster than openpyxl", "small-xlsx", "openpyxl", "tessaly", 30, True),
    ("small .xlsx: faster than LibreOffice UNO", "small-xlsx", "uno", "tessaly", 300, True),
    ("small .xlsx: time / floor", "small-xlsx", "tessaly", "floor", 1, False),
    ("small .xls: faster than LibreOffice UNO", "small-xls", "uno", "tessaly", 300, True),
    ("small .xls: time / floor", "small-xls", "tessaly", "floor", 1, False),
    ("small .xlsx, 2 cores: time / floor", "small-xlsx-2core", "tessaly", "floor", 2, False),
    ("small .xls, 2 cores: time / floor", "small-xls-2core", "tessaly", "floor", 2, False),
    ("large .xlsx: faster than openpyxl", "large-xlsx", "openpyxl", "tessaly", 30, True),
    ("large .xls: time / floor", "large-xls", "tessaly", "floor", 2, False),
    ("large .xlsx, middle edit: time / (copy + fsync + one inflate)", "large-xlsx-mid", "tessaly", "inflate", 3,
     False),
    ("huge .xlsx, middle edit: time / (copy + fsync + one inflate)", "huge-xlsx-mid", "tessaly", "inflate", 3,
     False),
    ("scan: time / find", "scan", "tessaly", "find", 2, False),
]


def targets(results):
    """(target, required, measured on wall time, the same on CPU time, met) rows; met is
    None when a side was not measured or failed."""
    def value(case, tool, key):
        r = results.get((case, tool))
        return r[key] if r and all(s == 0 for s in r["status"]) else None

    def ratio(case, a, b, key):
        x, y = value(case, a, key), value(case, b, key)
        return x / y if x is not None and y else None

    rows = []
    for name, case, a, b, bound, at_least in TARGETS:
        wall, cpu = ratio(case, a, b, "median"), ratio(case, a, b, "cpu")
        met = None if wall is None else wall >= bound if at_least else wall <= bound
        rows.append((name, f"{'≥' if at_least else '≤'} {bound}×",
                     fmt_ratio(wall) + "×" if wall else "n/a", fmt_ratio(cpu) + "×" if cpu else "n/a", met))
    def insert_before(name, row):
        at = next((i for i, r in enumerate(rows) if r[0] == name), len(rows))
        rows.insert(at, row)

    insert_before("small .xls: faster than LibreOffice UNO",
                  ("small .xls: faster than openpyxl", "≥ 30×", "n/a: openpyxl has no .xls", "", None))
    mib = value("large-xlsx", "tessaly", "peak")
    mib = mib / 1024 if mib else None
    insert_before("large .xls: time / floor",
                  ("large .xlsx: peak memory", "< 64 MiB", f"{mib:.1f} MiB" if mib else "n/a", "",
                   mib < 64 if mib else None))
    cpu = value("large-xlsx-mid", "tessaly", "cpu")
    rows.append(("large .xlsx, middle edit: CPU time", "≤ 0.4 s", "", f"{cpu:.3f} s" if cpu is not None else "n/a",
                 cpu <= 0.4 if cpu is not None else None))
    many_mib = value("many-xlsx", "tessaly", "peak")
    many_mib = many_mib / 1024 if many_mib else None
    rows.append((f"{MANY:,} small .xlsx: peak memory", "< 64 MiB", f"{many_mib:.1f} MiB" if many_mib else "n/a", "",
                 many_mib < 64 if many_mib else None))
    many, few = value("many-xlsx", "tessaly", "median"), value("small-xlsx", "tessaly", "median")
    if many is not None and few is not None and FEW_ITEMS:
        per = (many / MANY) / (few / FEW_ITEMS[0])
        rows.append((f"{MANY:,} small .xlsx: time per workbook / that of the {FEW_ITEMS[0]}", "≤ 1.2×",
                     fmt_ratio(per) + "×", "", per <= 1.2))
    mid_mib = value("large-xlsx-mid", "tessaly", "peak")
    mid_mib = mid_mib / 1024 if mid_mib else None
    rows.append(("large .xlsx, middle edit: peak memory", "< 32 MiB", f"{mid_mib:.1f} MiB" if mid_mib else "n/a", "",
                 mid_mib < 32 if mid_mib else None))
    return rows


# The number of small workbooks of the run, for the per-workbook comparison.
FEW_ITEMS = []

TOOL_NAMES = {"tessaly": "tessaly-cli", "tessaly-j1": "tessaly-cli --jobs 1", "openpyxl": "openpyxl script", "uno": "LibreOffice UNO",
              "floor": "floor (cp + fsync)", "inflate": "floor + one inflate of the sheet",
              "find": "find -name '*.xls'",
              "nosync": "tessaly-cli, fsync off (diagnostic)"}


def write_markdown(path, results, case_list, n, quick, machine, cli_ok):
    lines = ["# Benchmark results", ""]
    lines.append("Produced by `bench/run`" + (" --quick" if quick else "") +
                 f"; small corpora of {n} workbooks of 20 x 10 cells, A2 changed by find-and-replace "
                 "in each. Every run on a fresh copy of the corpus, page cache warm; the tools of a case take "
                 "turns, one run each per round. Median and best wall time, median CPU time (user + system).")
    lines += ["", "| Machine | |", "| --- | --- |"]
    lines += [f"| {k} | {v} |" for k, v in machine]
    lines += ["", "## Times", "",
              "| Case | Tool | Runs | Median (s) | Best (s) | CPU (s) | Per workbook (ms) | Peak memory (MiB) | × tessaly-cli | Changed | Note |",
              "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"]
    for case in case_list:
        base = results.get((case.name, "tessaly"))
        for tool in case.tools():
            r = results.get((case.name, tool))
            if r is None:
                if tool == "tessaly" and not cli_ok:
                    lines.append(f"| {case.title} | {TOOL_NAMES[tool]} | 0 | | | | | | | | not built |")
                continue
            per = items_in(case, n)
            per_ms = f"{r['median'] / per * 1000:,.1f}" if per else ""
            rel = fmt_ratio(r["median"] / base["median"]) if base and base["median"] > 0 else ""
            changed = "%d/%d" % r["changed"] if "changed" in r else ""
            lines.append(f"| {case.title} | {TOOL_NAMES[tool]} | {len(r['runs'])} | {r['median']:,.3f} | "
                         f"{r['best']:,.3f} | {r['cpu']:,.3f} | {per_ms} | {r['peak'] / 1024:,.1f} | {rel} | {changed} | {r['note']} |")
    lines += ["", "## Targets", "",
              "Judged on the median wall times; the same ratio on CPU time (user + system) shows "
              "what is left when waiting for the disk is taken out.", "",
              "| Target | Required | Measured | On CPU time | Met |", "| --- | --- | --- | --- | --- |"]
    for name, want, got, cpu, met in targets(results):
        lines.append(f"| {name} | {want} | {got} | {cpu} | "
                     f"{'met' if met else 'not met' if met is False else 'n/a'} |")
    lines += ["", "The LibreOffice figures include starting and stopping the office once for the batch. "
              "Its peak memory is that of the largest process (the office), as `/usr/bin/time` reports. "
              "The floor copies the corpus with `cp -r` and then fsyncs every copied file with `sync FILE...`. "
              "The fsync-off row runs tessaly-cli under `eatmydata`, which turns fsync into a no-op: it is "
              "not a way to run it, only a measure of how much of its time the disk's syncs take.",
              ""]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def write_chart(path, results, case_list):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    tools = ["tessaly", "tessaly-j1", "nosync", "openpyxl", "uno", "floor", "inflate", "find"]
    colors = {"tessaly": "#1f77b4", "tessaly-j1": "#17becf", "openpyxl": "#ff7f0e", "uno": "#2ca02c", "floor": "#7f7f7f",
              "inflate": "#bcbd22", "find": "#9467bd", "nosync": "#aec7e8"}
    shown = [c for c in case_list if any((c.name, t) in results for t in tools)]
    fig, axes = plt.subplots(1, 2, figsize=(14, 5.5))
    width = 0.2
    for ax, key, label in ((axes[0], "median", "median wall time (s, log scale)"),
                           (axes[1], "peak", "peak memory (MiB, log scale)")):
        labelled = set()
        for j, case in enumerate(shown):
            present = [t for t in tools if (case.name, t) in results]
            for i, tool in enumerate(present):
                r = results[(case.name, tool)]
                y = r[key] / 1024 if key == "peak" else r[key]
                x = j + (i - (len(present) - 1) / 2) * width
                bar = ax.bar([x], [y], width, color=colors[tool],
                             label=None if tool in labelled else TOOL_NAMES[tool])
                labelled.add(tool)
                ax.annotate(f"{y:.3g}", (x, y), ha="center", va="bottom", fontsize=7,
                            xytext=(0, 2), textcoords="offset points")
        ax.set_yscale("log")
        ax.set_xticks(range(len(shown)))
        ax.set_xticklabels([c.name for c in shown])
        ax.set_ylabel(label)
        ax.grid(axis="y", which="both", alpha=0.3)
    handles, labels = axes[0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=len(labels), fontsize=8, frameon=False)
    fig.suptitle("tessaly-cli against openpyxl, LibreOffice UNO and the floor")
    fig.tight_layout(rect=(0, 0.06, 1, 1))
    fig.savefig(path, dpi=110)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True, help="the tessaly-cli binary")
    ap.add_argument("--quick", action="store_true", help="N=20 and fewer runs")
    ap.add_argument("--n", type=int, help="small workbooks per format (default 200, quick 20)")
    ap.add_argument("--cases", help="comma-separated: small-xlsx,small-xls,small-xlsx-2core,small-xls-2core,"
                                    "many-xlsx,large-xlsx,large-xlsx-mid,huge-xlsx-mid,large-xls,scan")
    ap.add_argument("--tools", help="comma-separated: tessaly,tessaly-j1,openpyxl,uno,floor,inflate,find")
    ap.add_argument("--corpus", default=os.path.join(HERE, "corpus"))
    ap.add_argument("--scratch", choices=["folder", "image"], default="folder",
                    help="where the runs' copies go: a folder on the machine's file system, "
                         "or a fresh ext4 image (root)")
    ap.add_argument("--out", help="results folder (default bench/results, quick bench/results/quick)")
    ap.add_argument("--no-priority", action="store_true",
                    help="run the timed commands at normal priority (default as root: nice -10)")
    args = ap.parse_args()
    if os.geteuid() == 0 and not args.no_priority:
        PRIORITY[:] = ["nice", "-n", "-10"]
    n = args.n or (20 if args.quick else 200)
    FEW_ITEMS[:] = [n]
    out = args.out or os.path.join(HERE, "results", "quick" if args.quick else "")
    os.makedirs(out, exist_ok=True)
    subprocess.run([PY, os.path.join(HERE, "make_corpus.py"), "--out", args.corpus, "--n", str(n)],
                   check=True)
    case_list = cases(n)
    if args.cases:
        wanted = args.cases.split(",")
        case_list = [c for c in case_list if c.name in wanted]
    elif args.quick:  # the 10,000 workbooks take minutes
        case_list = [c for c in case_list if not c.many]
    tool_filter = set(args.tools.split(",")) if args.tools else None
    cli_ok = os.access(args.cli, os.X_OK)
    if not cli_ok:
        print(f"warning: {args.cli} is not built; tessaly-cli is left out", file=sys.stderr)
    results = {}
    started = time.monotonic()
    load_at_start = load_average()
    with Scratch(args.corpus, args.scratch == "image") as scratch:
        for case in case_list:
            tools = [t for t in case.tools() if not (tool_filter and t not in tool_filter)
                     and not (t in ("tessaly", "nosync") and not cli_ok)]
            if not tools:
                continue
            repeats = {t: repeats_for(case, t, args.quick) for t in tools}
            for tool, r in measure_case(case, tools, repeats, args.corpus, scratch.path, args.cli).items():
                results[(case.name, tool)] = r
        machine = machine_description(load_at_start, scratch)
    md = os.path.join(out, "results.md")
    write_markdown(md, results, case_list, n, args.quick, machine, cli_ok)
    write_chart(os.path.join(out, "results.png"), results, case_list)
    print(f"done in {time.monotonic() - started:.0f} s: {md}", file=sys.stderr)
    with open(md, encoding="utf-8") as f:
        print(f.read())


if __name__ == "__main__":
    main()
