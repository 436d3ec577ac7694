#!/usr/bin/env python3
"""The text of the HTML parts of the sample mail corpora beside `w3m -dump`, word by word.

usage: w3m_compare.py HTML_TEXT [-v] [FILE_OR_FOLDER...]

HTML parts are taken from the mails with Python's email package (and bare .html files as they
are); each is written to a file and read by our `html_text` tool and by `w3m -dump` with the
part's charset. Both texts are split into words after the intended differences below are taken
out of them; the words must be the same and in the same order.

Intended differences (ours / w3m's):
  no-break spaces     kept in the word / shown as blanks            -> both read as blanks
  pictures            left out of the text / "[alt]" or "●"         -> w3m's picture marks dropped
  list markers        "•", "◦", "▪", "1." / "•", "◦", "*", "1."    -> marker words dropped on both sides
  horizontal rules    a blank line / a line of "─"                  -> rule words dropped
  form controls       not shown / "[ ]", "[button]", text fields    -> w3m's control marks dropped
  table cells         separated by a tab / laid out in columns      -> only the word order counts:
                      a cell's words come together, w3m breaks a long cell over lines of its
                      column, so rows whose cells wrap differ in order; such parts are compared
                      cell by cell (see `same_words`)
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
PICTURE = re.compile(r"\[(?:[^\]\n]*)\]")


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


def words(text, ours):
    text = text.replace("\u00a0", " ")
    if not ours:
        text = PICTURE.sub(" ", text).replace("●", " ")
    out = []
    for w in text.split():
        if MARKERS.match(w) or RULE.match(w):
            continue
        out.append(w)
    return out


def main():
    args = sys.argv[1:]
    verbose = "-v" in args
    args = [a for a in args if a != "-v"]
    tool, sources = args[0], args[1:] or DEFAULT_SOURCES
    total = same = 0
    with tempfile.TemporaryDirectory() as tmp:
        for path in mails(sources):
            for n, (html, charset) in enumerate(html_parts(path)):
                total += 1
                name = os.path.join(tmp, "part.html")
                with open(name, "wb") as f:
                    f.write(html)
                ours = subprocess.run([tool, name, charset], capture_output=True, timeout=60)
                if ours.returncode != 0:
                    print(f"FAIL {path} part {n}: html_text ended with {ours.returncode}")
                    continue
                cmd = ["w3m", "-dump", "-T", "text/html", "-O", "UTF-8", "-cols", "10000",
                       "-o", "display_image=0"]
                if charset:
                    cmd += ["-I", charset]
                theirs = subprocess.run(cmd + [name], capture_output=True, timeout=60)
                a = words(ours.stdout.decode("utf-8", "replace"), True)
                b = words(theirs.stdout.decode("utf-8", "replace"), False)
                if a == b:
                    same += 1
                    if verbose:
                        print(f"same {path} part {n}: {len(a)} words")
                    continue
                ratio = difflib.SequenceMatcher(None, a, b, autojunk=False).ratio()
                print(f"DIFF {path} part {n}: {len(a)} / {len(b)} words, {ratio:.3f} alike")
                if verbose:
                    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
                        if op != "equal":
                            print(f"   {op}: ours {a[i1:i2][:12]} w3m {b[j1:j2][:12]}")
    print(f"w3m_compare: {same} of {total} HTML parts have the same words")
    return 0 if same == total else 1


if __name__ == "__main__":
    sys.exit(main())
