#!/usr/bin/env python3
"""Every RTF our converter writes, read back by unrtf: the visible words of the HTML in order.

usage: unrtf_check.py HTML_RTF [-v] [--valid-only] [FILE_OR_FOLDER...]
       unrtf_check.py --prepare DIR [FILE_OR_FOLDER...]

HTML parts are taken from the sample mails with Python's email package (bare .html/.htm files as
they are; with no argument the corpora the engine's text check reads). Each part is decoded
(its charset, else a <meta> charset, else UTF-8 when well-formed, else code page 1252) and
written as UTF-8 with a byte-order mark, then converted by HTML_RTF (our html_rtf tool) and read
by `unrtf --text`. The expected words come from Python's html.parser: the text outside head,
title, script and style elements. unrtf shows code page 1252 bytes and, for other characters, the
fallback "?" of "\\uN?"; the expected text gets the same treatment (as_unrtf_shows). Every expected word must be
found in the RTF's text after the previous one (blanks are not compared: links add their targets,
and a text that HTML would hide, like a style sheet outside head, may add words). Each RTF must
also have balanced braces.
With --valid-only every file is taken as an HTML document (a fuzz corpus, say) and only the
braces and unrtf's reading (exit status 0, no complaint on stderr) are checked.
With --prepare the parts are only written into DIR, as NNN.html (UTF-8 with a byte-order mark)
beside NNN.words: the source's name on the first line, then the expected words one a line in
code page 1252, characters outside it as "?", the way Windows' rich edit control shows them
(the Wine test htmlview/convert/tests/rich_edit_win_test.cpp reads them).
Exit status 1 when a part fails.
"""
import html.parser
import os
import re
import subprocess
import sys
import tempfile

# the corpus walk and the HTML parts of each mail are the engine's text comparison's
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "tests"))
from w3m_compare import html_parts, mails  # noqa: E402

DEFAULT_SOURCES = [
    "/usr/share/doc/spamassassin/examples",
    "/usr/share/gocode/src/github.com/jhillyerd/enmime/testdata",
    "/usr/lib/python3.11/test/test_email/data",
]
META_CHARSET = re.compile(rb"<meta[^>]*charset\s*=\s*[\"']?([-\w:.]+)", re.I)
HIDDEN = {"head", "title", "script", "style"}


def decoded(data, charset):
    labels = [charset] if charset else []
    m = META_CHARSET.search(data[:4096])
    if m:
        labels.append(m.group(1).decode("ascii", "replace"))
    for label in labels:
        label = label.lower()
        if label in ("iso-8859-1", "us-ascii", "latin1", "ascii"):
            label = "cp1252"
        try:
            return data.decode(label)
        except (LookupError, UnicodeDecodeError):
            pass
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1252", "replace")


class Visible(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hidden = 0
        self.parts = []

    def handle_starttag(self, tag, attrs):
        if tag in HIDDEN:
            self.hidden += 1

    def handle_endtag(self, tag):
        if tag in HIDDEN and self.hidden:
            self.hidden -= 1

    def handle_data(self, data):
        if not self.hidden:
            self.parts.append(data)


def as_unrtf_shows(text):
    """Characters outside code page 1252 show as the fallback "?"; no-break spaces as blanks.
    unrtf writes code page 1252's 0x80 to 0x9F as ASCII look-alikes of its own ("\x18" for a
    quote mark, "--" for a dash), so those characters only separate words here."""
    out = []
    for ch in text.replace("\xa0", " "):
        try:
            b = ch.encode("cp1252")
            out.append(" " if 0x80 <= b[0] <= 0x9F else ch)
        except UnicodeEncodeError:
            out.append("?")
    return "".join(out)


def expected_words(text):
    p = Visible()
    p.feed(text)
    p.close()
    return as_unrtf_shows(" ".join(p.parts)).split()


def rtf_text(tool, html_path, rtf_path):
    subprocess.run([tool, html_path, rtf_path], check=True)
    with open(rtf_path, "rb") as f:
        rtf = f.read()
    depth = 0
    i = 0
    while i < len(rtf):
        c = rtf[i:i + 1]
        if c == b"\\":
            i += 2
            continue
        if c == b"{":
            depth += 1
        elif c == b"}":
            depth -= 1
            if depth < 0:
                break
        i += 1
    run = subprocess.run(["unrtf", "--text", "--nopict", rtf_path], capture_output=True)
    if run.returncode != 0 or run.stderr.strip():
        return depth, None
    text = run.stdout.decode("cp1252", "replace")
    # unrtf's own lines: the banner, the font count and a rule
    lines = [l for l in text.splitlines() if not l.startswith("###") and l != "-----------------"]
    return depth, as_unrtf_shows("\n".join(lines))


def missing_word(words, text):
    """The first expected word not found after its predecessor, None when all are."""
    flat = re.sub(r"\s+", "", text)
    at = 0
    for w in words:
        found = flat.find(w, at)
        if found < 0:
            return w, flat[at:at + 80]
        at = found + len(w)
    return None


def as_rich_edit_shows(text):
    return text.replace("\xa0", " ").encode("cp1252", "replace").decode("cp1252")


def prepare(folder, sources):
    os.makedirs(folder, exist_ok=True)
    count = 0
    for path in mails(sources):
        for n, (data, charset) in enumerate(html_parts(path)):
            text = decoded(data, charset)
            base = os.path.join(folder, "%03d" % count)
            with open(base + ".html", "wb") as f:
                f.write(b"\xef\xbb\xbf" + text.encode("utf-8", "replace"))
            p = Visible()
            p.feed(text)
            p.close()
            words = as_rich_edit_shows(" ".join(p.parts)).split()
            with open(base + ".words", "wb") as f:
                f.write(("%s part %d\n" % (path, n)).encode("utf-8"))
                f.write("\n".join(words).encode("cp1252") + b"\n")
            count += 1
    print("%d HTML parts written to %s" % (count, folder))
    # no parts (the corpora missing) fails the test that reads them, not the build
    return 0


def main():
    args = sys.argv[1:]
    if args and args[0] == "--prepare":
        return prepare(args[1], args[2:] or DEFAULT_SOURCES)
    verbose = "-v" in args
    valid_only = "--valid-only" in args
    args = [a for a in args if a not in ("-v", "--valid-only")]
    tool, sources = args[0], args[1:] or DEFAULT_SOURCES
    checked = failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        html_path = os.path.join(tmp, "part.html")
        rtf_path = os.path.join(tmp, "part.rtf")
        for path in mails(sources):
            parts = [(open(path, "rb").read(), None)] if valid_only else html_parts(path)
            for n, (data, charset) in enumerate(parts):
                if valid_only:
                    text = ""
                    with open(html_path, "wb") as f:
                        f.write(data)
                else:
                    text = decoded(data, charset)
                    with open(html_path, "wb") as f:
                        f.write(b"\xef\xbb\xbf" + text.encode("utf-8", "replace"))
                depth, shown = rtf_text(tool, html_path, rtf_path)
                words = [] if valid_only else expected_words(text)
                problem = None
                if depth != 0:
                    problem = "braces do not balance (depth %d)" % depth
                elif shown is None:
                    problem = "unrtf cannot read it"
                else:
                    miss = missing_word(words, shown)
                    if miss:
                        problem = "word %r missing; RTF text goes on with %r" % miss
                checked += 1
                if problem:
                    failed += 1
                    print("FAIL %s part %d: %s" % (path, n, problem))
                elif verbose:
                    print("ok   %s part %d: %d words" % (path, n, len(words)))
    print("%d HTML parts, %d failed" % (checked, failed))
    if checked == 0:
        print("no HTML parts found: are the sample corpora installed (scripts/setup)?")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
