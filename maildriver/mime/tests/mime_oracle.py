#!/usr/bin/env python3
"""Compares the part lists of the driver's MIME library with Python's email package.

Usage: mime_oracle.py DUMP_TOOL DIR...

For every message file below the directories (msg_*.txt, *.raw, *.eml) the dump tool prints
one line per part; Python's parser gives the reference: the same number of parts in the same
order (multipart containers counted, message/* parts not entered), the same media types and,
for every leaf part that is not a message/* part, the same decoded bytes. Prints a line per
mismatch and a closing "N passed, N failed" line.
"""
import email
import email.policy
import os
import subprocess
import sys


from intended_differences import BY_FILE as KNOWN_DIFFERENCES


def fnv1a64(data: bytes) -> str:
    h = 0xcbf29ce484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def python_parts(path):
    # From bytes, so that line ends stay as they are (the file reader would turn CR LF into LF).
    with open(path, "rb") as f:
        msg = email.message_from_bytes(f.read(), policy=email.policy.compat32)
    parts = []

    def walk(part, parent):
        index = len(parts)
        entry = {"parent": parent, "type": part.get_content_type(), "payload": None}
        parts.append(entry)
        if part.get_content_maintype() == "multipart" and isinstance(part.get_payload(), list):
            for child in part.get_payload():
                walk(child, index)
        elif part.get_content_maintype() != "message" and not part.is_multipart():
            entry["payload"] = part.get_payload(decode=True)

    walk(msg, -1)
    return parts


def our_parts(tool, path):
    out = subprocess.run([tool, path], capture_output=True, check=True).stdout.decode("ascii")
    parts = []
    for line in out.splitlines():
        number, parent, mtype, cte, length, digest = line.split("\t")
        parts.append({"parent": int(parent), "type": mtype, "length": int(length), "hash": digest})
    return parts


def compare(tool, path):
    theirs = python_parts(path)
    ours = our_parts(tool, path)
    problems = []
    if len(theirs) != len(ours):
        problems.append("part count %d, Python %d" % (len(ours), len(theirs)))
    for i, (a, b) in enumerate(zip(ours, theirs)):
        if a["type"] != b["type"] or a["parent"] != b["parent"]:
            problems.append("part %d: %s under %d, Python %s under %d" % (i, a["type"], a["parent"], b["type"], b["parent"]))
            continue
        # The top entry of a multipart message is its raw body; containers have no decoded content.
        if b["payload"] is not None and not (i == 0 and len(theirs) > 1):
            if (a["length"], a["hash"]) != (len(b["payload"]), fnv1a64(b["payload"])):
                problems.append("part %d (%s): %d decoded bytes, Python %d" % (i, a["type"], a["length"], len(b["payload"])))
    return problems


def message_files(roots):
    for root in roots:
        for dirpath, _, names in os.walk(root):
            for name in sorted(names):
                if (name.startswith("msg_") and name.endswith(".txt")) or name.endswith((".raw", ".eml")):
                    yield os.path.join(dirpath, name)


def main():
    tool, roots = sys.argv[1], sys.argv[2:]
    missing = [r for r in roots if not os.path.isdir(r)]
    if missing:
        print("sample folder missing: " + ", ".join(missing))
        return 1
    passed = failed = skipped = 0
    for path in sorted(message_files(roots)):
        reason = KNOWN_DIFFERENCES.get(os.path.basename(path))
        if reason:
            skipped += 1
            print("%s: skipped (%s)" % (path, reason))
            continue
        problems = compare(tool, path)
        if problems:
            failed += 1
            for p in problems:
                print("%s: %s" % (path, p))
        else:
            passed += 1
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
