#!/usr/bin/python3
"""Kills tessaly-cli with SIGKILL at random moments of a run over a tree of 200 workbooks
and checks that no workbook is ever lost or damaged.

usage: crash_safety.py [--jobs N] TESSALY_CLI FIXTURES_DIR [TRIALS [MOVE_OUT_BASE]]

--jobs N is passed to every run (several workbooks treated at once); without it the
runs take the program's default.

MOVE_OUT_BASE puts the move-out folders there, such as on another file system (a tmpfs),
where a move is a copy and a removal: a kill between the two leaves the changed workbook
in both places, which is reported (nothing is lost) rather than failed.

After each kill every workbook is at its place and is either byte-identical to its
original or a complete changed workbook that our reader (--preview) and xlrd or openpyxl
read with the new value; no file left by the kill is collected by a later scan; a second
run finishes the job. The killed run keeps a journal: each of its lines names a workbook
that is the file the run saved (a line marked as intended and not confirmed, written just
before the swap, may also name one still untouched), and each changed workbook has its
line. Half of the trials run with --backup --move-out: then every
workbook is in exactly one of its places (its folder or the move-out folder) and the
backup folder holds only untouched copies.
"""
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

import openpyxl
import xlrd

OLD, NEW = "原值OLD", "原值NEW"
CELL = "A2"
TREE_SIZE = 200
FOLDERS = 8
SEED = 20261218
# What the result line of a workbook that failed holds.
FAILURE_MARKS = ("无法", "未修改", "移出失败")
warnings.filterwarnings("ignore")


class Checker:
    def __init__(self, cli, work, jobs):
        self.cli = cli
        self.jobs = ["--jobs", jobs] if jobs else []
        self.work = work
        self.problems = []
        self.oracle_cache = {}
        self.cross_device = False
        self.doubled = 0
        self.env = dict(os.environ, HOME=os.path.join(work, "home"), XDG_STATE_HOME=os.path.join(work, "state"))

    def command(self, args):
        # The pre-read commands never refuse; a run must not refuse while a test oracle
        # has a spreadsheet program open.
        pre_read = "--list" in args or "--preview" in args
        return [self.cli] + ([] if pre_read else ["--no-office-check"] + self.jobs) + args

    def run(self, args):
        result = subprocess.run(self.command(args), env=self.env, capture_output=True)
        if result.returncode not in (0, 1):
            self.problem("%s exits with %d: %s" % (" ".join(args), result.returncode,
                                                    result.stderr.decode("utf-8", "replace")[:300]))
        return result

    def start(self, args):
        return subprocess.Popen(self.command(args), env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def problem(self, text):
        self.problems.append(text)
        print("PROBLEM:", text, flush=True)

    def oracle_value(self, path):
        """A2 of the first sheet as xlrd (.xls) or openpyxl (.xlsx) reads it; None when the
        file cannot be read. Cached by content."""
        with open(path, "rb") as f:
            key = (hashlib.sha256(f.read()).hexdigest(), path.lower().endswith(".xls"))
        if key not in self.oracle_cache:
            try:
                if key[1]:
                    sheet = xlrd.open_workbook(path).sheet_by_index(0)
                    value = sheet.cell_value(1, 0) if sheet.nrows > 1 and sheet.ncols > 0 else ""
                else:
                    book = openpyxl.load_workbook(path)
                    value = book.worksheets[0]["A2"].value
                self.oracle_cache[key] = "" if value is None else str(value)
            except Exception as e:  # noqa: BLE001 - any failure means "cannot be read"
                self.oracle_cache[key] = None
                print("oracle cannot read", path, repr(e)[:200], flush=True)
        return self.oracle_cache[key]

    def preview(self, folder, xlsx):
        """Our reader's value of A2 for each workbook of the scan."""
        args = ["--preview"] + (["--xlsx"] if xlsx else []) + ["--cell", CELL, folder]
        out = self.run(args).stdout.decode("utf-8", "surrogateescape")
        values = {}
        for line in out.splitlines():
            path, _, shown = line.partition("\t")
            values[os.path.normpath(path)] = shown.removeprefix("【 ").removesuffix(" 】")
        return values

    def listed(self, folder):
        paths = set()
        for xlsx in (False, True):
            out = self.run(["--list"] + (["--xlsx"] if xlsx else []) + [folder]).stdout
            paths |= {os.path.normpath(p) for p in
                      out.decode("utf-8", "surrogateescape").splitlines() if p}
        return paths


def replace_args(xlsx, folder, backup_dir=None, move_dir=None):
    args = ["--xlsx"] if xlsx else []
    if backup_dir:
        args += ["--backup", "--move-out", "--backup-dir", backup_dir, "--move-out-dir", move_dir]
    return args + ["--cell", CELL, "--find", "OLD", "--replace", "NEW", folder]


def prepare_pool(checker, fixtures):
    """Copies of the committed fixtures whose A2 our engine sets to OLD and both our reader
    and the oracle then read as OLD: these are the originals of every tree."""
    pool_dir = os.path.join(checker.work, "pool")
    os.makedirs(pool_dir)
    sources = {}
    n = 0
    for folder, _, names in sorted(os.walk(fixtures)):
        for name in sorted(names):
            low = name.lower()
            src = os.path.join(folder, name)
            if not low.endswith((".xls", ".xlsx")) or os.path.islink(src):
                continue
            # Of the hostile inputs, only the intact workbooks are workbooks.
            bad = os.path.relpath(folder, fixtures).split(os.sep)[0] == "bad"
            if bad and not low.startswith("intact"):
                continue
            if os.path.getsize(src) > 256 * 1024:
                continue
            copy = os.path.join(pool_dir, "p%04d%s" % (n, os.path.splitext(low)[1]))
            shutil.copyfile(src, copy)
            sources[copy] = src
            n += 1
    pool = {False: [], True: []}
    for xlsx in (False, True):
        result = checker.run((["--xlsx"] if xlsx else []) + ["--cell", CELL, "--set", OLD, pool_dir])
        good = set()
        for line in result.stdout.decode("utf-8", "surrogateescape").splitlines():
            path, _, text = line.partition("\t")
            if text == "【清空数据并添加】：" + OLD:
                good.add(os.path.normpath(path))
        shown = checker.preview(pool_dir, xlsx)
        for path in sorted(good):
            value = checker.oracle_value(path)
            if shown.get(path) == OLD and value == OLD:
                pool[xlsx].append(read(path))
            elif checker.oracle_value(sources[path]) is not None:
                checker.problem("%s: the oracle reads %r after the change, our reader %r"
                                % (os.path.relpath(sources[path], fixtures), value,
                                   shown.get(path)))
    return pool


def make_tree(root, pool):
    """TREE_SIZE workbooks, half of each format, with unique names in FOLDERS folders, and
    links: every seventh workbook also reached through a link from the next folder, a
    folder link inside the tree (to a folder the scan enters anyway) and two leading out
    of it (the scan enters neither). Returns ({path: original bytes}, {link: its workbook})."""
    originals = {}
    links = {}
    for i in range(TREE_SIZE):
        xlsx = i % 2 == 1
        data = pool[xlsx][(i // 2) % len(pool[xlsx])]
        folder = os.path.join(root, "部门%d" % (i % FOLDERS), "sub" if i % 5 == 0 else "")
        os.makedirs(folder, exist_ok=True)
        path = os.path.normpath(os.path.join(folder, "w%03d%s" % (i, ".xlsx" if xlsx else ".xls")))
        with open(path, "wb") as f:
            f.write(data)
        originals[path] = data
    for i, path in enumerate(sorted(originals)):
        if i % 7 == 0:
            folder = os.path.join(root, "部门%d" % ((i + 1) % FOLDERS))
            link = os.path.join(folder, "链接" + os.path.basename(path))
            os.symlink(os.path.relpath(path, folder), link)
            links[os.path.normpath(link)] = path
    # The scan lists 部门1 before 部门0, so the alias inside the tree is never entered.
    os.symlink("../部门1", os.path.join(root, "部门0", "别名"))
    os.symlink("..", os.path.join(root, "上级"))
    os.symlink("/", os.path.join(root, "根"))
    return originals, links


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_changed(checker, path, shown, where):
    """A changed workbook must be complete: our reader and the oracle read NEW."""
    if shown is not None and shown != NEW:
        checker.problem("%s: %s reads %r in our reader" % (where, path, shown))
        return False
    value = checker.oracle_value(path)
    if value != NEW:
        checker.problem("%s: %s reads %r in the oracle" % (where, path, value))
        return False
    return True


def base_name(name):
    """'w001 (2).xls' -> 'w001.xls': the name a clash in a flat folder was given."""
    stem, ext = os.path.splitext(name)
    if stem.endswith(")") and " (" in stem:
        stem = stem[:stem.rindex(" (")]
    return stem + ext


def check_state(checker, originals, links, tree, backup_dir, move_dir, where, finished):
    """Returns (workbooks checked, workbooks lost or damaged). A workbook reached through
    a link is treated once; moved out through its link, it is copied and stays changed in
    its folder, and the copy carries the link's name."""
    checked = lost = 0
    moved = {}
    if move_dir and os.path.isdir(move_dir):
        for name in os.listdir(move_dir):
            if not name.endswith(".tmp"):
                moved.setdefault(base_name(name), []).append(os.path.join(move_dir, name))
    # Our reader's values, read only where a workbook may have changed.
    changed_kinds = {(tree, p.endswith(".xlsx")) for p, d in originals.items()
                     if os.path.lexists(p) and read(p) != d}
    changed_kinds |= {(move_dir, p.endswith(".xlsx")) for ps in moved.values() for p in ps}
    shown = {}
    for folder, xlsx in changed_kinds:
        shown.update(checker.preview(folder, xlsx))
    for path, data in originals.items():
        checked += 1
        name = os.path.basename(path)
        places = (1 if os.path.lexists(path) else 0) + len(moved.get(name, []))
        if (places == 2 and checker.cross_device and os.path.lexists(path)
                and read(path) == read(moved[name][0])):
            checker.doubled += 1
            places = 1
        if places != 1:
            checker.problem("%s: %s is in %d places" % (where, path, places))
            lost += 1
            continue
        if os.path.lexists(path):
            if read(path) == data:
                continue
            if not check_changed(checker, path, shown.get(path), where):
                lost += 1
        else:
            target = moved[name][0]
            if not check_changed(checker, target, shown.get(target), where):
                lost += 1
    # A copy moved out through a link is a complete changed workbook too.
    for link in links:
        for copy in moved.get(os.path.basename(link), []):
            checked += 1
            if not check_changed(checker, copy, shown.get(copy), where):
                lost += 1
    by_name = {os.path.basename(p): d for p, d in originals.items()}
    by_name.update({os.path.basename(link): originals[path] for link, path in links.items()})
    if backup_dir and os.path.isdir(backup_dir):
        for name in os.listdir(backup_dir):
            if name.endswith(".tmp"):
                continue
            checked += 1
            if by_name.get(base_name(name)) != read(os.path.join(backup_dir, name)):
                checker.problem("%s: backup %s is not an untouched copy" % (where, name))
                lost += 1
    listed = checker.listed(tree)
    stray = listed - set(originals) - set(links)
    if stray:
        checker.problem("%s: the scan collects files that are not workbooks: %s"
                        % (where, sorted(stray)[:5]))
    if finished and not move_dir and listed != set(originals) | set(links):
        checker.problem("%s: the scan after the finishing run differs from the originals"
                        % where)
    return checked, lost


def journal_entries(path):
    """The whole lines of a journal, an intended line left out once its confirmed one came."""
    try:
        with open(path, "rb") as f:
            text = f.read()
    except FileNotFoundError:
        return []
    # A last line without its line end was cut short by the kill.
    entries = [json.loads(line) for line in text.split(b"\n")[:-1]]
    key = lambda e: (e["path"], e["sheetIndex"], e["cell"], e["sha256"])
    confirmed = {key(e) for e in entries if not e.get("intended")}
    return [e for e in entries if not e.get("intended") or key(e) not in confirmed]


def sha256_of(path):
    return hashlib.sha256(read(path)).hexdigest() if os.path.isfile(path) else None


def check_journal(checker, journal, originals, links, move_dir, where):
    """Each line names a workbook that is the file the run saved, and each workbook the
    killed run changed or moved out has a line."""
    named = set()
    for entry in journal_entries(journal):
        path = os.path.normpath(entry["path"])
        original = links.get(path, path)
        if original not in originals or entry["new"] != NEW:
            checker.problem("%s: journal line for %s, %r" % (where, path, entry["new"]))
            continue
        named.add(path)
        if entry.get("intended"):
            # Killed at the swap: before it the workbook is untouched, after it the saved
            # file is in its folder or already moved out under its name.
            places = [path] + ([os.path.join(move_dir, os.path.basename(path))] if move_dir else [])
            untouched = os.path.lexists(original) and read(original) == originals[original]
            if not untouched and entry["sha256"] not in {sha256_of(p) for p in places}:
                checker.problem("%s: intended journal line for %s matches no file" % (where, path))
        elif sha256_of(entry["movedTo"] or path) != entry["sha256"]:
            checker.problem("%s: journal line for %s is not the saved file" % (where, path))
    moved = ({base_name(name) for name in os.listdir(move_dir) if not name.endswith(".tmp")}
             if move_dir and os.path.isdir(move_dir) else set())
    for path, data in originals.items():
        aliases = {path} | {link for link, target in links.items() if target == path}
        changed = (not os.path.lexists(path) or read(path) != data
                   or any(os.path.basename(p) in moved for p in aliases))
        if changed and not aliases & named:
            checker.problem("%s: %s was changed and its journal has no line for it" % (where, path))


def dangling(links):
    return {link for link in links if os.path.islink(link) and not os.path.exists(link)}


def leftovers(*folders):
    n = 0
    for folder in folders:
        if folder and os.path.isdir(folder):
            for _, _, names in os.walk(folder):
                n += sum(1 for name in names if name.endswith(".tmp"))
    return n


def main():
    argv = sys.argv[1:]
    jobs = None
    if argv[:1] == ["--jobs"]:
        jobs, argv = argv[1], argv[2:]
    cli, fixtures = os.path.abspath(argv[0]), os.path.abspath(argv[1])
    trials = int(argv[2]) if len(argv) > 2 else 50
    move_base = os.path.abspath(argv[3]) if len(argv) > 3 else None
    rng = random.Random(SEED)
    work = tempfile.mkdtemp(prefix="tessaly-crash-")
    checker = Checker(cli, work, jobs)
    started = time.monotonic()
    try:
        pool = prepare_pool(checker, fixtures)
        print("originals: %d .xls, %d .xlsx" % (len(pool[False]), len(pool[True])), flush=True)
        if not pool[False] or not pool[True]:
            checker.problem("no fixture of each format can be changed and read back")
            return 1

        # How long an undisturbed run of each format takes, and that it changes everything.
        duration = {}
        for xlsx in (False, True):
            tree = os.path.join(work, "measure%d" % xlsx)
            originals, _ = make_tree(tree, pool)
            t0 = time.monotonic()
            result = checker.run(replace_args(xlsx, tree))
            duration[xlsx] = time.monotonic() - t0
            if result.returncode != 0:
                checker.problem("an undisturbed run exits with %d" % result.returncode)
            ext = ".xlsx" if xlsx else ".xls"
            shown = checker.preview(tree, xlsx)
            for path in originals:
                if path.endswith(ext):
                    check_changed(checker, path, shown.get(path), "undisturbed run")
            shutil.rmtree(tree)
        print("undisturbed run: %.2f s (.xls), %.2f s (.xlsx)" % (duration[False], duration[True]),
              flush=True)

        kills = checked = lost = left = 0
        for trial in range(trials):
            xlsx = trial % 2 == 1
            with_options = trial >= trials // 2
            base = os.path.join(work, "trial%02d" % trial)
            tree = os.path.join(base, "tree")
            backup_dir = os.path.join(base, "backup") if with_options else None
            move_dir = None
            if with_options:
                move_dir = os.path.join(move_base or base, "moved-%d-%02d" % (os.getpid(), trial))
                checker.cross_device = os.stat(move_base or work).st_dev != os.stat(work).st_dev
            originals, links = make_tree(tree, pool)
            args = replace_args(xlsx, tree, backup_dir, move_dir)
            delay = rng.uniform(0, duration[xlsx] * 0.8)
            journal = os.path.join(base, "journal.jsonl")
            process = checker.start(["--journal", journal] + args)
            time.sleep(delay)
            if process.poll() is None:
                process.kill()
                kills += 1
            process.wait()
            where = "trial %d (%s%s, killed after %.3f s)" % (
                trial, "xlsx" if xlsx else "xls", ", backup+move-out" if with_options else "",
                delay)
            c, l = check_state(checker, originals, links, tree, backup_dir, move_dir, where, False)
            check_journal(checker, journal, originals, links, move_dir, where)
            checked += c
            lost += l
            left += leftovers(tree, backup_dir, move_dir)

            finish = checker.run(args)
            # A workbook moved out through its other path leaves its link dangling, which
            # a later run cannot open; any other failure is a problem.
            lines = finish.stdout.decode("utf-8", "surrogateescape").splitlines()
            failures = [line for line in lines
                        if any(mark in line.partition("\t")[2] for mark in FAILURE_MARKS)]
            unexpected = [line for line in failures
                          if line.partition("\t")[0] not in dangling(links)]
            if unexpected or finish.returncode != (1 if failures else 0):
                checker.problem("%s: the finishing run exits with %d" % (where, finish.returncode))
            c, l = check_state(checker, originals, links, tree, backup_dir, move_dir,
                               where + ", finished", True)
            checked += c
            lost += l
            ext = ".xlsx" if xlsx else ".xls"
            for path, data in originals.items():
                if path.endswith(ext) and os.path.lexists(path) and read(path) == data:
                    checker.problem("%s: %s still unchanged after the finishing run" % (where, path))
                if not path.endswith(ext) and read(path) != data:
                    checker.problem("%s: %s of the other format was touched" % (where, path))
            shutil.rmtree(base)
            if move_dir:
                shutil.rmtree(move_dir, ignore_errors=True)

        print("trials %d, kills %d, workbooks checked %d, workbooks lost or damaged %d, "
              "temporary files left by kills %d, left in both places by a cross-device move %d, "
              "%.0f s" % (trials, kills, checked, lost, left, checker.doubled,
                          time.monotonic() - started), flush=True)
        return 1 if checker.problems else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
