#!/usr/bin/python3
"""How a run ends when it is told to, and when nobody reads it.

SIGTERM in the middle of a night and during an upload to the loyalty platform
stand-in ends the run at its next safe point: one run-log line says which signal
stopped it and where, the date it was at stays open, no loyalty request is left
held, the exit code is 9, and the next run closes the suite as one clean run
would. So does a stop while the earlier dates are delivered, in company mode and
in the last branch of a category run, with the next night on a later day (the
clock moved on by the preloaded qnl_later_clock). A reader of standard output
that goes away (`qnlEOD @DEMO | head -2`) costs the output, not the night. With `QT_QPA_PLATFORM=offscreen` and a
`DISPLAY` set, a failing log-in ends the run (exit 6) with its run log on
standard output. `--help` and `--version` answer and touch nothing.

    stop_test.py --bin BUILD [--days D] [--keep]
"""
import argparse
import collections
import datetime
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kill_rerun_test as kr  # noqa: E402

STOP_LINE = re.compile(r"-->> STOPPED : (SIGTERM|SIGINT|SIGHUP) stopped the run (.*)")
LEFT_OPEN = re.compile(r"-->> STOPPED : (\d{4}/\d\d/\d\d) and the later dates are left open for the next run")
CLOCK_TIME = re.compile(r"T\d\d:\d\d:\d\dZ")
WAIT = 300


def open_dates(data):
    """(run date, status) of the company's day-end log rows that are not closed."""
    con = sqlite3.connect(os.path.join(data, "QNLDEMO.db"))
    con.create_collation("QNLTEXT", kr.qnltext)
    try:
        return con.execute("SELECT [RunDate], [Status] FROM SYSEODLog WHERE IFNULL([EndDate], '') = '' "
                           "ORDER BY [RunDate]").fetchall()
    finally:
        con.close()


# The preloaded library that moves the programs' clock on (build folder).
LATER_CLOCK = [None]


def env_on_day(suite, days_later=0):
    """The run's environment, its clock days_later days on."""
    env = kr.env_for(suite)
    if days_later:
        env["LD_PRELOAD"] = LATER_CLOCK[0]
        env["QNL_TEST_DAYS_LATER"] = str(days_later)
        # An instrumented build's runtime then does not come first; the clock library is plain.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0").lstrip(":")
    return env


def run_until(binary, suite, text, nth, sig, args=("@DEMO",), days_later=0, after=None):
    """Starts the night, sends sig right after the nth run-log line holding text
    (counted from the first line holding after, when given), and reads the run
    to its end. (exit code, run-log lines, whether the signal was sent)."""
    with open(os.path.join(suite, "stopped.err"), "wb") as err:
        p = subprocess.Popen([binary] + list(args), env=env_on_day(suite, days_later), stdout=subprocess.PIPE,
                             stderr=err)
    lines, seen, sent, counting = [], 0, False, after is None
    for raw in p.stdout:
        line = raw.decode("utf-8", "replace").rstrip("\n")
        lines.append(line)
        counting = counting or after in line
        if counting and not sent and text in line:
            seen += 1
            if seen == nth:
                p.send_signal(sig)
                sent = True
    code = p.wait(timeout=WAIT)
    p.stdout.close()
    return code, lines, sent


def night(binary, suite, args, days_later, name):
    """One night run to its end; its exit code (run log in suite/name.log)."""
    with open(os.path.join(suite, name + ".log"), "wb") as out, open(os.path.join(suite, name + ".err"), "wb") as err:
        return subprocess.run([binary] + list(args), env=env_on_day(suite, days_later), stdout=out, stderr=err,
                              timeout=WAIT).returncode


def closed_state(data):
    """(branch, run date) of every closed day-end log row, and the pairs whose
    latest EOD027 audit row is not "9"."""
    con = sqlite3.connect(os.path.join(data, "QNLDEMO.db"))
    con.create_collation("QNLTEXT", kr.qnltext)
    try:
        closed = con.execute("SELECT [Branch], [RunDate] FROM SYSEODLog WHERE IFNULL([EndDate], '') <> '' "
                             "ORDER BY [Branch], [RunDate]").fetchall()
        last = {}
        for branch, date, status in con.execute("SELECT [Branch], [RunDate], [Status] FROM SysEODAudit "
                                                "WHERE [FormCode] = 'EOD027' ORDER BY [RecID]"):
            last[(branch, date)] = status
        return closed, sorted(k for k, v in last.items() if v != "9")
    finally:
        con.close()


def stopped_in_earlier_delivery(c, binary, suite, pristine, peers, answers, args, branch, stop_day):
    """A night on day 0 where the platform answers 503, so each loyalty request
    waits for a later run. A night on stop_day (0: a re-run that finds nothing
    new open): the platform takes 1 s to answer, and SIGTERM comes while the
    first request of branch's earlier dates is in flight. A night on the day
    after: everything is done. Against clean nights on the same days, run the
    same way."""
    name = "SIGTERM while the earlier dates go (%s, last branch %s, day %d)" % (" ".join(args), branch, stop_day)
    days = (0, stop_day, stop_day + 1)
    kr.restore(pristine, suite)
    peers.clear()
    for n, day in enumerate(days):
        code = night(binary, suite, args, day, "clean%d" % n)
        if not c.expect(code == 0, "%s: clean night %d ends 0 (got %d)" % (name, n, code),
                        kr.tail(os.path.join(suite, "clean%d.log" % n), 10)):
            return
    ref_closed = closed_state(os.path.join(suite, "data"))
    ref_uploads = uploads_sent(peers)

    kr.restore(pristine, suite)
    with open(answers, "w") as f:
        json.dump({"status": 503, "body": '{"error":"unavailable"}'}, f)
    code = night(binary, suite, args, 0, "refused")
    c.expect(code == 8, "%s: the night the platform refuses ends 8 (got %d)" % (name, code),
             kr.tail(os.path.join(suite, "refused.log"), 10))
    peers.clear()
    with open(answers, "w") as f:
        json.dump({"delay": 1}, f)
    code, lines, sent = run_until(binary, suite, "[EOD027] Uploading", 1, signal.SIGTERM, args, stop_day,
                                  "-- Start Day-End: Company/Branch: DEMO / " + branch)
    os.remove(answers)
    c.expect(sent and code == 9, "%s: exit code 9 (got %d)" % (name, code), lines[-8:])
    stops = [m.group(0) for m in map(STOP_LINE.search, lines) if m]
    c.expect(len(stops) == 1 and "EOD027" in stops[0] and "DEMO / " + branch in stops[0],
             "%s: one run-log line says it stopped in EOD027's delivery of DEMO / %s" % (name, branch),
             stops or lines[-8:])
    held = kr.held_requests(os.path.join(suite, "data"))
    c.expect(not held, "%s: no loyalty request is left held" % name, held)
    code = night(binary, suite, args, stop_day + 1, "next")
    c.expect(code == 0, "%s: the next night ends 0 (got %d)" % (name, code),
             kr.tail(os.path.join(suite, "next.log"), 10))
    closed, not_done = closed_state(os.path.join(suite, "data"))
    uploads = uploads_sent(peers)
    c.expect((closed, not_done) == ref_closed and not not_done and not open_dates(os.path.join(suite, "data")),
             "%s: every date is closed and delivered as in the clean nights" % name,
             ["not delivered: %s" % (not_done,), "closed: %s" % (sorted(set(closed) ^ set(ref_closed[0])),)])
    # Two branches may send the same body (a quiet day's totals): counted, not just present.
    c.expect(uploads == ref_uploads, "%s: each request of the clean nights reached the platform as often" % name,
             ["more: %s" % (list((uploads - ref_uploads).items())[:3],),
              "fewer: %s" % (list((ref_uploads - uploads).items())[:3],)])


def uploads_sent(peers):
    """The loyalty requests received, counted; the clock times that the runs
    themselves stamped (documents of the later nights) are masked."""
    return collections.Counter({(path, CLOCK_TIME.sub("T<time>Z", body)): n
                                for (path, body), n in peers.received()[0].items()})


class Checks:
    def __init__(self):
        self.failed = 0

    def expect(self, ok, what, detail=()):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failed += 1
            for d in list(detail)[:20]:
                print("       " + str(d))
        sys.stdout.flush()
        return ok


def stopped_run(c, name, binary, suite, peers, reference, reference_peers, text, nth, where):
    """A night stopped by SIGTERM after the nth line holding text, then run again."""
    code, lines, sent = run_until(binary, suite, text, nth, signal.SIGTERM)
    c.expect(sent, "%s: the signal was sent after %r #%d" % (name, text, nth))
    c.expect(code == 9, "%s: exit code 9 (got %d)" % (name, code), lines[-8:])
    stops = [m for m in map(STOP_LINE.search, lines) if m]
    c.expect(len(stops) == 1 and stops[0].group(1) == "SIGTERM" and where in stops[0].group(2),
             "%s: one run-log line names SIGTERM and where (%r)" % (name, where), [m.group(0) for m in stops] or lines[-8:])
    left = [m.group(1) for m in map(LEFT_OPEN.search, lines) if m]
    still_open = [d for d, _ in open_dates(os.path.join(suite, "data"))]
    c.expect(len(left) == 1 and left[0] in still_open,
             "%s: the date it was at is said to be left open and is open (%s)" % (name, left), still_open)
    held = kr.held_requests(os.path.join(suite, "data"))
    c.expect(not held, "%s: no loyalty request is left held" % name, held)
    rerun = kr.run_to_end(binary, suite)
    c.expect(rerun == 0, "%s: the next run ends 0, as the clean night (got %d)" % (name, rerun),
             kr.tail(os.path.join(suite, "rerun.log"), 10))
    diff = kr.differences(reference, kr.dump(os.path.join(suite, "data")))
    diff += kr.peer_differences(reference_peers, peers.received(), [])
    c.expect(not diff and not open_dates(os.path.join(suite, "data")),
             "%s: after the next run the suite equals one clean run" % name, diff)
    return lines


# ---- mail: a stop inside the night's own mailing and inside the re-send ----
# The next run on a later day: the program reads the server's date, so the
# stopped night's server date is moved back one day in its mail rows, report
# log rows, EOD026 audit rows and PDF names (what a night run a day earlier
# would have left), and the next run meets them as a later day's run does.

MAIL_SENDING = "Sending Report To: "


def mail_slow_server(work, peers, name, delay):
    """A second mail stand-in that answers each message delay seconds late:
    (process, its mail folder, its port)."""
    support = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")
    ca = os.path.join(peers.folder, "ca")
    folder = os.path.join(work, name)
    p = subprocess.Popen(["/usr/bin/python3", os.path.join(support, "smtp_stub.py"), "--folder", folder,
                          "--cert", os.path.join(ca, "server.pem"), "--key", os.path.join(ca, "server.key"),
                          "--user", "dayend", "--password", peers.password, "--delay-data", str(delay)],
                         stderr=subprocess.DEVNULL)
    port = os.path.join(folder, "port")
    for _ in range(100):
        if os.path.exists(port):
            break
        time.sleep(0.1)
    with open(port) as f:
        return p, folder, int(f.read())


def mail_point(binary_dir, suite, peers, port):
    env = dict(os.environ, QNL_DEMO_MAIL_PASSWORD=peers.password)
    subprocess.run([os.path.join(binary_dir, "qnl-demo"), "--mail-port", str(port), suite], check=True, env=env,
                   stdout=subprocess.DEVNULL)


def mail_received(folder):
    """(recipients, attachment) of each mail a stand-in took, counted."""
    got = collections.Counter()
    for name in sorted(os.listdir(folder)):
        if name.endswith(".txt"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                lines = f.read().splitlines()
            rcpt = ",".join(sorted(l[5:] for l in lines if l.startswith("rcpt ")))
            for l in lines:
                if l.startswith("attachment "):
                    got[(rcpt, l.split("\t")[0][11:])] += 1
    return got


def mail_db(suite):
    con = sqlite3.connect(os.path.join(suite, "data", "QNLDEMO.db"))
    con.create_collation("QNLTEXT", kr.qnltext)
    return con


def mail_rows(suite):
    """(report, address, server date, status) of every mail log row."""
    con = mail_db(suite)
    try:
        return con.execute("SELECT [RepName], [Email], [RunDate], [Status] FROM SysAutoRepEMailLogs "
                           "ORDER BY [RecID]").fetchall()
    finally:
        con.close()


def mail_addresses(text):
    """A stored recipient text as the stand-in lists its recipients."""
    return ",".join(sorted(a.strip() for a in re.split(r"[;,]", text) if a.strip()))


def mail_pdf_name(code, day):
    return "ZQR_%s-%s.PDF" % (code.strip(), day.replace("/", ""))


def mail_a_day_later(suite):
    """Moves what the nights of today's server date left to yesterday's: the
    next run then meets them as a run on a later day does."""
    today = datetime.date.today()
    t, y = today.strftime("%Y/%m/%d"), (today - datetime.timedelta(days=1)).strftime("%Y/%m/%d")
    con = mail_db(suite)
    try:
        con.execute("UPDATE SysAutoRepEMailLogs SET [RunDate] = ? WHERE [RunDate] = ?", (y, t))
        con.execute("UPDATE SysAutoRepLogs SET [RunDate] = ? WHERE [RunDate] = ?", (y, t))
        con.execute("UPDATE SysEODAudit SET [StartDate] = ? WHERE [StartDate] = ? AND [FormCode] = 'EOD026'", (y, t))
        con.commit()
    finally:
        con.close()
    pdf = os.path.join(suite, "home", "PDF")
    for name in os.listdir(pdf):
        if name.endswith("-%s.PDF" % t.replace("/", "")):
            os.rename(os.path.join(pdf, name), os.path.join(pdf, name.replace(t.replace("/", ""), y.replace("/", ""))))
    return y


def mail_stopped(binary, suite, nth):
    """SIGTERM right after the nth "Sending Report To: " line: (exit code,
    run-log lines, seconds from the signal to the end)."""
    with open(os.path.join(suite, "stopped.err"), "wb") as err:
        p = subprocess.Popen([binary, "@DEMO"], env=kr.env_for(suite), stdout=subprocess.PIPE, stderr=err)
    lines, seen, sent_at = [], 0, None
    for raw in p.stdout:
        line = raw.decode("utf-8", "replace").rstrip("\n")
        lines.append(line)
        if sent_at is None and MAIL_SENDING in line:
            seen += 1
            if seen == nth:
                p.send_signal(signal.SIGTERM)
                sent_at = time.monotonic()
    code = p.wait(timeout=WAIT)
    p.stdout.close()
    return code, lines, (time.monotonic() - sent_at) if sent_at else None


def mail_stopped_slowly(c, name, binary, bin_dir, work, suite, peers, folder_name, nth):
    """A run with each mail answered 0.5 s late, stopped by SIGTERM after the nth
    "Sending Report To: " line; it must end within seconds with 9. (run-log
    lines, mails the slow stand-in took)."""
    slow, folder, port = mail_slow_server(work, peers, folder_name, 0.5)
    try:
        mail_point(bin_dir, suite, peers, port)
        code, lines, took = mail_stopped(binary, suite, nth)
    finally:
        slow.terminate()
        slow.wait()
    c.expect(took is not None and took < 10 and code == 9,
             "%s: the run ends within seconds with 9 (%s s, exit %d)" % (name, took, code), lines[-8:])
    return lines, mail_received(folder)


def mail_after_the_stop(c, name, binary, bin_dir, suite, peers, before):
    """The next run on a later day with the server well: each mail the stopped
    night left goes once; nothing of the stopped night goes twice."""
    day = mail_a_day_later(suite)
    left = [(r, e) for r, e, d, st in mail_rows(suite) if d == day and st.strip() == ""]
    peers.clear()
    mail_point(bin_dir, suite, peers, peers.smtp_port)
    code = kr.run_to_end(binary, suite)
    c.expect(code in (0, 8), "%s: the next run ends as a night does (got %d)" % (name, code),
             kr.tail(os.path.join(suite, "rerun.log"), 10))
    got = mail_received(peers.mail)
    night = collections.Counter({k: n for k, n in got.items() if k[1].endswith(day.replace("/", "") + ".PDF")})
    want = collections.Counter((mail_addresses(e), mail_pdf_name(r, day)) for r, e in left)
    c.expect(want and night == want, "%s: the next run mails each of the %d mails left, once" % (name, len(left)),
             sorted(set(night) ^ set(want))[:10])
    stopped = collections.Counter((k[0], k[1].replace(datetime.date.today().strftime("%Y%m%d"), day.replace("/", "")))
                                  for k in before.elements())
    twice = [k for k in stopped if night[k]]
    c.expect(not twice, "%s: no mail of the stopped run goes again" % name, twice)
    c.expect(all(n == 1 for n in got.values()), "%s: no mail twice in the next run" % name,
             [k for k, n in got.items() if n > 1])
    blank = [r for r in mail_rows(suite) if r[3].strip() == ""]
    c.expect(not blank, "%s: no mail row is left blank" % name, blank)
    return day


def mail_stop_in_nights_mailing(c, binary, bin_dir, work, suite, pristine, peers):
    """SIGTERM while the night mails its reports, each answer 0.5 s late."""
    name = "mail: SIGTERM in the night's mailing"
    kr.restore(pristine, suite)
    # The first report has two recipients: the signal comes while the first is mailed.
    lines, before = mail_stopped_slowly(c, name, binary, bin_dir, work, suite, peers, "slow-mail-1", 1)
    rows = mail_rows(suite)
    sent = [(r, e) for r, e, d, st in rows if st.strip() == "9"]
    c.expect(1 <= sum(before.values()) <= 2 and len(sent) == sum(before.values()),
             "%s: at most one mail in flight went after the signal, each with its \"9\" row (%d mails)" %
             (name, sum(before.values())), rows)
    # The report being mailed: each recipient has a row; no report was made after it.
    con = mail_db(suite)
    try:
        made = [r.strip() for (r,) in con.execute("SELECT [RepName] FROM SysAutoRepLogs ORDER BY [RecID]")]
        recipients = con.execute("SELECT [RepName], [Email] FROM SysAutoRepMail WHERE [Branch] = "
                                 "(SELECT [Branch] FROM SysAutoRepEMailLogs LIMIT 1)").fetchall()
    finally:
        con.close()
    due = {(r.strip(), e) for r, e in recipients if r.strip() in made}
    c.expect(due == {(r.strip(), e) for r, e, d, st in rows},
             "%s: every recipient of the reports made has a mail row, blank where not mailed" % name,
             sorted(due ^ {(r.strip(), e) for r, e, d, st in rows})[:10])
    c.expect(any("scheduled reports not yet made are not made in this run" in l for l in lines),
             "%s: the reports not yet made are said to be left" % name, lines[-12:])
    mail_after_the_stop(c, name, binary, bin_dir, suite, peers, before)


def mail_stop_in_send_pending(c, binary, bin_dir, work, suite, pristine, peers):
    """A night with the mail server down; the next day's run is stopped while
    it re-sends; the day after, the rest goes and the night's EOD026 rows
    become "9"."""
    name = "mail: SIGTERM in the re-send"
    kr.restore(pristine, suite)
    mail_point(bin_dir, suite, peers, mail_unused_port())
    c.expect(kr.run_to_end(binary, suite) == 8, "%s: a night with the mail server down ends 8" % name)
    left = len(mail_rows(suite))
    mail_a_day_later(suite)
    lines, before = mail_stopped_slowly(c, name, binary, bin_dir, work, suite, peers, "slow-mail-2", 3)
    c.expect(3 <= sum(before.values()) <= 4 and any("left for the next run" in l for l in lines),
             "%s: at most one mail in flight went after the signal, the rest is left (%d of %d)" %
             (name, sum(before.values()), left), lines[-8:])
    day = mail_after_the_stop(c, name, binary, bin_dir, suite, peers, collections.Counter())
    sent_twice = [k for k in before if mail_received(peers.mail)[k]]
    c.expect(not sent_twice, "%s: what the stopped re-send mailed does not go again" % name, sent_twice)
    con = mail_db(suite)
    try:
        audit = con.execute("SELECT [Status] FROM SysEODAudit WHERE [FormCode] = 'EOD026' AND [StartDate] = ?",
                            (day,)).fetchall()
    finally:
        con.close()
    c.expect(audit and all(st == "9" for (st,) in audit),
             "%s: the failed night's EOD026 rows are \"9\" once its mail went" % name, audit)


def mail_unused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]



def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--days", type=int, default=4)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    binary = os.path.join(a.bin, "qnlEOD")
    LATER_CLOCK[0] = os.path.join(os.path.abspath(a.bin), "qnl_later_clock.so")
    work = tempfile.mkdtemp(prefix="qnl-stop-")
    suite = os.path.join(work, "suite")
    pristine = os.path.join(work, "pristine")
    subprocess.run([os.path.join(a.bin, "qnl-demo"), "--branches", "1", "--days", str(a.days), suite], check=True,
                   stdout=subprocess.DEVNULL)
    peers = kr.Peers(work)
    answers = os.path.join(peers.folder, "answers.json")
    c = Checks()
    try:
        peers.point(a.bin, suite)
        os.makedirs(pristine)
        for part in ("data", "home"):
            shutil.copytree(os.path.join(suite, part), os.path.join(pristine, part), symlinks=True)

        peers.clear()
        ref_code = kr.run_to_end(binary, suite)
        if not c.expect(ref_code == 0, "the clean run ends 0 (got %d)" % ref_code,
                        kr.tail(os.path.join(suite, "rerun.log"), 10)):
            return 1
        reference = kr.dump(os.path.join(suite, "data"))
        reference_peers = peers.received()

        # In the middle of the night: between two steps of the second date.
        kr.restore(pristine, suite)
        peers.clear()
        stopped_run(c, "SIGTERM mid-run", binary, suite, peers, reference, reference_peers,
                    "[EOD014] Update POS Daily Stats...Started", 2, "after EO")

        # During an upload: the platform takes 3 s to answer the second date's
        # daily totals; the request finishes, nothing more is sent.
        kr.restore(pristine, suite)
        peers.clear()
        with open(answers, "w") as f:
            json.dump({"paths": {"/api/transaction/daily-totals": {"delay": 3}}}, f)
        lines = stopped_run(c, "SIGTERM during an upload", binary, suite, peers, reference, reference_peers,
                            "[EOD027] Uploading Daily Totals...", 2, "after EOD027 of ")
        os.remove(answers)
        after = lines[[i for i, l in enumerate(lines) if "[EOD027] Uploading Daily Totals..." in l][1]:]
        c.expect(any("[EOD027] Daily Totals Upload Complete..." in l for l in after[:4]) and
                 not any("Uploading Transaction Control Batch" in l for l in after),
                 "SIGTERM during an upload: the request in flight completed and the next one was not sent", after[:8])

        # While the earlier dates go to the platform, whichever company and
        # branch come last, the stop ends the run with 9 and says where: company
        # mode re-run the same day (nothing new open), and a category run a day
        # later, stopped in its last branch.
        for args, branch, stop_day in ((["DEMO", "B01"], "B01", 0), (["@DEMO"], "HO", 1)):
            stopped_in_earlier_delivery(c, binary, suite, pristine, peers, answers, args, branch, stop_day)
        # While a later run delivers what a night could not: between two dates.
        loyalty_stop_between_earlier_dates(c, binary, suite, pristine, peers, answers, reference_peers)

        # A reader that reads two lines and goes away.
        kr.restore(pristine, suite)
        peers.clear()
        with open(os.path.join(suite, "head.err"), "wb") as err:
            p = subprocess.Popen([binary, "@DEMO"], env=kr.env_for(suite), stdout=subprocess.PIPE, stderr=err)
        p.stdout.readline()
        p.stdout.readline()
        p.stdout.close()
        code = p.wait(timeout=WAIT)
        c.expect(code == ref_code, "standard output closed early: the run ends as the clean one (%d, got %d)" %
                 (ref_code, code), kr.tail(os.path.join(suite, "head.err")))
        diff = kr.differences(reference, kr.dump(os.path.join(suite, "data")))
        c.expect(not diff, "standard output closed early: every date closed as in the clean run", diff)

        # The scheduler's platform with a display in the environment, and a
        # log-in that fails: no box waits, the run log is on standard output.
        kr.restore(pristine, suite)
        env = dict(kr.env_for(suite), DISPLAY=":97", QT_QPA_PLATFORM="offscreen",
                   QNL_DAYEND_PASSWORD="not-the-day-end-password")
        try:
            p = subprocess.run([binary, "@DEMO"], env=env, capture_output=True, timeout=60)
            code, out, err = p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            code, out, err = -1, "", "it waited for 60 s"
        c.expect(code == 6, "offscreen with DISPLAY set, a failing log-in: exit 6 (got %d)" % code,
                 (out + err).splitlines()[-8:])
        c.expect("Log-in FAILED for Company/Branch" in out and "(headless: answered" in err,
                 "offscreen with DISPLAY set: the run log on standard output, the box on standard error",
                 out.splitlines()[-5:] + err.splitlines()[-5:])

        # --help and --version: nothing is read, locked, made or connected.
        kr.restore(pristine, suite)
        home = os.path.join(work, "empty-home")
        os.makedirs(home)
        before = sorted(os.listdir(os.path.join(suite, "data")))
        env = dict(kr.env_for(suite), QNL_HOME=home)
        helped = subprocess.run([binary, "--help"], env=env, capture_output=True, timeout=30)
        version = subprocess.run([binary, "--version"], env=env, capture_output=True, timeout=30)
        text = helped.stdout.decode()
        c.expect(helped.returncode == 0 and "qnlEOD @CAT" in text and "qnlEOD CO BR" in text and
                 "QNL_HOME" in text and "QT_QPA_PLATFORM" in text and re.search(r"\b9 stopped by SIGTERM", text),
                 "--help: exit 0, both forms, the environment and the exit codes", text.splitlines())
        c.expect(version.returncode == 0 and re.fullmatch(r"qnlEOD \d+\.\d+\.\d+\n", version.stdout.decode()),
                 "--version: exit 0 and the version", [version.stdout, version.stderr])
        c.expect(os.listdir(home) == [] and sorted(os.listdir(os.path.join(suite, "data"))) == before and
                 not helped.stderr and not version.stderr,
                 "--help and --version touch nothing", os.listdir(home))

        mail_stop_in_nights_mailing(c, binary, a.bin, work, suite, pristine, peers)
        mail_stop_in_send_pending(c, binary, a.bin, work, suite, pristine, peers)
    finally:
        peers.stop()
        if a.keep:
            print("work folder: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("%d check(s) failed" % c.failed if c.failed else "all checks passed")
    return 1 if c.failed else 0


# --- The loyalty platform's earlier dates, delivered by a later run -------------------------------

import time  # noqa: E402

LOYALTY_DELAY = 2  # seconds the slow platform takes to answer each request


def loyalty_audit(data, sql):
    con = sqlite3.connect(os.path.join(data, "QNLDEMO.db"))
    con.create_collation("QNLTEXT", kr.qnltext)
    try:
        return con.execute(sql).fetchall()
    finally:
        con.close()


def loyalty_stop_between_earlier_dates(c, binary, suite, pristine, peers, answers, reference_peers):
    """Night 1 the platform refuses every request, so each date's daily totals
    wait. Night 2 finds no open date and delivers them to a platform that takes
    LOYALTY_DELAY s to answer; SIGTERM while the first date's control batch is
    out. The run ends at once with that one request finished and no other sent;
    night 3 delivers the rest: over nights 2 and 3 the platform receives every
    request of the clean night exactly once."""
    name = "SIGTERM while earlier dates are delivered"
    data = os.path.join(suite, "data")
    kr.restore(pristine, suite)
    peers.clear()
    with open(answers, "w") as f:
        json.dump({"status": 400, "body": '{"errorMessage":"closed for the night"}'}, f)
    night1 = kr.run_to_end(binary, suite)
    failed = loyalty_audit(data, "SELECT DISTINCT [RunDate] FROM SysEODAudit WHERE [FormCode] = 'EOD027' "
                                 "AND [Status] = '5' ORDER BY [RunDate]")
    c.expect(night1 == 8 and len(failed) >= 3, "%s: night 1 leaves every date undelivered (exit %d, %d dates)" %
             (name, night1, len(failed)), kr.tail(os.path.join(suite, "rerun.log"), 10))

    peers.clear()
    with open(answers, "w") as f:
        json.dump({"delay": LOYALTY_DELAY}, f)
    signal_line = "[EOD027] Uploading Transaction Control Batch..."
    with open(os.path.join(suite, "stopped.err"), "wb") as err:
        p = subprocess.Popen([binary, "@DEMO"], env=kr.env_for(suite), stdout=subprocess.PIPE, stderr=err)
    lines, at, signalled = [], None, None
    for raw in p.stdout:
        lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
        if at is None and signal_line in lines[-1]:
            p.send_signal(signal.SIGTERM)
            at, signalled = len(lines) - 1, time.monotonic()
    code = p.wait(timeout=WAIT)
    took = time.monotonic() - signalled if signalled else -1
    p.stdout.close()
    os.remove(answers)
    c.expect(at is not None, "%s: the signal was sent while a control batch was out" % name, lines[-8:])
    if at is None:
        return
    out_before = sum("[EOD027] Uploading " in l for l in lines[:at + 1])
    after = [l for l in lines[at + 1:] if "[EOD027] Uploading " in l]
    got = sum(peers.received()[0].values())
    c.expect(not after and got <= out_before,
             "%s: the request in flight finished and no other went (%d out before the signal, %d received)" %
             (name, out_before, got), after[:4])
    c.expect(0 <= took < LOYALTY_DELAY + 5, "%s: the run ended %.1f s after the signal (exit %d)" % (name, took, code),
             lines[-6:])
    c.expect(code == 9, "%s: exit code 9 (got %d)" % (name, code), lines[-6:])
    c.expect(not kr.held_requests(data), "%s: no loyalty request is left held" % name, kr.held_requests(data))

    night3 = kr.run_to_end(binary, suite)
    c.expect(night3 == 0, "%s: the next run ends 0 (got %d)" % (name, night3),
             kr.tail(os.path.join(suite, "rerun.log"), 10))
    diff = kr.peer_differences(reference_peers, (peers.received()[0], reference_peers[1]), [])
    c.expect(not diff, "%s: over the two runs every request of the clean night was received exactly once" % name,
             diff)
    left = loyalty_audit(data, "SELECT [RunDate], [Status] FROM SysEODAudit WHERE [FormCode] = 'EOD027' "
                               "AND [Status] <> '9'")
    c.expect(not left, "%s: every date's EOD027 is completed" % name, left)


if __name__ == "__main__":
    sys.exit(main())
