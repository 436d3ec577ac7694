"""Where the driver reads a sample mail differently from Python's email package on purpose,
with the reason. Shared by the part-list oracle (mime_oracle.py) and the import oracle
(corpus_oracle.py)."""

# Sample files that are not compared with Python at all.
BY_FILE = {
    # A nested multipart reuses its parent's boundary. Python ends the inner part at once and
    # flattens its children into the parent; the library gives the delimiters to the innermost
    # open multipart, keeping the alternative structure the sender meant.
    "msg_15.txt": "nested multipart with the parent's boundary",
    "msg_39.txt": "nested multiparts with the parent's boundary",
    # Plain text declared as Base64: Python hands back the undecodable text, the library the
    # bytes its lenient decoder makes of it (garbage either way).
    "mime-bad-content-transfer-encoding.raw": "text that is not Base64 declared as Base64",
}

# Kinds of parts compared in a looser way, in every mail.
BY_PART = {
    # The driver keeps these as text behind a notice; Python parses them into header blocks and
    # prints them again with other blank lines. Compared with each run of line ends as one.
    "message/* other than rfc822 (delivery-status, external-body, ...)": "line ends compared loosely",
}
