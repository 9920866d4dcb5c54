#!/usr/bin/python3
"""How a run ends when it is told to, and when nobody reads it.

SIGTERM in the middle of a night and during an upload to the loyalty platform
stand-in ends the run at its next safe point: one run-log line says which signal
stopped it and where, the date it was at stays open, no loyalty request is left
held, the exit code is 9, and the next run closes the suite as one clean run
would. A reader of standard output that goes away (`qnlEOD @DEMO | head -2`)
costs the output, not the night. With `QT_QPA_PLATFORM=offscreen` and a
`DISPLAY` set, a failing log-in ends the run (exit 6) with its run log on
standard output. `--help` and `--version` answer and touch nothing.

    stop_test.py --bin BUILD [--days D] [--keep]
"""
import argparse
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kill_rerun_test as kr  # noqa: E402

STOP_LINE = re.compile(r"-->> STOPPED : (SIGTERM|SIGINT|SIGHUP) stopped the run (.*)")
LEFT_OPEN = re.compile(r"-->> STOPPED : (\d{4}/\d\d/\d\d) and the later dates are left open for the next run")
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


def run_until(binary, suite, text, nth, sig):
    """Starts the night, sends sig right after the nth run-log line holding text,
    and reads the run to its end. (exit code, run-log lines)."""
    with open(os.path.join(suite, "stopped.err"), "wb") as err:
        p = subprocess.Popen([binary, "@DEMO"], env=kr.env_for(suite), stdout=subprocess.PIPE, stderr=err)
    lines, seen, sent = [], 0, False
    for raw in p.stdout:
        line = raw.decode("utf-8", "replace").rstrip("\n")
        lines.append(line)
        if not sent and text in line:
            seen += 1
            if seen == nth:
                p.send_signal(sig)
                sent = True
    code = p.wait(timeout=WAIT)
    p.stdout.close()
    return code, lines, sent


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
    c.expect(rerun in (0, 8), "%s: the next run ends as a night does (got %d)" % (name, rerun),
             kr.tail(os.path.join(suite, "rerun.log"), 10))
    diff = kr.differences(reference, kr.dump(os.path.join(suite, "data")))
    diff += kr.peer_differences(reference_peers, peers.received(), [])
    c.expect(not diff and not open_dates(os.path.join(suite, "data")),
             "%s: after the next run the suite equals one clean run" % name, diff)
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--days", type=int, default=4)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    binary = os.path.join(a.bin, "qnlEOD")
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
        if not c.expect(ref_code in (0, 8), "the clean run ends (got %d)" % ref_code):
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
