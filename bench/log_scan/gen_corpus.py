#!/usr/bin/env python3
"""Writes a corpus of Claude Code and Codex conversation logs under HOME for the log-scan
benchmark: realistic line shapes and sizes, message ids repeated within and across
files, and lines and files that the scan must skip.

    gen_corpus.py HOME [--mb 560] [--seed 7]
"""
import argparse
import base64
import json
import os
import random
import time
import uuid

DAY = 86400
LOOK_BACK = 691200

WORDS = ("the function returns a value when the input is valid and otherwise raises an error "
         "we should refactor this module so that tests cover each branch of the parser config "
         "file path build cache token limit window reset quota usage report session history").split()
UNICODE = ["über", "naïve", "café", "日本語のテキスト", "中文内容", "한국어", "Ελληνικά", "emoji 🎉", "→", "—", "✓"]
CODE = [
    'def parse(line):\n    data = json.loads(line)\n    return data.get("usage", {})\n',
    'if (x < 0) {\n\treturn "negative";\n}\n',
    'const re = /\\d+\\s*"quoted"/g;\n',
    'printf("%s\\n", path);  // C:\\Users\\dev\\file.txt\n',
    'SELECT "id", name FROM users WHERE note = \'it\'\'s\';\n',
    '<div class="card">{{ title }}</div>\n',
    'cargo test -- --nocapture 2>&1 | tail -20\n',
]


class Gen:
    def __init__(self, rng, now):
        self.rng = rng
        self.now = now
        self.prose = [self._prose(rng.randint(20, 400)) for _ in range(400)]
        self.code = [self._code(rng.randint(5, 400)) for _ in range(300)]
        self.b64 = [base64.b64encode(rng.randbytes(rng.randint(200, 6000))).decode() for _ in range(200)]

    def _prose(self, n):
        r = self.rng
        out = []
        for _ in range(n):
            out.append(r.choice(UNICODE) if r.random() < 0.03 else r.choice(WORDS))
        return " ".join(out)

    def _code(self, n):
        return "".join(self.rng.choice(CODE) for _ in range(n))

    def text(self, lo, hi):
        """Text of about lo..hi bytes made from the pools."""
        r = self.rng
        target = r.randint(lo, hi)
        parts, size = [], 0
        while size < target:
            piece = r.choice(self.code) if r.random() < 0.5 else r.choice(self.prose)
            parts.append(piece)
            size += len(piece)
        return "\n".join(parts)[:target]

    def stamp(self, t):
        r = self.rng
        form = r.random()
        if form < 0.9:
            return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(t)) + ".%03dZ" % r.randint(0, 999)
        if form < 0.95:
            off = r.choice([-8 * 3600, 2 * 3600, 5 * 3600 + 1800, 9 * 3600])
            sign = "+" if off >= 0 else "-"
            a = abs(off)
            return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(t + off)) + "%s%02d:%02d" % (sign, a // 3600, a // 60 % 60)
        return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(t)) + "Z"


def dumps(obj):
    return json.dumps(obj, ensure_ascii=False, separators=(",", ":"))


def msg_id(rng):
    return "msg_01" + "".join(rng.choice("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0123456789") for _ in range(22))


class ClaudeSession:
    """Lines of one Claude Code session, as the tool writes them."""

    def __init__(self, g, t0, cwd):
        self.g = g
        self.t = t0
        self.sid = str(uuid.UUID(int=g.rng.getrandbits(128)))
        self.cwd = cwd
        self.parent = None

    def base(self, kind):
        u = str(uuid.UUID(int=self.g.rng.getrandbits(128)))
        d = {"parentUuid": self.parent, "isSidechain": False, "userType": "external", "cwd": self.cwd,
             "sessionId": self.sid, "version": "1.0.%d" % self.g.rng.randint(50, 120), "gitBranch": "main",
             "type": kind, "uuid": u}
        self.parent = u
        return d

    def tick(self):
        self.t += self.g.rng.uniform(0.5, 90)
        return self.g.stamp(self.t)

    def user_prompt(self):
        d = self.base("user")
        d["message"] = {"role": "user", "content": self.g.text(20, 1500)}
        d["timestamp"] = self.tick()
        return dumps(d)

    def tool_result(self):
        g = self.g
        d = self.base("user")
        big = g.rng.random()
        size = (200, 4000) if big < 0.6 else (4000, 40000) if big < 0.97 else (40000, 300000)
        content = g.text(*size)
        tid = "toolu_01" + uuid.UUID(int=g.rng.getrandbits(128)).hex[:22]
        d["message"] = {"role": "user", "content": [{"tool_use_id": tid, "type": "tool_result", "content": content}]}
        d["toolUseResult"] = {"stdout": content[:2000], "stderr": "", "interrupted": False}
        if g.rng.random() < 0.05:
            # a sub-agent's result carries its own usage object: not a message usage
            d["toolUseResult"] = {"totalDurationMs": 12345, "totalTokens": 4567,
                                  "usage": {"input_tokens": 10, "output_tokens": 500}}
        d["timestamp"] = self.tick()
        return dumps(d)

    def assistant(self, mid=None):
        """One API message, written as one to three lines sharing id and usage."""
        g = self.g
        r = g.rng
        mid = mid or msg_id(r)
        usage = {"input_tokens": r.randint(1, 20), "cache_creation_input_tokens": r.randint(0, 30000),
                 "cache_read_input_tokens": r.randint(0, 200000), "output_tokens": r.randint(1, 4000),
                 "service_tier": "standard"}
        blocks = []
        if r.random() < 0.4:
            blocks.append({"type": "thinking", "thinking": g.text(100, 3000), "signature": r.choice(g.b64)})
        blocks.append({"type": "text", "text": g.text(20, 2500)})
        if r.random() < 0.6:
            inp = {"file_path": self.cwd + "/src/main.rs"}
            if r.random() < 0.3:
                inp["content"] = g.text(1000, 30000)
            else:
                inp["command"] = g.text(10, 200)
            blocks.append({"type": "tool_use", "id": "toolu_01" + uuid.UUID(int=r.getrandbits(128)).hex[:22],
                           "name": r.choice(["Bash", "Read", "Write", "Edit", "Grep"]), "input": inp})
        lines = []
        stamp = self.tick()
        for i, b in enumerate(blocks):
            d = self.base("assistant")
            u = dict(usage)
            if i and r.random() < 0.3:
                u["output_tokens"] += r.randint(1, 50)  # later lines of a message may differ
            d["message"] = {"id": mid, "type": "message", "role": "assistant", "model": "claude-sonnet-4-20250514",
                            "content": [b], "stop_reason": None, "stop_sequence": None, "usage": u}
            d["requestId"] = "req_011" + uuid.UUID(int=r.getrandbits(128)).hex[:21]
            d["timestamp"] = stamp
            lines.append(dumps(d))
        return lines

    def odd(self):
        """Lines the scan must skip or count in a particular way."""
        g = self.g
        r = g.rng
        t = self.tick()
        mid = msg_id(r)
        choice = r.randrange(12)
        usage = {"input_tokens": 7, "output_tokens": 11, "cache_creation_input_tokens": 13}
        if choice == 0:  # no timestamp
            return dumps({"type": "assistant", "message": {"id": mid, "usage": usage}})
        if choice == 1:  # not RFC 3339
            return dumps({"type": "assistant", "timestamp": r.choice(["2025-13-01T00:00:00Z", "yesterday", 1767000000,
                                                                      t.replace("T", "_"), t[:19]]),
                          "message": {"id": mid, "usage": usage}})
        if choice == 2:  # usage null: counts nothing but makes the day
            return dumps({"type": "assistant", "timestamp": t, "message": {"id": mid, "usage": None}})
        if choice == 3:  # fields that are not non-negative integers
            return dumps({"type": "assistant", "timestamp": t, "message": {"id": mid, "usage": {
                "input_tokens": r.choice([1.5, -3, "12", None, 1e3, 18446744073709551616]), "output_tokens": 5,
                "cache_read_input_tokens": 999999, "cache_creation_input_tokens": r.choice([2, 0, True])}}})
        if choice == 4:  # truncated line
            full = dumps({"type": "assistant", "timestamp": t, "message": {"id": mid, "usage": usage,
                                                                            "content": [{"type": "text", "text": g.text(50, 500)}]}})
            return full[:r.randint(10, len(full) - 2)]
        if choice == 5:  # the marker only inside a string
            return dumps({"type": "user", "timestamp": t, "message": {"role": "user", "content": 'say "usage" please'}})
        if choice == 6:  # repeated members: the last one holds
            return ('{"type":"assistant","timestamp":"%s","message":{"id":"%s","usage":{"input_tokens":1000,'
                    '"input_tokens":3,"output_tokens":4},"usage":{"input_tokens":5,"output_tokens":6}}}' % (t, mid))
        if choice == 7:  # escapes in keys and the id
            esc = "".join("\\u%04x" % ord(c) for c in mid[:4]) + mid[4:]
            return ('{"type":"assistant","usage":0,"time\\u0073tamp":"%s","message":{"id":"%s","\\u0075sage":'
                    '{"output_tokens":21}}}' % (t, esc))
        if choice == 8:  # message id empty or not a string: never deduplicated
            return dumps({"type": "assistant", "timestamp": t, "message": {"id": r.choice(["", 42, None]), "usage": usage}})
        if choice == 9:  # top level is not an object
            return dumps([{"timestamp": t, "message": {"usage": usage}}])
        if choice == 10:  # not JSON at the end
            return dumps({"timestamp": t, "message": {"id": mid, "usage": usage}}) + " x"
        return dumps({"type": "assistant", "timestamp": t, "message": {"id": mid, "usage": usage}}) + "  \t"

    def lines(self, target):
        r = self.g.rng
        out, size = [], 0
        while size < target:
            x = r.random()
            if x < 0.12:
                batch = [self.user_prompt()]
            elif x < 0.5:
                batch = self.assistant()
            elif x < 0.92:
                batch = [self.tool_result()]
            elif x < 0.96:
                batch = [dumps({"type": "summary", "summary": self.g.text(20, 80), "leafUuid": self.parent})]
            elif x < 0.98:
                d = self.base("system")
                d.update({"content": "Claude usage limit reached", "level": "info", "timestamp": self.tick()})
                batch = [dumps(d)]
            else:
                batch = [self.odd()]
            for line in batch:
                out.append(line)
                size += len(line.encode()) + 1
        return out


class CodexSession:
    def __init__(self, g, t0):
        self.g = g
        self.t = t0
        self.total = 0

    def tick(self):
        self.t += self.g.rng.uniform(0.5, 60)
        return self.g.stamp(self.t)

    def line(self, kind, payload, stamp=True):
        d = {"timestamp": self.tick(), "type": kind, "payload": payload} if stamp else {"type": kind, "payload": payload}
        return dumps(d)

    def token_count(self):
        r = self.g.rng
        if r.random() < 0.05:
            return self.line("event_msg", {"type": "token_count", "info": None, "rate_limits": None})
        last = {"input_tokens": r.randint(1000, 60000), "cached_input_tokens": r.randint(0, 50000),
                "output_tokens": r.randint(10, 5000), "reasoning_output_tokens": r.randint(0, 3000)}
        last["total_tokens"] = last["input_tokens"] + last["output_tokens"]
        odd = r.random()
        if odd < 0.02:
            last["total_tokens"] = r.choice([12.5, -40, "100", 1e2])
        self.total += last["total_tokens"] if isinstance(last["total_tokens"], int) and last["total_tokens"] > 0 else 0
        info = {"total_token_usage": dict(last, total_tokens=self.total), "last_token_usage": last,
                "model_context_window": 272000}
        limits = {"primary": {"used_percent": r.uniform(0, 100), "window_minutes": 299, "resets_in_seconds": r.randint(0, 18000)},
                  "secondary": {"used_percent": r.uniform(0, 100), "window_minutes": 10079, "resets_in_seconds": r.randint(0, 600000)}}
        if odd > 0.99:
            return self.line("event_msg", {"type": "token_count", "info": info, "rate_limits": limits}, stamp=False)
        line = self.line("event_msg", {"type": "token_count", "info": info, "rate_limits": limits})
        if 0.98 < odd <= 0.99:
            return line[: r.randint(10, len(line) - 2)]
        return line

    def lines(self, target):
        g = self.g
        r = g.rng
        out = [self.line("session_meta", {"id": str(uuid.UUID(int=r.getrandbits(128))), "timestamp": g.stamp(self.t),
                                          "cwd": "/home/dev/project", "originator": "codex_cli_rs", "cli_version": "0.36.0",
                                          "instructions": g.text(3000, 20000)})]
        size = len(out[0])
        while size < target:
            x = r.random()
            if x < 0.1:
                batch = [self.line("response_item", {"type": "message", "role": "user",
                                                     "content": [{"type": "input_text", "text": g.text(20, 2000)}]}),
                         self.line("event_msg", {"type": "user_message", "message": g.text(20, 500), "images": []}),
                         self.line("turn_context", {"cwd": "/home/dev/project", "approval_policy": "on-request",
                                                    "model": "gpt-5-codex", "effort": "medium", "summary": "auto"})]
            elif x < 0.35:
                batch = [self.line("response_item", {"type": "reasoning", "summary": [{"type": "summary_text", "text": g.text(50, 600)}],
                                                     "content": None, "encrypted_content": r.choice(g.b64)})]
            elif x < 0.55:
                args = json.dumps({"command": ["bash", "-lc", g.text(10, 300)], "timeout_ms": 120000})
                batch = [self.line("response_item", {"type": "function_call", "name": "shell", "arguments": args,
                                                     "call_id": "call_" + uuid.UUID(int=r.getrandbits(128)).hex[:24]})]
            elif x < 0.78:
                out_text = json.dumps({"output": g.text(100, 30000), "metadata": {"exit_code": 0, "duration_seconds": 0.4}})
                batch = [self.line("response_item", {"type": "function_call_output", "call_id": "call_x", "output": out_text})]
            elif x < 0.88:
                batch = [self.line("event_msg", {"type": "agent_message", "message": g.text(20, 1500)})]
            else:
                batch = [self.token_count()]
            for line in batch:
                out.append(line)
                size += len(line.encode()) + 1
        return out


def write_lines(path, lines, crlf=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    end = "\r\n" if crlf else "\n"
    with open(path, "w", encoding="utf-8", newline="") as f:
        for line in lines:
            f.write(line + end)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("home")
    ap.add_argument("--mb", type=int, default=560)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    now = time.time()
    g = Gen(rng, now)
    budget = args.mb * 1_000_000
    claude_budget = budget * 62 // 100
    codex_budget = budget - claude_budget
    claude_root = os.path.join(args.home, ".claude", "projects")
    codex_root = os.path.join(args.home, ".codex", "sessions")

    projects = ["-home-dev-" + name for name in ("brimvane", "api-server", "web", "infra", "notes", "ml-lab",
                                                 "cli", "docs", "mobile", "game")]
    written = 0
    history = []  # earlier sessions, for resumed copies
    n = 0
    while written < claude_budget:
        project = rng.choice(projects)
        t0 = now - rng.uniform(0.2, 7.6) * DAY
        s = ClaudeSession(g, t0, "/home/dev/" + project.split("-")[-1])
        size = int(rng.lognormvariate(14.3, 1.0))  # median about 1.6 MB
        size = max(20_000, min(size, 25_000_000, claude_budget - written + 20_000))
        lines = s.lines(size)
        if history and rng.random() < 0.25:
            # a resumed session starts with a copy of an earlier one's lines
            prev = rng.choice(history)
            lines = prev[: rng.randint(1, len(prev))] + lines
        folder = os.path.join(claude_root, project)
        if rng.random() < 0.1:
            folder = os.path.join(folder, s.sid, "subagents")
        path = os.path.join(folder, ("agent-%s.jsonl" % s.sid[:8]) if "subagents" in folder else s.sid + ".jsonl")
        special = rng.random()
        if special < 0.03:
            # a stray byte that is not UTF-8 ends the reading of the file
            cut = rng.randint(0, len(lines) - 1)
            bad = lines[cut]
            os.makedirs(folder, exist_ok=True)
            with open(path, "wb") as f:
                for i, line in enumerate(lines):
                    data = line.encode()
                    if i == cut:
                        data = data[: len(data) // 2] + b"\xff" + data[len(data) // 2:]
                    f.write(data + b"\n")
            del bad
        else:
            write_lines(path, lines, crlf=special > 0.97)
        written += os.path.getsize(path)
        if len(history) < 20:
            history.append(lines[:400])
        n += 1

    # one message id escaped in one file and plain in another: one message
    mid = msg_id(rng)
    t = g.stamp(now - 3 * DAY)
    esc = "".join("\\u%04x" % ord(c) for c in mid)
    write_lines(os.path.join(claude_root, projects[0], "escaped-id.jsonl"),
                ['{"timestamp":"%s","message":{"id":"%s","usage":{"input_tokens":100000}}}' % (t, esc)])
    write_lines(os.path.join(claude_root, projects[1], "plain-id.jsonl"),
                ['{"timestamp":"%s","message":{"id":"%s","usage":{"input_tokens":200000}}}' % (t, mid)])
    # a line over the limit with a usage
    big = {"timestamp": g.stamp(now - DAY), "message": {"id": msg_id(rng), "usage": {"output_tokens": 77777},
                                                          "content": [{"type": "text", "text": "x" * 600_000}]}}
    write_lines(os.path.join(claude_root, projects[2], "long-line.jsonl"),
                [dumps(big), dumps({"timestamp": g.stamp(now - DAY), "message": {"id": msg_id(rng), "usage": {"output_tokens": 1}}})])
    # files the walk must not read
    recent = dumps({"timestamp": g.stamp(now - 60), "message": {"id": msg_id(rng), "usage": {"input_tokens": 5555555}}})
    for name in ("old.jsonl", "notes.json", "backup.jsonl.bak", ".jsonl", "UPPER.JSONL"):
        p = os.path.join(claude_root, projects[3], name)
        write_lines(p, [recent])
        if name == "old.jsonl":
            os.utime(p, (now - 9 * DAY, now - 9 * DAY))

    written_codex = 0
    while written_codex < codex_budget:
        t0 = now - rng.uniform(0.2, 7.6) * DAY
        s = CodexSession(g, t0)
        size = int(rng.lognormvariate(14.0, 1.0))
        size = max(20_000, min(size, 20_000_000, codex_budget - written_codex + 20_000))
        lines = s.lines(size)
        day = time.gmtime(t0)
        folder = os.path.join(codex_root, "%04d" % day.tm_year, "%02d" % day.tm_mon, "%02d" % day.tm_mday)
        stamp = time.strftime("%Y-%m-%dT%H-%M-%S", day)
        path = os.path.join(folder, "rollout-%s-%s.jsonl" % (stamp, uuid.UUID(int=rng.getrandbits(128))))
        write_lines(path, lines)
        written_codex += os.path.getsize(path)
    old = os.path.join(codex_root, "2020", "01", "01", "rollout-old.jsonl")
    write_lines(old, [CodexSession(g, now - 100).token_count()])
    os.utime(old, (now - 10 * DAY, now - 10 * DAY))

    print("corpus: %d MB Claude in %d sessions, %d MB Codex, under %s" % (
        written // 1_000_000, n, written_codex // 1_000_000, args.home))


if __name__ == "__main__":
    main()
