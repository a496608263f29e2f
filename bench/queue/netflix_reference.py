#!/usr/bin/env python3
"""The viewing-activity rules written plainly in Python with its `re` module,
as the peer of the C++ parser: reads rows (JSON lines of [title, link, date]),
parses them all a few times, prints the median time as
"peer_python_netflix_parse_100k_ms <ms> ms" and writes the entries it found,
one JSON line each, to the output file for comparison."""
import json
import re
import sys
import time
import unicodedata

ID = re.compile(r"/(?:title|reportproblem)/([0-9]+)")
SEASON = re.compile(r"(?i)\bseason\s+([0-9]{1,4})\b")
DIGITS = re.compile(r"[0-9]+")
LINE_BREAKS = set("\n\x0b\x0c\r\x85\u2028\u2029")


def blank(c):
    return c == "\t" or unicodedata.category(c) == "Zs"


def trim(text, drop):
    start, end = 0, len(text)
    while start < end and drop(text[start]):
        start += 1
    while end > start and drop(text[end - 1]):
        end -= 1
    return text[start:end]


def netflix_id(link):
    if link is None:
        return None
    m = ID.search(link)
    return m.group(1) if m else None


def iso_day(text):
    if text is None:
        return None
    text = trim(text, blank)
    if not text:
        return None
    pieces = text.split("/")
    if len(pieces) != 3 or not all(DIGITS.fullmatch(p) for p in pieces):
        return None
    month, day, year = (int(p) for p in pieces)
    if not (1 <= month <= 12 and 1 <= day <= 31) or year >= 2**63:
        return None
    if year < 100:
        year += 2000
    return "%04d-%02d-%02d" % (year, month, day)


def joins(c):
    # Marks that join the character before them (grapheme Extend, ZWJ, SpacingMark).
    return c == "\u200d" or unicodedata.category(c) in ("Mn", "Me", "Mc")


def quoted_tail(text):
    if not text or text[-1] not in "\"\u201d":
        return None
    end = len(text) - 1
    i = end - 1
    joined = False
    while i >= 0:
        c = text[i]
        if not joined and c in "\"\u201c":
            inner = trim(text[i + 1:end], blank)
            return (inner, i) if inner else None
        joined = joins(c)
        i -= 1
    return None


def parse(title, link, date):
    line = trim(title, lambda c: blank(c) or c in LINE_BREAKS)
    if not line:
        return None
    nid, day = netflix_id(link), iso_day(date)
    tail = quoted_tail(line)
    if tail is None:
        return [line, None, None, None, nid, day]
    episode, start = tail
    head = line[:start].strip(" :")
    pieces = [p for p in (trim(p, blank) for p in head.split(":")) if p]
    label = None
    if not pieces:
        name = head
    elif len(pieces) == 1:
        name = pieces[0]
    else:
        name, label = ": ".join(pieces[:-1]), pieces[-1]
    if not name:
        return None
    number = None
    if label is not None:
        m = SEASON.search(label)
        number = int(m.group(1)) if m else None
    return [name, label, number, episode, nid, day]


def parse_all(rows):
    entries, skipped = [], 0
    for title, link, date in rows:
        e = parse(title, link, date)
        if e is None:
            skipped += 1
        else:
            entries.append(e)
    return entries, skipped


def main():
    rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
    times = []
    for _ in range(4):
        start = time.perf_counter()
        entries, skipped = parse_all(rows)
        times.append((time.perf_counter() - start) * 1000)
    times = sorted(times[1:])
    print("peer_python_netflix_parse_%dk_ms %.1f ms" % (len(rows) // 1000, times[len(times) // 2]))
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        for e in entries:
            out.write(json.dumps(e, ensure_ascii=False, separators=(",", ":")) + "\n")
        out.write(json.dumps({"skipped": skipped}, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main()
