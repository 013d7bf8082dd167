#!/usr/bin/env python3
"""Writes the fuzz seed corpus (tests/fuzz/corpus/) from the test tables.

Every string literal of the test files becomes an expression seed, and the
texts that suit them also become values of PLOVIK, of the stored memory and
of argv[0]. The input layout is described at the top of fuzz_plovik.cpp.
Run it again after adding rows to the tables; the old seeds are replaced.
"""
import hashlib
import pathlib
import re

here = pathlib.Path(__file__).resolve().parent
tests = here.parent
corpus = here / "corpus"

literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
escapes = {"n": b"\n", "t": b"\t", "r": b"\r", "\\": b"\\", '"': b'"', "'": b"'", "0": b"\0", "a": b"\a"}


def decode(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode()
            i += 1
            continue
        n = text[i + 1]
        if n == "x":
            m = re.match(r"[0-9a-fA-F]{1,2}", text[i + 2:])
            out.append(int(m.group(0), 16))
            i += 2 + len(m.group(0))
        else:
            out += escapes.get(n, n.encode())
            i += 2
    return bytes(out)


texts = set()
for path in sorted(tests.glob("*.cpp")):
    for m in literal.finditer(path.read_text(errors="replace")):
        t = decode(m.group(1))
        if 0 < len(t) <= 300 and b"\0" not in t and not t.startswith(b"#include"):
            texts.add(t)

# The flags of fuzz_plovik.cpp.
PLOVIK, XDG_ABS, HOME_ABS, FILE, ARGV0 = 0x01, 0x02, 0x08, 0x20, 0x40
NO_ARGV = 0x80
REPEAT, JUNK_ENV, BARE, MARK, MARK_PLOVIK, LINES = 0x01, 0x02, 0x04, 0x08, 0x10, 0x20

numeric = re.compile(rb"[-+ \t.0-9a-fA-FxXnNiI()]{0,40}")  # numbers, and texts that only look like one

seeds = set()
for t in texts:
    seeds.add(bytes([0, 0]) + t)
    if numeric.fullmatch(t):
        seeds.add(bytes([PLOVIK, 0]) + t + b"\0@*2")
        seeds.add(bytes([PLOVIK | XDG_ABS | HOME_ABS, REPEAT]) + t + b"\0@")
        seeds.add(bytes([XDG_ABS | FILE, 0, len(t)]) + t + b"@+1")
        seeds.add(bytes([HOME_ABS | FILE, 0, len(b"PLOVIK=" + t)]) + b"PLOVIK=" + t + b"@")
        # PLOVIK as the shell integration's mirror, and set by hand beside a mark
        stored = b"PLOVIK=7\n"
        seeds.add(bytes([PLOVIK | XDG_ABS | FILE, MARK | MARK_PLOVIK, len(stored)]) + stored + t + b"\09:x\0@")
        seeds.add(bytes([PLOVIK | XDG_ABS | FILE, MARK, len(stored)]) + stored + t + b"\0" + t + b"\0--recall")
        seeds.add(bytes([PLOVIK | HOME_ABS, MARK]) + t + b"\01:2:" + t + b"x\0@*2")
    if len(t) < 40 and b"/" in t or t in (b"C", b"c"):
        seeds.add(bytes([ARGV0, 0]) + t + b"\0(1+2")
    if 1 < len(t) <= 12:
        seeds.add(bytes([0, 0]) + b"\0".join(bytes([c]) for c in t))  # one argument per character
    if len(t) < 40:  # the run options in front
        seeds.add(bytes([0, 0]) + b"--terse\0" + t)
        seeds.add(bytes([0, 0]) + b"-q\0--trace\0" + t)
        seeds.add(bytes([0, 0]) + b"--strict\0" + t)

for args in ([b"--help"], [b"-h"], [b"--version"], [b"-V"], [b"--recall"], [b"--shell-init", b"bash"], [b"--shell-init", b"zsh"],
             [b"--shell-init", b"fish"], [b"--shell-init", b"sh"], [b"--shell-init", b"csh"], [b""], [],
             [b"--quiet"], [b"--terse", b"--trace", b"-q", b"2*(3+4)"], [b"--trace", b"sin(0)+fact(3)"]):
    seeds.add(bytes([0, 0]) + b"\0".join(args))
seeds.add(bytes([NO_ARGV, 0]))
seeds.add(bytes([XDG_ABS | HOME_ABS, BARE]) + b"1+2")
seeds.add(bytes([XDG_ABS | HOME_ABS, JUNK_ENV]) + b"@")
seeds.add(bytes([0x04 | 0x10, 0]) + b"@+1")  # relative folders
seeds.add(bytes([0x06 | 0x18, 0]) + b"2*3")  # empty folders
# --stdin: the test tables' texts as the lines of one batch, in small groups
batch = sorted(t for t in texts if len(t) < 60)
for i in range(0, len(batch), 6):
    lines = b"\n".join(batch[i:i + 6])
    seeds.add(bytes([XDG_ABS | HOME_ABS, LINES]) + b"5\0@*2\0" + lines)
    seeds.add(bytes([XDG_ABS, LINES]) + b"--terse\0" + lines + b"\r\n\n@")
seeds.add(bytes([XDG_ABS | HOME_ABS, LINES]) + b"-q\0--trace\01+2*3\n\n-2^2\n1E308*10\n@+1")
seeds.add(bytes([XDG_ABS | HOME_ABS, LINES]) + b"--terse\0--strict\00^0\nexp(1000)\n2\ncos(3e9)\n@+1")

corpus.mkdir(exist_ok=True)
for old in corpus.iterdir():
    if old.name != ".keep":
        old.unlink()
for s in seeds:
    (corpus / hashlib.sha1(s).hexdigest()).write_bytes(s)
print(f"{len(seeds)} seeds in {corpus}")
