#!/usr/bin/env python3
"""Imports every sample mail of the corpora with qlmimp and checks the stored result against
Python's email package.

Usage: corpus_oracle.py QLMIMP MAIL_FILE_DUMP

For each mail: the import succeeds; no scratch file stays in the temporary folder; the shared
reader (mail_file_dump) reads the mail file back, its lengths and info lines hold together and
every attachment it names exists, and nothing else is in the attachments folder; HasAttachments
agrees. Then, walking Python's parts in order:
- every attachment file is byte-identical to the decoded content of a part (for embedded mails:
  the part's message, both parsed and printed by Python), in message order;
- the body is made of the texts of parts, in message order, each decoded as the driver does
  (quoted-printable and Base64 undone, UTF-8 turned into code page 1252 when the first parameter
  names it), framed notices in front of some, uuencoded files cut out of a single-part body;
- every alternative body is the text of a part, in order.
Intended differences are listed, with the reason, in ../mime/tests/intended_differences.py. A corpus whose
package is not installed is skipped with its name (exit 77 when nothing failed).
"""
import binascii
import email
import email.policy
import json
import os
import re
import subprocess
import sys
import tempfile

# BY_FILE: only imported and read back, not compared with Python; the kinds of BY_PART are
# compared loosely (status_text below). The list lives with the MIME library's part-list oracle.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mime", "tests"))
from intended_differences import BY_FILE as INTENDED_DIFFERENCES  # noqa: E402

CORPORA = [
    ("libpython3.11-testsuite", "/usr/lib/python3.11/test/test_email/data", r"^msg_.*\.txt$"),
    ("golang-github-jhillyerd-enmime-dev", "/usr/share/gocode/src/github.com/jhillyerd/enmime/testdata",
     r"\.(raw|eml)$"),
    ("clamav-testfiles", "/usr/share/clamav-testfiles", r"^clam\.(mail|exe\.mbox\..*)$"),
    ("spamassassin", "/usr/share/doc/spamassassin/examples", r"^sample-.*\.txt$"),
]

NOTICE_START = b"~" * 10 + b" Quillo - Hinweis "
NOTICE_END = b"~" * 76 + b"\r\n\r\n"
# Bodies the driver writes itself for a single-part mail without text.
DRIVER_BODIES = (b"Der Inhalt dieser Mail kann nicht direkt dargestellt werden.\r\n",
                 b"Diese Mail enth\xe4lt eine weitere Mail als Anlage.\r\n")


def cp1252_high():
    table = {}
    for b in range(0x80, 0xA0):
        try:
            table[ord(bytes([b]).decode("cp1252"))] = b
        except UnicodeDecodeError:
            table[b] = b  # undefined in 1252: the C1 character of the same number
    return table


HIGH = cp1252_high()


def utf8_to_ansi(data: bytes) -> bytes:
    """UTF-8 to code page 1252 as the driver converts a text part: a sequence that is not
    UTF-8 keeps its bytes, a character 1252 lacks becomes "?", control characters but TAB, CR
    and LF become the character 255."""
    out = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        n = 1 if b < 0x80 else 2 if 0xC2 <= b <= 0xDF else 3 if 0xE0 <= b <= 0xEF else 4 if 0xF0 <= b <= 0xF4 else 0
        cp = None
        if n and i + n <= len(data) and all(0x80 <= c < 0xC0 for c in data[i + 1:i + n]):
            cp = b if n == 1 else b & (0x1F if n == 2 else 0x0F if n == 3 else 0x07)
            for c in data[i + 1:i + n]:
                cp = (cp << 6) | (c & 0x3F)
        if cp is None:
            out.append(b)
            i += 1
            continue
        a = cp if cp < 0x80 or 0xA0 <= cp <= 0xFF else HIGH.get(cp, ord("?"))
        out.append(a)
        i += n
    return bytes(255 if c < 32 and c not in (9, 10, 13) else c for c in out)


def first_parameter_charset(part):
    value = str(part.get("Content-Type", "")).replace("\t", " ")
    _, sep, params = value.partition(";") if ";" in value else value.partition(",") if "," in value else value.partition(" ")
    params = params.strip()
    for cut in (";", ",", " "):
        if cut in params:
            params = params[:params.index(cut)]
            break
    m = re.search(r"charset=", params, re.I)
    return params[m.end():].strip('"').lower() if m else ""


def leaves(msg):
    """Parts in message order as the driver meets them (containers left out; message/* parts
    are leaves and not entered)."""
    out = []

    def walk(part):
        if part.get_content_maintype() == "multipart" and isinstance(part.get_payload(), list):
            for child in part.get_payload():
                walk(child)
        else:
            out.append(part)

    walk(msg)
    return out


def decoded(part):
    if part.get_content_maintype() == "message" or part.is_multipart():
        return None
    return part.get_payload(decode=True) or b""


def driver_text(part):
    data = decoded(part)
    if data is None:
        return None
    return utf8_to_ansi(data) if first_parameter_charset(part) == "utf-8" else data


def status_text(part):
    """Python's reading of a message/* part that is no mail (delivery-status, external-body):
    header blocks, reprinted with other blank lines than the sender's."""
    if part.get_content_maintype() != "message" or part.get_content_subtype() == "rfc822":
        return None
    payload = part.get_payload()
    unfolded = email.policy.compat32.clone(max_line_length=0)
    return b"\n".join(m.as_bytes(policy=unfolded) for m in payload) if isinstance(payload, list) else None


def consume_loose(body: bytes, at: int, text: bytes):
    """Where `text` ends in `body` from `at`, when every run of line ends counts as one; None
    when it is not there."""
    i, j = at, 0
    while j < len(text):
        if text[j] in b"\r\n":
            if i >= len(body) or body[i] not in b"\r\n":
                return None
            while j < len(text) and text[j] in b"\r\n":
                j += 1
            while i < len(body) and body[i] in b"\r\n":
                i += 1
        elif i < len(body) and body[i] == text[j]:
            i, j = i + 1, j + 1
        else:
            return None
    return i


def reprinted(data: bytes) -> bytes:
    return email.message_from_bytes(data, policy=email.policy.compat32).as_bytes()


def matches_attachment(part, content, embedded):
    data = decoded(part)
    if data is not None and data == content:
        return True
    if embedded and part.get_content_maintype() == "message" and part.is_multipart():
        inner = part.get_payload()[0]
        return reprinted(content) == reprinted(inner.as_bytes())
    return False


def cut_uuencoded(body: bytes):
    """The body with its "begin 6 ... end" blocks taken out, and the files they hold."""
    files = []
    start = 0
    while True:
        b = body.find(b"begin 6", start)
        if b < 0:
            return body, files
        if b != 0 and body[b - 2:b] != b"\r\n":
            start = b + 1
            continue
        e = b
        while True:
            e = body.find(b"\r\nend", e + 1)
            if e < 0 or body[e - 2:e] == b"\r\n":
                break
        if e < 0:
            return body, files
        block = body[b:e + 5]
        body = body[:b] + body[e + 5:]
        data = bytearray()
        for line in block.split(b"\r\n")[1:]:
            if line in (b"end", b"") or line.startswith(b"`"):
                continue
            try:
                data += binascii.a2b_uu(line)
            except binascii.Error:
                data += binascii.a2b_uu(line[:((line[0] - 32) & 63) * 4 // 3 + 1 + 3])
        files.append(bytes(data))
        start = b


def compare(raw, stored, attach_dir):
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    parts = leaves(msg)
    problems = []
    single = msg.get_content_maintype() != "multipart"

    body = stored["body"].encode("latin-1")
    uu_files = []
    if single:
        text = driver_text(msg)
        if text is not None and body and not body.startswith(DRIVER_BODIES):
            text, uu_files = cut_uuencoded(text)
            if body.startswith(NOTICE_START):
                body = body[body.index(NOTICE_END) + len(NOTICE_END):]
            if body != text:
                problems.append("body differs from Python's text (%d bytes, Python %d)" % (len(body), len(text)))
    else:
        at = 0
        for part in parts:
            if body.startswith(NOTICE_START, at):
                at = body.index(NOTICE_END, at) + len(NOTICE_END)
            text = driver_text(part)
            if text and body.startswith(text, at):
                at += len(text)
            elif status_text(part) is not None:
                at = consume_loose(body, at, status_text(part)) or at
        if at != len(body):
            problems.append("body byte %d of %d is no part's text" % (at, len(body)))

    at = 0
    for alt in stored["alt"]:
        text = alt["text"].encode("latin-1")
        while at < len(parts) and driver_text(parts[at]) != text:
            at += 1
        if at == len(parts):
            problems.append("alternative body %s is no part's text" % alt["subtype"])
        at += 1

    at = 0
    for a in stored["attachments"]:
        with open(os.path.join(os.fsencode(attach_dir), a["file"].encode("latin-1")), "rb") as f:
            content = f.read()
        if content in uu_files:
            continue
        while at < len(parts) and not matches_attachment(parts[at], content, a["embedded"]):
            at += 1
        if at == len(parts):
            problems.append("attachment %r matches no part in order" % a["file"])
        at += 1
    return problems


def import_and_check(qlmimp, dump, path, check_python):
    with tempfile.TemporaryDirectory() as tmp:
        dest, attach, temp = (os.path.join(tmp, d) for d in ("in", "attach", "temp"))
        for d in (dest, attach, temp):
            os.mkdir(d)
        run = subprocess.run([qlmimp, "-t", temp, "-k", "Korpus", path, dest, attach], capture_output=True)
        if run.returncode != 0:
            return ["import failed (exit %d): %s" % (run.returncode, run.stderr.decode("latin-1").strip())]
        name = run.stdout.decode("latin-1").strip()
        problems = []
        if os.listdir(temp):
            problems.append("scratch files left: %s" % os.listdir(temp))
        read = subprocess.run([dump, os.path.join(dest, name), attach], capture_output=True)
        if read.returncode != 0:
            return problems + ["read back: " + read.stderr.decode("latin-1").strip()]
        stored = json.loads(read.stdout.decode("ascii"))
        named = sorted(a["file"].encode("latin-1") for a in stored["attachments"])
        if sorted(os.listdir(os.fsencode(attach))) != named:
            problems.append("attachments folder holds %s, the mail names %s" % (os.listdir(attach), named))
        if (stored["hasAttachments"] == -1) != bool(named):
            problems.append("HasAttachments %d with %d attachments" % (stored["hasAttachments"], len(named)))
        if check_python:
            with open(path, "rb") as f:
                problems += compare(f.read(), stored, attach)
        return problems


def main():
    qlmimp, dump = sys.argv[1], sys.argv[2]
    passed = failed = 0
    skipped_corpora = []
    for package, root, pattern in CORPORA:
        if not os.path.isdir(root):
            skipped_corpora.append(package)
            print("SKIP %s: package not installed (%s missing)" % (package, root))
            continue
        for dirpath, _, names in sorted(os.walk(root)):
            for name in sorted(names):
                if not re.search(pattern, name):
                    continue
                path = os.path.join(dirpath, name)
                reason = INTENDED_DIFFERENCES.get(name)
                problems = import_and_check(qlmimp, dump, path, reason is None)
                if reason:
                    print("%s: compared without Python (%s)" % (path, reason))
                if problems:
                    failed += 1
                    for p in problems:
                        print("%s: %s" % (path, p))
                else:
                    passed += 1
    print("%d passed, %d failed" % (passed, failed))
    if failed or not passed:
        return 1
    return 77 if skipped_corpora else 0


if __name__ == "__main__":
    sys.exit(main())
