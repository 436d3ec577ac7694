#!/usr/bin/env python3
"""Writes a mail with a text part and one attachment of SIZE_MB megabytes of random bytes in
Base64, streamed so that the generator itself stays small.
Usage: make_big_mail.py OUT SIZE_MB"""
import base64
import os
import sys

out, size_mb = sys.argv[1], int(sys.argv[2])
with open(out, "wb") as f:
    f.write(b"From: Bench <bench@example.org>\r\nSubject: Grosse Anlage\r\nDate: Tue, 2 Dec 2003 09:05:07 +0100\r\n"
            b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"grenze\"\r\n\r\n"
            b"--grenze\r\nContent-Type: text/plain\r\n\r\nAnbei die Daten.\r\n"
            b"--grenze\r\nContent-Type: application/octet-stream; name=\"daten.bin\"\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n")
    chunk = 57 * 1024  # whole 76-character lines
    left = size_mb * 1024 * 1024
    while left > 0:
        data = os.urandom(min(chunk, left))
        left -= len(data)
        encoded = base64.b64encode(data)
        f.write(b"\r\n".join(encoded[i:i + 76] for i in range(0, len(encoded), 76)) + b"\r\n")
    f.write(b"--grenze--\r\n")
