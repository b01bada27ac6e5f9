#!/usr/bin/env python3
"""The anchor of the preview benchmark, and the mailbox filler.

  poplib_preview.py fill COUNT SIZE   write COUNT messages of about SIZE bytes
                                     into $RP_TEST_MAILDIR/new
  poplib_preview.py list             list the mailbox as the preview does:
                                     STAT, one UIDL, then TOP n 0 and LIST n
                                     for each message, QUIT

Prints "poplib-preview <messages> <seconds> <messages per second>".
"""
import os
import poplib
import sys
import time

env = os.environ


def fill(count, size):
    new = os.path.join(env["RP_TEST_MAILDIR"], "new")
    line = "The quick brown fox jumps over the lazy dog; 0123456789 abcdefghij.\n"
    body = line * max(1, size // len(line))
    st = os.stat(env["RP_TEST_MAILDIR"])
    for i in range(count):
        text = ("From: Sender %d <sender%d@example.org>\nTo: %s\nSubject: preview bench %d\n"
                "Date: Sun, 13 Dec 2026 10:00:00 +0000\nMessage-ID: <pb%d@example.org>\n"
                "MIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n\n"
                % (i, i, env["RP_TEST_ADDRESS"], i, i)) + body
        path = os.path.join(new, "1800000000.P%06d.rp-preview-bench" % i)
        with open(path, "w", newline="\n") as f:
            f.write(text)
        os.chown(path, st.st_uid, st.st_gid)


def listing():
    start = time.perf_counter()
    p = poplib.POP3(env["RP_TEST_HOST"], int(env["RP_TEST_POP3_PORT"]))
    p.user(env["RP_TEST_USER"])
    p.pass_(env["RP_TEST_PASSWORD"])
    n = p.stat()[0]
    p.uidl()
    for i in range(1, n + 1):
        p.top(i, 0)
        p.list(i)
    p.quit()
    return n, time.perf_counter() - start


def main():
    if sys.argv[1] == "fill":
        fill(int(sys.argv[2]), int(sys.argv[3]))
        return
    n, secs = listing()
    print("poplib-preview %d %.3f %.1f" % (n, secs, n / secs))


main()
