#!/usr/bin/env python3
"""Computes the Claude and Codex day totals of a home folder's conversation logs by the
counting rules, independently of the C++ scan, and compares them with its output.

    check_totals.py HOME [SCAN_OUTPUT]

Prints the two payloads; with SCAN_OUTPUT (the log_scan bench's output) it compares
them with its first two lines and exits 1 on a difference.
"""
import json
import os
import re
import stat
import sys
import time

LOOK_BACK = 691200
MAX_LINE = 524288
U64_MAX = 2 ** 64 - 1
MISSING = object()

STAMP = re.compile(r"([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt ]([0-9]{2}):([0-9]{2}):([0-9]{2})(\.[0-9]+)?"
                   r"([Zz]|[+-][0-9]{2}:[0-9]{2})")


class Big(int):
    """An integer literal too long to be a 64-bit count."""


def parse_int(text):
    return int(text) if len(text) <= 21 else Big(U64_MAX + 1)


def no_constants(name):
    raise ValueError("not JSON: " + name)


def days_before(y, m, d):
    """Days from 1970-01-01 to the proleptic Gregorian date."""
    def leap(n):
        return n % 4 == 0 and (n % 100 != 0 or n % 400 == 0)
    days = 0
    for year in range(1970, y) if y >= 1970 else range(y, 1970):
        days += 366 if leap(year) else 365
    days = days if y >= 1970 else -days
    month_len = [31, 29 if leap(y) else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    return days + sum(month_len[: m - 1]) + d - 1


def day_key(stamp):
    if not isinstance(stamp, str):
        return None
    m = STAMP.fullmatch(stamp)
    if not m:
        return None
    y, mo, d, h, mi, s = (int(m.group(i)) for i in range(1, 7))
    leap = y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)
    month_len = [31, 29 if leap else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    if not (1 <= mo <= 12 and 1 <= d <= month_len[mo - 1] and h <= 23 and mi <= 59 and s <= 60):
        return None
    zone = m.group(8)
    offset = 0
    if zone not in ("Z", "z"):
        oh, om = int(zone[1:3]), int(zone[4:6])
        if oh > 23 or om > 59:
            return None
        offset = (oh * 3600 + om * 60) * (-1 if zone[0] == "-" else 1)
    utc = days_before(y, mo, d) * 86400 + h * 3600 + mi * 60 + min(s, 59) - offset
    try:
        local = time.localtime(utc)
    except (OverflowError, OSError, ValueError):
        return None
    return "%04d-%02d-%02d" % (local.tm_year, local.tm_mon, local.tm_mday)


def pointer(value, *keys):
    for k in keys:
        if not isinstance(value, dict) or k not in value:
            return MISSING
        value = value[k]
    return value


def count(value):
    return value if type(value) is int and 0 <= value <= U64_MAX else 0


def lines_of(data):
    """Lines as a buffered line reader yields them: the line feed removed, and a
    carriage return before it."""
    start = 0
    while start < len(data):
        nl = data.find(b"\n", start)
        if nl < 0:
            yield data[start:]
            return
        line = data[start:nl]
        if line.endswith(b"\r"):
            line = line[:-1]
        yield line
        start = nl + 1


def log_files(root, cutoff_ns):
    stack = [root]
    while stack:
        folder = stack.pop()
        try:
            entries = list(os.scandir(folder))
        except OSError:
            continue
        for e in entries:
            try:
                if e.is_dir(follow_symlinks=False):
                    stack.append(e.path)
                    continue
            except OSError:
                continue
            dot = e.name.rfind(".")
            if dot <= 0 or e.name[dot + 1:] != "jsonl":
                continue
            try:
                st = os.stat(e.path)
            except OSError:
                continue
            if stat.S_ISREG(st.st_mode) and st.st_mtime_ns >= cutoff_ns:
                yield e.path


def scan(home, tool, now):
    root = home + ("/.claude/projects" if tool == "claude" else "/.codex/sessions")
    marker = b'"usage"' if tool == "claude" else b'"token_count"'
    cutoff_ns = (now - LOOK_BACK) * 10 ** 9
    totals = {}
    seen = set()
    for path in log_files(root, cutoff_ns):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            continue
        for raw in lines_of(data):
            try:
                text = raw.decode("utf-8")
            except UnicodeDecodeError:
                break
            if len(raw) > MAX_LINE or marker not in raw:
                continue
            try:
                value = json.loads(text, parse_int=parse_int, parse_constant=no_constants)
            except (ValueError, RecursionError):
                continue
            day = day_key(pointer(value, "timestamp"))
            if tool == "claude":
                usage = pointer(value, "message", "usage")
                if usage is MISSING or day is None:
                    continue
                mid = pointer(value, "message", "id")
                if isinstance(mid, str) and mid:
                    if mid in seen:
                        continue
                    seen.add(mid)
                tokens = 0
                if isinstance(usage, dict):
                    tokens = sum(count(usage.get(k)) for k in ("input_tokens", "output_tokens",
                                                               "cache_creation_input_tokens"))
            else:
                if day is None:
                    continue
                tokens = count(pointer(value, "payload", "info", "last_token_usage", "total_tokens"))
            totals[day] = min(totals.get(day, 0) + tokens, U64_MAX)
    return json.dumps([{"date": d, "tokens": totals[d]} for d in sorted(totals)], separators=(",", ":"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    home = sys.argv[1]
    now = int(time.time())
    mine = [scan(home, "claude", now), scan(home, "codex", now)]
    print(mine[0])
    print(mine[1])
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as f:
            theirs = f.read().splitlines()[:2]
        if theirs != mine:
            for name, a, b in zip(("claude-tokens", "codex-tokens"), mine, theirs + ["", ""]):
                if a != b:
                    print("MISMATCH %s\n  checker: %s\n  scan:    %s" % (name, a, b))
            sys.exit(1)
        print("totals match")


if __name__ == "__main__":
    main()
