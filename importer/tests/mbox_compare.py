#!/usr/bin/env python3
"""mbox files written by Python's mailbox module from the sample corpora, cut by mbox_split and
compared with what Python's mailbox.mbox reads from them.

usage: mbox_compare.py MBOX_SPLIT

Each corpus becomes one mbox file (every mail with a From line "From sender@example.org <date>";
Python quotes "From " lines of bodies as ">From "). The file is also written with CR LF and with
CR line ends, and without the line end of its last line. Every variant must give as many mails
as Python reads, and every mail the bytes Python gives for it, with these intended differences:
- line ends: ours are CR LF throughout, so both sides are compared with every line end (CR, LF,
  CR LF) made CR LF;
- the empty line Python writes behind every mail belongs to that mail in ours (it is a line of
  the file like any other), so every mail has one more CR LF; in the variants without the last
  line end that empty line is gone, and the last mail has none.
A corpus whose package is not installed is skipped (exit 77 when none is there).
"""
import mailbox
import os
import re
import subprocess
import sys
import tempfile
import time

CORPORA = [
    ("/usr/lib/python3.11/test/test_email/data", r"^msg_.*\.txt$"),
    ("/usr/share/gocode/src/github.com/jhillyerd/enmime/testdata", r"\.(raw|eml)$"),
    ("/usr/share/clamav-testfiles", r"^clam\.(mail|exe\.mbox\..*)$"),
    ("/usr/share/doc/spamassassin/examples", r"^sample-.*\.txt$"),
    (os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "servers", "sample-mail"), r""),
]

LINE_END = re.compile(rb"\r\n|\r|\n")


def crlf(data):
    return LINE_END.sub(b"\r\n", data)


def corpus_mails(folder, pattern):
    mails = []
    for root, _dirs, files in os.walk(folder):
        for name in sorted(files):
            if re.search(pattern, name):
                with open(os.path.join(root, name), "rb") as f:
                    data = f.read()
                # a From line of the sample itself would be taken for the mbox's own
                if data.startswith(b"From "):
                    data = data.split(b"\n", 1)[1] if b"\n" in data else b""
                mails.append(data)
    return mails


def write_mbox(path, mails):
    box = mailbox.mbox(path, create=True)
    box.lock()
    for i, data in enumerate(mails):
        day = time.gmtime(1_000_000_000 + i * 86400 * 3)
        box.add(b"From sender%d@example.org %s\n" % (i, time.asctime(day).encode()) + data)
    box.flush()
    box.unlock()
    box.close()


def expected_mails(path):
    box = mailbox.mbox(path)
    keys = box.keys()
    mails = [crlf(box.get_bytes(k)) for k in keys]
    box.close()
    return [m + b"\r\n" for m in mails]


def variants(data):
    lines = LINE_END.split(data)
    if lines and lines[-1] == b"":
        lines.pop()
    for name, end in (("LF", b"\n"), ("CRLF", b"\r\n"), ("CR", b"\r")):
        text = end.join(lines)
        yield name, text + end, False
        yield name + " without the last line end", text, True


def cut(tool, path, out):
    for f in os.listdir(out):
        os.remove(os.path.join(out, f))
    count = int(subprocess.run([tool, path, out], check=True, capture_output=True).stdout)
    result = []
    for i in range(1, count + 1):
        with open(os.path.join(out, "%d.eml" % i), "rb") as f:
            result.append(f.read())
    return result


def main():
    tool = sys.argv[1]
    failed = 0
    compared = 0
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out")
        os.mkdir(out)
        for folder, pattern in CORPORA:
            if not os.path.isdir(folder):
                print("skipped (not installed): %s" % folder)
                continue
            mails = corpus_mails(folder, pattern)
            if not mails:
                continue
            source = os.path.join(tmp, "python.mbox")
            if os.path.exists(source):
                os.remove(source)
            write_mbox(source, mails)
            expected = expected_mails(source)
            if len(expected) != len(mails):
                print("FAIL %s: Python reads %d of %d mails" % (folder, len(expected), len(mails)))
                failed += 1
                continue
            with open(source, "rb") as f:
                data = f.read()
            for name, text, cut_short in variants(data):
                wanted = expected[:-1] + [expected[-1][:-2]] if cut_short else expected
                path = os.path.join(tmp, "variant.mbox")
                with open(path, "wb") as f:
                    f.write(text)
                ours = cut(tool, path, out)
                compared += 1
                if len(ours) != len(expected):
                    print("FAIL %s (%s): %d mails, Python %d" % (folder, name, len(ours), len(expected)))
                    failed += 1
                    continue
                for i, (a, b) in enumerate(zip(ours, wanted)):
                    if a != b:
                        print("FAIL %s (%s): mail %d differs: ours %d bytes, Python %d" % (folder, name, i + 1, len(a), len(b)))
                        failed += 1
                        break
            print("%s: %d mails, %d line-end variants" % (folder, len(mails), 6))
    if compared == 0:
        return 77
    print("%d variants compared, %d failed" % (compared, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
