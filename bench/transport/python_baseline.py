#!/usr/bin/env python3
"""The comparison side of scripts/bench-transport.sh, and the mailbox filler.

  python_baseline.py fill COUNT SIZE   write COUNT messages of about SIZE bytes
                                      into $RP_TEST_MAILDIR/new
  python_baseline.py pop               retrieve every message with poplib
  python_baseline.py pop-parse         the same, and parse each with email
  python_baseline.py smtp COUNT        send COUNT messages with two attachments
  python_baseline.py smtp-body F COUNT send COUNT text messages whose body is file F
  python_baseline.py smtp-attach F COUNT
                                      the same with F attached instead

Prints one line "<name> <messages> <seconds> cpu <cpu seconds> <messages per
second>".
"""
import email
import email.message
import os
import poplib
import smtplib
import socket
import ssl
import sys
import time

env = os.environ


def fill(count, size):
    new = os.path.join(env["RP_TEST_MAILDIR"], "new")
    line = "The quick brown fox jumps over the lazy dog; 0123456789 abcdefghij.\r\n"
    body = line * (size // len(line))
    uid = os.stat(env["RP_TEST_MAILDIR"]).st_uid
    gid = os.stat(env["RP_TEST_MAILDIR"]).st_gid
    for i in range(count):
        text = ("Return-Path: <bench@example.org>\r\nFrom: Bench <bench@example.org>\r\n"
                "To: " + env["RP_TEST_ADDRESS"] + "\r\nSubject: bench message %d\r\n"
                "Date: Sun, 13 Dec 2026 10:00:00 +0000\r\nMessage-ID: <bench%d@example.org>\r\n"
                "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" % (i, i)) + body
        # Maildir files keep LF line ends; Dovecot sends CR LF.
        path = os.path.join(new, "%d.bench%05d.localhost" % (int(time.time()), i))
        with open(path, "w", newline="\n") as f:
            f.write(text.replace("\r\n", "\n"))
        os.chown(path, uid, gid)


def pop(parse, security="plain"):
    if security == "tls":
        ctx = ssl.create_default_context(cafile=env["RP_TEST_CA_FILE"])
        p = poplib.POP3_SSL(env["RP_TEST_HOST"], int(env["RP_TEST_POP3S_PORT"]), context=ctx)
    else:
        p = poplib.POP3(env["RP_TEST_HOST"], int(env["RP_TEST_POP3_PORT"]))
        if security == "stls":
            p.stls(context=ssl.create_default_context(cafile=env["RP_TEST_CA_FILE"]))
    p.user(env["RP_TEST_USER"])
    p.pass_(env["RP_TEST_PASSWORD"])
    n = p.stat()[0]
    start = time.perf_counter()
    for i in range(1, n + 1):
        p.list(i)  # the same LIST + RETR pair as the client
        _, lines, _ = p.retr(i)
        if parse:
            email.message_from_bytes(b"\r\n".join(lines))
    secs = time.perf_counter() - start
    p.quit()
    return n, secs


def smtp(count):
    ctx = ssl.create_default_context(cafile=env["RP_TEST_CA_FILE"])
    a1 = bytes((i * 131 >> 3) & 255 for i in range(20000))
    a2 = ("attachment text line\r\n" * 500).encode()
    start = time.perf_counter()
    s = smtplib.SMTP(env["RP_TEST_HOST"], int(env["RP_TEST_SMTP_PORT"]))
    # smtplib writes a message's DATA as several TLS records; with Nagle's
    # algorithm each record after the first waits for the server's delayed
    # ACK (40 ms on Linux), which made this side spend most of its time
    # waiting. A client that sends whole commands wants TCP_NODELAY.
    s.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.starttls(context=ctx)
    s.login(env["RP_TEST_USER"], env["RP_TEST_PASSWORD"])
    for i in range(count):
        m = email.message.EmailMessage()
        m["From"] = "bench@example.org"
        m["To"] = env["RP_TEST_ADDRESS"]
        m["Subject"] = "python bench %d" % i
        m.set_content("Hello,\nthis is message %d.\n" % i)
        m.add_attachment(a1, maintype="application", subtype="octet-stream", filename="data.bin")
        m.add_attachment(a2, maintype="text", subtype="plain", filename="notes.txt")
        s.send_message(m)
    s.quit()
    return count, time.perf_counter() - start


def smtp_body(path, count, attach=False):
    """The anchor of the "send" row: the same headers and body text as the
    messages ravenpost-cli sends there, STARTTLS + AUTH, one session."""
    ctx = ssl.create_default_context(cafile=env["RP_TEST_CA_FILE"])
    with open(path) as f:
        body = f.read()
    start = time.perf_counter()
    s = smtplib.SMTP(env["RP_TEST_HOST"], int(env["RP_TEST_SMTP_PORT"]))
    s.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.starttls(context=ctx)
    s.login(env["RP_TEST_USER"], env["RP_TEST_PASSWORD"])
    for i in range(count):
        m = email.message.EmailMessage()
        m["From"] = "Bench <" + env["RP_TEST_ADDRESS"] + ">"
        m["To"] = env["RP_TEST_ADDRESS"]
        m["Subject"] = "send bench %d" % (i + 1)
        if attach:
            m.set_content("\n")
            m.add_attachment(body.encode(), maintype="text", subtype="plain",
                             filename=os.path.basename(path), cte="base64")
        else:
            m.set_content(body, cte="7bit")
        s.send_message(m)
    s.quit()
    return count, time.perf_counter() - start


def main():
    mode = sys.argv[1]
    cpu0 = time.process_time()
    if mode == "fill":
        fill(int(sys.argv[2]), int(sys.argv[3]))
        return
    if mode in ("pop", "pop-parse"):
        n, secs = pop(mode == "pop-parse", sys.argv[2] if len(sys.argv) > 2 else "plain")
    elif mode == "smtp":
        n, secs = smtp(int(sys.argv[2]))
    elif mode == "smtp-body":
        n, secs = smtp_body(sys.argv[2], int(sys.argv[3]))
    elif mode == "smtp-attach":
        n, secs = smtp_body(sys.argv[2], int(sys.argv[3]), attach=True)
    else:
        sys.exit("unknown mode " + mode)
    print("python-%s %d %.3f cpu %.3f %.1f" % (mode, n, secs, time.process_time() - cpu0, n / secs))


main()
