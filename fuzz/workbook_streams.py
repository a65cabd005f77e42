#!/usr/bin/python3
"""Writes the Workbook stream of every .xls under FIXTURES into CORPUS (the seeds of
fuzz_xls_stream). Files that are not readable compound files are skipped.

usage: workbook_streams.py FIXTURES CORPUS
"""
import hashlib
import os
import struct
import sys

END = 0xFFFFFFFE


def chain(table, start, limit):
    out, seen = [], set()
    while start < len(table) and start not in seen and len(out) < limit:
        seen.add(start)
        out.append(start)
        start = table[start]
    return out


def workbook_stream(data):
    if data[:8] != bytes.fromhex("D0CF11E0A1B11AE1"):
        return None
    shift, mini_shift = struct.unpack_from("<HH", data, 30)
    size = 1 << shift
    fat_count, dir_start = struct.unpack_from("<II", data, 44)
    cutoff, mini_fat_start, mini_fat_count, difat_start, difat_count = struct.unpack_from("<IIIII", data, 56)

    def sector(n):
        return data[(n + 1) * size:(n + 2) * size]

    difat = list(struct.unpack_from("<109I", data, 76))
    n = difat_start
    for _ in range(difat_count):
        block = struct.unpack("<%dI" % (size // 4), sector(n))
        difat += block[:-1]
        n = block[-1]
    fat = []
    for s in difat[:fat_count]:
        fat += struct.unpack("<%dI" % (size // 4), sector(s).ljust(size, b"\0"))
    limit = len(data) // size + 1
    directory = b"".join(sector(s) for s in chain(fat, dir_start, limit))
    entries = []
    for at in range(0, len(directory) - 127, 128):
        name_len = struct.unpack_from("<H", directory, at + 64)[0]
        name = directory[at:at + max(0, name_len - 2)].decode("utf-16-le", "replace")
        kind = directory[at + 66]
        start, length = struct.unpack_from("<II", directory, at + 116)
        entries.append((name, kind, start, length))
    if not entries:
        return None
    root = entries[0]
    for name, kind, start, length in entries:
        if kind != 2 or name.lower() != "workbook":
            continue
        if length >= cutoff:
            return b"".join(sector(s) for s in chain(fat, start, limit))[:length]
        mini_stream = b"".join(sector(s) for s in chain(fat, root[2], limit))
        mini_fat = []
        for s in chain(fat, mini_fat_start, limit):
            mini_fat += struct.unpack("<%dI" % (size // 4), sector(s).ljust(size, b"\0"))
        mini = 1 << mini_shift
        return b"".join(mini_stream[m * mini:(m + 1) * mini]
                        for m in chain(mini_fat, start, limit * 8))[:length]
    return None


def main():
    fixtures, corpus = sys.argv[1], sys.argv[2]
    os.makedirs(corpus, exist_ok=True)
    for folder, _, names in os.walk(fixtures):
        for name in names:
            if not name.lower().endswith(".xls"):
                continue
            try:
                with open(os.path.join(folder, name), "rb") as f:
                    stream = workbook_stream(f.read())
            except (struct.error, IndexError, ValueError):
                stream = None
            if stream and len(stream) <= 1024 * 1024:
                out = os.path.join(corpus, "seed-" + hashlib.sha1(stream).hexdigest()[:16])
                if not os.path.exists(out):
                    with open(out, "wb") as f:
                        f.write(stream)


if __name__ == "__main__":
    main()
