#!/usr/bin/env python3
"""The comparison side of scripts/bench-sessions.sh, and the mailbox filler.

  poplib_baseline.py fill COUNT SIZE   write COUNT messages of about SIZE bytes,
                                      every third with an attachment, into
                                      $RP_TEST_MAILDIR/new
  poplib_baseline.py pop               retrieve every message with poplib
  poplib_baseline.py popdel            retrieve and delete every message, then
                                      QUIT (the server removes them then)
  poplib_baseline.py stat              log in and ask for STAT only (Dovecot
                                      indexes a new Maildir then, untimed)

"pop" and "popdel" print "poplib <messages> <seconds>"; the seconds of
"popdel" include the QUIT, where the server does the deleting.
"""
import base64
import os
import poplib
import random
import sys
import time

env = os.environ


def fill(count, size):
    md = env["RP_TEST_MAILDIR"]
    new = os.path.join(md, "new")
    uid, gid = os.stat(md).st_uid, os.stat(md).st_gid
    line = "The quick brown fox jumps over the lazy dog; 0123456789 abcdefghij.\n"
    rnd = random.Random(1)
    for i in range(count):
        head = ("Return-Path: <bench@example.org>\nFrom: Bench <bench@example.org>\n"
                "To: %s\nSubject: bench message %d\nDate: Sun, 13 Dec 2026 10:00:00 +0000\n"
                "Message-ID: <bench%d@example.org>\nMIME-Version: 1.0\n" % (env["RP_TEST_ADDRESS"], i, i))
        if i % 3 == 0:
            blob = bytes(rnd.getrandbits(8) for _ in range(size * 2 // 3))
            b64 = base64.encodebytes(blob).decode()
            text = (head + "Content-Type: multipart/mixed; boundary=\"BND\"\n\n--BND\n"
                    "Content-Type: text/plain; charset=us-ascii\n\n" + line * (size // 3 // len(line)) +
                    "--BND\nContent-Type: application/octet-stream; name=\"data%d.bin\"\n"
                    "Content-Transfer-Encoding: base64\n"
                    "Content-Disposition: attachment; filename=\"data%d.bin\"\n\n" % (i, i) + b64 + "--BND--\n")
        else:
            text = head + "Content-Type: text/plain; charset=us-ascii\n\n" + line * (size // len(line))
        path = os.path.join(new, "%d.sess%05d.localhost" % (int(time.time()), i))
        with open(path, "w", newline="\n") as f:
            f.write(text)
        os.chown(path, uid, gid)


def pop(delete=False):
    p = poplib.POP3(env["RP_TEST_HOST"], int(env["RP_TEST_POP3_PORT"]))
    p.user(env["RP_TEST_USER"])
    p.pass_(env["RP_TEST_PASSWORD"])
    start = time.perf_counter()
    n = p.stat()[0]
    for i in range(1, n + 1):
        p.retr(i)
        if delete:
            p.dele(i)
    if delete:
        p.quit()
    secs = time.perf_counter() - start
    if not delete:
        p.quit()
    print("poplib %d %.3f" % (n, secs))


def stat():
    p = poplib.POP3(env["RP_TEST_HOST"], int(env["RP_TEST_POP3_PORT"]))
    p.user(env["RP_TEST_USER"])
    p.pass_(env["RP_TEST_PASSWORD"])
    p.stat()
    p.quit()


if __name__ == "__main__":
    if sys.argv[1] == "fill":
        fill(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1] == "stat":
        stat()
    elif sys.argv[1] == "popdel":
        pop(delete=True)
    else:
        pop()
