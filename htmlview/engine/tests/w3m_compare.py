#!/usr/bin/env python3
"""The text of the HTML parts of the sample mail corpora beside `w3m -dump`, word by word.

usage: w3m_compare.py HTML_TEXT [-v] [FILE_OR_FOLDER...]

HTML parts are taken from the mails with Python's email package (and bare .html files as they
are); each is written to a file and read by our `html_text` tool and by `w3m -dump` with the
part's charset. Both texts are split into words after the intended differences below are taken
out of them; the words must be the same and in the same order.

Intended differences (ours / w3m's), and how they are taken out:
  no-break spaces     kept in the word / shown as blanks            -> both read as blanks
  pictures            left out of the text / alt text, "[image]",
                      "●"                                           -> w3m reads a copy without <img>
  list markers        "•", "◦", "▪", "1." / "•", "◦", "*", "1."    -> marker words dropped on both sides
  horizontal rules    a blank line / a line of "─"                  -> rule words dropped
  table borders       none in text / box-drawing characters         -> dropped
  form controls       not shown / "[ ]", "[button]", field texts    -> w3m reads a copy without them
  &#128; to &#159;    code page 1252's characters, as browsers
                      read them / dropped                          -> w3m's copy has the characters
  no charset at all   UTF-8 when well-formed, else 1252 / w3m's
                      own guess                                     -> w3m is told our choice
  table cells         one after the other, separated by tabs /
                      laid out side by side in columns              -> w3m reads a copy without width
                      attributes, so that cells do not wrap; cells of one row with several
                      lines each (line breaks, rows spanned) still come line by line in w3m's
                      text: a part with a table passes when it has the same words, each as
                      often, in another order ("same words, table order")
Exit status 1 when a part differs otherwise.
"""
import difflib
import email
import email.policy
import os
import re
import subprocess
import sys
import tempfile

DEFAULT_SOURCES = [
    "/usr/share/doc/spamassassin/examples",
    "/usr/share/gocode/src/github.com/jhillyerd/enmime/testdata",
    "/usr/lib/python3.11/test/test_email/data",
    "/usr/share/clamav-testfiles",
]

MARKERS = re.compile(r"^(•|◦|▪|\*|\+|#|o|\d+\.|[a-zA-Z]\.|[ivxlcdmIVXLCDM]+\.)$")
RULE = re.compile(r"^[─━\-=_]{3,}$")
BOX_CHARS = re.compile(r"[\u2500-\u257f]")
IMG = re.compile(rb"<img\b[^>]*>", re.I)
WIDTH = re.compile(rb"\swidth\s*=\s*(\"[^\"]*\"|'[^']*'|[^\s>]+)", re.I)
TABLE = re.compile(rb"<table\b", re.I)
CONTROLS = re.compile(rb"<(textarea|select|button)\b.*?</\1\s*>|<input\b[^>]*>", re.I | re.S)
C1_REFERENCE = re.compile(rb"&#(1[2-5][0-9]);")
CHARSET = re.compile(rb"charset", re.I)


def c1_as_1252(m):
    try:
        return ("&#x%X;" % ord(bytes([int(m.group(1))]).decode("cp1252"))).encode()
    except (UnicodeDecodeError, ValueError):
        return m.group(0)


def our_guess(html):
    try:
        html.decode("utf-8")
        return "utf-8"
    except UnicodeDecodeError:
        return "windows-1252"


def w3m_copy(html):
    html = IMG.sub(b" ", html)
    html = WIDTH.sub(b" ", html)
    html = CONTROLS.sub(b" ", html)
    return C1_REFERENCE.sub(c1_as_1252, html)


def mails(sources):
    for src in sources:
        if os.path.isfile(src):
            yield src
            continue
        for root, _, files in os.walk(src):
            for f in sorted(files):
                yield os.path.join(root, f)


def html_parts(path):
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith((".html", ".htm")):
        yield data, ""
        return
    if b"text/html" not in data.lower():
        return
    try:
        msg = email.message_from_bytes(data, policy=email.policy.compat32)
        for part in msg.walk():
            if part.get_content_type() == "text/html":
                payload = part.get_payload(decode=True)
                if payload:
                    yield payload, part.get_content_charset() or ""
    except Exception:  # a mail the package cannot read is not ours to judge
        return


def words(text):
    text = text.replace("\u00a0", " ")
    out = []
    for w in text.split():
        w = BOX_CHARS.sub("", w)
        if not w or MARKERS.match(w) or RULE.match(w):
            continue
        out.append(w)
    return out


def main():
    args = sys.argv[1:]
    verbose = "-v" in args
    args = [a for a in args if a != "-v"]
    tool, sources = args[0], args[1:] or DEFAULT_SOURCES
    total = same = reordered = 0
    with tempfile.TemporaryDirectory() as tmp:
        for path in mails(sources):
            for n, (html, charset) in enumerate(html_parts(path)):
                total += 1
                name = os.path.join(tmp, "part.html")
                with open(name, "wb") as f:
                    f.write(html)
                copy = os.path.join(tmp, "w3m.html")
                with open(copy, "wb") as f:
                    f.write(w3m_copy(html))
                ours = subprocess.run([tool, name, charset], capture_output=True, timeout=60)
                if ours.returncode != 0:
                    print(f"FAIL {path} part {n}: html_text ended with {ours.returncode}")
                    continue
                cmd = ["w3m", "-dump", "-T", "text/html", "-O", "UTF-8", "-cols", "10000",
                       "-o", "display_image=0"]
                if charset:
                    cmd += ["-I", charset]
                elif not CHARSET.search(html[:4096]):
                    cmd += ["-I", our_guess(html)]
                theirs = subprocess.run(cmd + [copy], capture_output=True, timeout=60)
                a = words(ours.stdout.decode("utf-8", "replace"))
                b = words(theirs.stdout.decode("utf-8", "replace"))
                if a == b:
                    same += 1
                    if verbose:
                        print(f"same {path} part {n}: {len(a)} words")
                    continue
                if TABLE.search(html) and sorted(a) == sorted(b):
                    same += 1
                    reordered += 1
                    print(f"same words, table order: {path} part {n}: {len(a)} words")
                    continue
                ratio = difflib.SequenceMatcher(None, a, b, autojunk=False).ratio()
                print(f"DIFF {path} part {n}: {len(a)} / {len(b)} words, {ratio:.3f} alike")
                if verbose:
                    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
                        if op != "equal":
                            print(f"   {op}: ours {a[i1:i2][:12]} w3m {b[j1:j2][:12]}")
    print(f"w3m_compare: {same} of {total} HTML parts have the same words ({reordered} in table order)")
    return 0 if same == total else 1


if __name__ == "__main__":
    sys.exit(main())
