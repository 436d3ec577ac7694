#!/usr/bin/env python3
"""A POP3 server that misbehaves the way real servers sometimes do, for the client's tests.

The user name picks the misbehaviour of the connection:
  barelf    every line ends with a bare LF
  dropretr  the connection is dropped in the middle of RETR
  stall     RETR answers "+OK" and then sends nothing
  longline  RETR sends a line of 4 MB without a line end
  nouidl    UIDL is refused; the "Status" header is there for TOP
  nul       the mail holds NUL bytes
Any password is accepted. usage: misbehaving_pop3.py PORT
"""
import socket
import sys
import threading

MAIL = (b"From: Tester <t@example.test>\r\nSubject: Probe\r\nStatus: RO\r\n\r\n"
        b"Zeile eins\r\n..Punktzeile\r\nZeile drei\r\n")


def serve(conn):
    mode = ""
    eol = b"\r\n"
    f = conn.makefile("rb")

    def send(line):
        conn.sendall(line + eol)

    try:
        send(b"+OK misbehaving test server ready")
        while True:
            raw = f.readline(8192)
            if not raw:
                return
            words = raw.strip().split(b" ")
            cmd = words[0].upper()
            arg = words[1] if len(words) > 1 else b""
            if cmd == b"USER":
                mode = arg.decode("ascii", "replace")
                if mode == "barelf":
                    eol = b"\n"
                send(b"+OK")
            elif cmd == b"PASS":
                send(b"+OK logged in")
            elif cmd == b"STAT":
                send(b"+OK 1 %d" % len(MAIL))
            elif cmd == b"LIST":
                send(b"+OK 1 %d" % len(MAIL) if arg else b"+OK")
                if not arg:
                    send(b"1 %d" % len(MAIL))
                    send(b".")
            elif cmd == b"UIDL":
                if mode == "nouidl":
                    send(b"-ERR command not supported")
                else:
                    send(b"+OK 1 uid-1")
            elif cmd == b"TOP":
                send(b"+OK")
                for line in MAIL.split(b"\r\n\r\n")[0].split(b"\r\n"):
                    send(line)
                send(b"")
                send(b".")
            elif cmd == b"RETR":
                if mode == "stall":
                    send(b"+OK")
                    threading.Event().wait(120)
                    return
                if mode == "dropretr":
                    conn.sendall(b"+OK\r\n" + MAIL[:40])
                    conn.shutdown(socket.SHUT_RDWR)
                    return
                if mode == "longline":
                    send(b"+OK")
                    conn.sendall(b"X" * (4 << 20))
                    threading.Event().wait(30)
                    return
                send(b"+OK %d octets" % len(MAIL))
                body = MAIL.replace(b"Zeile drei", b"Zeile\x00drei") if mode == "nul" else MAIL
                for line in body.split(b"\r\n")[:-1]:
                    send(line)
                send(b".")
            elif cmd == b"QUIT":
                send(b"+OK bye")
                return
            else:
                send(b"+OK")
    except OSError:
        pass
    finally:
        conn.close()


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", int(sys.argv[1])))
    server.listen(16)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
