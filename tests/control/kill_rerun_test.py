#!/usr/bin/python3
"""Kill the day end at many points and run it again: the suite must end as after
one uninterrupted run. Two runs started together must end so too.

A demo suite is made once and kept as it was made. An uninterrupted run on a copy
gives the reference. Then, for each kill point, a fresh copy is run, the program is
killed with SIGKILL at that point (after a given run-log line, or after a given
time), run again to completion, and every table of every database is compared with
the reference. Masked: clock times (hh:nn:ss values), RecID columns, and the time
stamps of log lines. The step audit rows of each run stay, so SysEODAudit must hold
every reference row and may hold more.

The runs mail to a local SMTP server and upload to a loyalty platform stand-in,
and what those received is compared too: no loyalty request twice, and a mail
twice only for the one the kill caught between its sending and its log row. A
kill that left a loyalty request held (recorded, maybe sent, no answer) ends
with that date's EOD027 at "5" and a reason that says how to release it; that
date's loyalty rows, EOD027 audit rows and EOD027 log lines are left out of the
comparison, and its requests may be missing. Then the test does what the
operator is told: it looks in what the stand-in received whether the held
request arrived, marks its row '9' if it did and releases it ('0') if not, and
runs once more: that run must end with 0, complete the date and leave every
request of the clean run received exactly once. Some kill points fall right after
an "Uploading" or "Sending Report To" line, inside the uploads and the mailing.

    kill_rerun_test.py --bin BUILD [--points N] [--seed S] [--days D] [--branches B] [--keep]
"""
import argparse
import collections
import difflib
import json
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

TIME = re.compile(r"^\d\d:\d\d:\d\d$")
STAMP = re.compile(r"\[\d\d/\d\d-\d\d:\d\d:\d\d\]")
# The clock time a loyalty request was made at, inside its stored body.
SENT_AT = re.compile(r'"totalDate":"[^"]*"')
# Tables whose rows accumulate by design: one audit row per step and run, one
# report log row per scheduled report and run.
ACCUMULATING = {"syseodaudit", "sysautoreplogs"}
# Steps that refuse a date they already completed (their audit row is "9"),
# price changes already applied (a re-run finds none due) and mails already
# sent (a re-run says so instead of sending): the re-run of such a date logs
# none of that work, so those lines in the date's stored log are left out of
# the comparison. The control's lines of the step (Started, Complete, ERROR)
# are still compared, and what the mail server received is compared on its own.
REFUSE_RERUN = re.compile(r"\[EOD027\] (?!Process Infinity Recon\.\.\.)|Apply PriceChanges \(|"
                          r"Sending Report To: |Report Sent To: |Report Already Sent Today To: |"
                          r"Email sent to \d+ of \d+ recipients|Email Sent Successfully\.\.\.")


def stored_log(text):
    return "\r\n".join(l for l in text.split("\r\n") if not REFUSE_RERUN.search(l))


def qnltext(a, b):
    a, b = a.rstrip(" ").casefold(), b.rstrip(" ").casefold()
    return (a > b) - (a < b)


CA_FILE = [None]


def env_for(suite):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["QNL_HOME"] = os.path.join(suite, "home")
    env["QNL_SYSTEM_ROOT"] = os.path.join(suite, "root")
    if CA_FILE[0]:
        env["QNL_CA_FILE"] = CA_FILE[0]
    return env


class Peers:
    """The mail server and the loyalty platform stand-ins of the whole test."""

    def __init__(self, work):
        src = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        support = os.path.join(src, "support")
        self.folder = os.path.join(work, "peers")
        ca = os.path.join(self.folder, "ca")
        subprocess.run([os.path.join(support, "make_test_ca.sh"), ca], check=True)
        CA_FILE[0] = os.path.join(ca, "ca.pem")
        self.requests = os.path.join(self.folder, "requests.jsonl")
        self.mail = os.path.join(self.folder, "mail")
        self.password = "kill-rerun-mail-1"
        port_file = os.path.join(self.folder, "port")
        self.procs = [
            subprocess.Popen(["/usr/bin/python3", os.path.join(support, "https_stub.py"), "--cert",
                              os.path.join(ca, "server.pem"), "--key", os.path.join(ca, "server.key"),
                              "--port-file", port_file, "--log", self.requests, "--body", '{"status":"Accepted"}',
                              "--config", os.path.join(self.folder, "answers.json")],
                             stderr=subprocess.DEVNULL),
            subprocess.Popen(["/usr/bin/python3", os.path.join(support, "smtp_stub.py"), "--folder", self.mail,
                              "--cert", os.path.join(ca, "server.pem"), "--key", os.path.join(ca, "server.key"),
                              "--user", "dayend", "--password", self.password], stderr=subprocess.DEVNULL),
        ]
        for f in (port_file, os.path.join(self.mail, "port")):
            for _ in range(100):
                if os.path.exists(f):
                    break
                time.sleep(0.1)
        with open(port_file) as f:
            self.https_port = int(f.read())
        with open(os.path.join(self.mail, "port")) as f:
            self.smtp_port = int(f.read())

    def point(self, bin_dir, suite):
        demo = os.path.join(bin_dir, "qnl-demo")
        subprocess.run([demo, "--loyalty-url", "https://127.0.0.1:%d/api" % self.https_port, suite], check=True,
                       stdout=subprocess.DEVNULL)
        env = dict(os.environ, QNL_DEMO_MAIL_PASSWORD=self.password)
        subprocess.run([demo, "--mail-port", str(self.smtp_port), suite], check=True, env=env,
                       stdout=subprocess.DEVNULL)

    def clear(self):
        open(self.requests, "w").close()
        for name in os.listdir(self.mail):
            if name not in ("port", "auth.log"):
                os.remove(os.path.join(self.mail, name))

    def received(self):
        """What the stand-ins got: loyalty requests (path and body without the
        send time) and mails (recipients, subject, attachment names), counted."""
        uploads = collections.Counter()
        with open(self.requests, encoding="utf-8") as f:
            for line in f:
                r = json.loads(line)
                body = re.sub(r'"totalDate":"[^"]*"', '"totalDate":""', r["body"])
                uploads[(r["path"], body)] += 1
        mails = collections.Counter()
        for name in sorted(os.listdir(self.mail)):
            if not name.endswith(".txt"):
                continue
            with open(os.path.join(self.mail, name), encoding="utf-8") as f:
                lines = f.read().splitlines()
            rcpt = tuple(sorted(l for l in lines if l.startswith("rcpt ")))
            subject = [l for l in lines if l.startswith("subject ")]
            atts = tuple(sorted(l.split("\t")[0] for l in lines if l.startswith("attachment ")))
            mails[(rcpt, tuple(subject), atts)] += 1
        return uploads, mails

    def stop(self):
        for p in self.procs:
            p.terminate()
            p.wait()


def held_requests(data):
    """(branch, run date, EOD027's last audit status and reason) of each loyalty
    request a run left held."""
    out = []
    for name in sorted(os.listdir(data)):
        if not name.endswith(".db"):
            continue
        con = sqlite3.connect(os.path.join(data, name))
        con.create_collation("QNLTEXT", qnltext)
        try:
            rows = con.execute("SELECT DISTINCT [Branch], [RunDate] FROM SysInfinityLogs WHERE [Status] IN ('1', '2')").fetchall()
        except sqlite3.Error:
            rows = []
        for branch, date in rows:
            last = con.execute("SELECT [Status], [ReturnMsg] FROM SysEODAudit WHERE [FormCode] = 'EOD027' AND "
                               "[Branch] = ? AND [RunDate] = ? ORDER BY [RecID] DESC LIMIT 1", (branch, date)).fetchone()
            out.append((branch, date, last))
        con.close()
    return out


def release_held(data, requests):
    """As the operator: each held request's row becomes '9' when the stand-in
    received its body, else '0'. The number of rows changed."""
    arrived = set()
    with open(requests, encoding="utf-8") as f:
        for line in f:
            arrived.add(json.loads(line)["body"])
    changed = 0
    for name in sorted(os.listdir(data)):
        if not name.endswith(".db"):
            continue
        con = sqlite3.connect(os.path.join(data, name))
        con.create_collation("QNLTEXT", qnltext)
        try:
            rows = con.execute("SELECT [RecID], [APIRequestbody] FROM SysInfinityLogs WHERE [Status] IN ('1', '2')").fetchall()
        except sqlite3.Error:
            rows = []
        for recid, body in rows:
            con.execute("UPDATE SysInfinityLogs SET [Status] = ? WHERE [RecID] = ?",
                        ("9" if body in arrived else "0", recid))
            changed += 1
        con.commit()
        con.close()
    return changed


def eod027_statuses(data, pairs):
    """The EOD027 audit statuses of the given (branch, date) pairs."""
    out = {}
    for name in sorted(os.listdir(data)):
        if not name.endswith(".db"):
            continue
        con = sqlite3.connect(os.path.join(data, name))
        con.create_collation("QNLTEXT", qnltext)
        for branch, date in pairs:
            try:
                rows = con.execute("SELECT [Status] FROM SysEODAudit WHERE [FormCode] = 'EOD027' AND [Branch] = ? AND "
                                   "[RunDate] = ?", (branch, date)).fetchall()
            except sqlite3.Error:
                rows = []
            if rows:
                out[(branch, date)] = sorted(r[0] for r in rows)
        con.close()
    return out


def peer_differences(reference, got, held):
    """What the stand-ins received over the killed run and its re-run, against
    what they received over the uninterrupted run."""
    out = []
    ref_up, ref_mail = reference
    got_up, got_mail = got
    for key, n in got_up.items():
        if n > 1:
            out.append("loyalty request received %d times: %s %s" % (n, key[0], key[1][:120]))
        if key not in ref_up:
            out.append("loyalty request not in the clean run: %s %s" % (key[0], key[1][:120]))
    missing = [k for k in ref_up if k not in got_up]
    # A held date sends neither of its requests until released.
    if len(missing) > 2 * len(held):
        for k in missing[:3]:
            out.append("loyalty request never received: %s %s" % (k[0], k[1][:120]))
    extra = 0
    for key, n in ref_mail.items():
        if got_mail[key] < n:
            out.append("mail never received: %s" % (key,))
        extra += max(0, got_mail[key] - n)
    for key in got_mail:
        if key not in ref_mail:
            out.append("mail not in the clean run: %s" % (key,))
    if extra > 1:
        out.append("%d mails received twice (one at most: the mail the kill caught)" % extra)
    for branch, date, last in held:
        status, reason = last if last else ("", "")
        if status != "5" or "without an answer" not in reason or "UPDATE SysInfinityLogs SET [Status] = '0'" not in reason:
            out.append("held request of %s %s: EOD027 ended %r with %r" % (branch, date, status, reason))
    return out


def restore(pristine, suite):
    for part in ("data", "home"):
        target = os.path.join(suite, part)
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(os.path.join(pristine, part), target, symlinks=True)


def run_to_end(binary, suite):
    with open(os.path.join(suite, "rerun.log"), "wb") as out, open(os.path.join(suite, "rerun.err"), "wb") as err:
        p = subprocess.run([binary, "@DEMO"], env=env_for(suite), stdout=out, stderr=err)
    return p.returncode


def tail(path, n=40):
    """The last lines of a run's output, to tell why it ended as it did."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()[-n:]
    except OSError:
        return []


def run_killed(binary, suite, after_line=None, after_seconds=None, after_text=None):
    """Starts the day end and kills it after the given log line, the n-th line
    that holds a text, or a time. The number of log lines it wrote, and
    whether it ended on its own first."""
    with open(os.path.join(suite, "killed.err"), "wb") as err:
        p = subprocess.Popen([binary, "@DEMO"], env=env_for(suite), stdout=subprocess.PIPE, stderr=err)
    start = time.monotonic()
    lines = 0
    if after_line is not None or after_text is not None:
        seen = 0
        for line in p.stdout:
            lines += 1
            if after_text is not None:
                seen += after_text[0].encode() in line
                if seen >= after_text[1]:
                    break
            elif lines >= after_line:
                break
        else:
            p.wait()  # its output ended: so does the program
    else:
        while p.poll() is None and time.monotonic() - start < after_seconds:
            time.sleep(0.002)
    ended = p.poll() is not None
    if not ended:
        p.send_signal(signal.SIGKILL)
    p.wait()
    p.stdout.close()
    return lines, ended


def dump(data, held=()):
    """Every table of every database: {db.table: sorted masked rows}. Of the
    (branch, date) pairs in held, the loyalty rows, the EOD027 audit rows and
    the EOD027 lines of the stored log are left out."""
    held = set(held)
    tables = {}
    for name in sorted(os.listdir(data)):
        if not name.endswith(".db"):
            continue
        con = sqlite3.connect(os.path.join(data, name))
        con.create_collation("QNLTEXT", qnltext)
        for (table,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"):
            cur = con.execute('SELECT * FROM "%s"' % table)
            cols = [d[0] for d in cur.description]
            keep = [i for i, c in enumerate(cols) if c.lower() != "recid"]
            # The stored run logs of a date and of a report run.
            log = cols.index("LogData") if table.lower() in ("syseodlog", "sysautoreplogs") and "LogData" in cols else None
            where = None
            if held and "Branch" in cols and "RunDate" in cols:
                where = (cols.index("Branch"), cols.index("RunDate"))
            step = cols.index("FormCode") if table.lower() == "syseodaudit" else None
            rows = []
            for row in cur:
                on_held = where is not None and (row[where[0]], row[where[1]]) in held
                if on_held and table.lower() == "sysinfinitylogs":
                    continue
                if on_held and step is not None and row[step] == "EOD027":
                    continue
                masked = []
                for i in keep:
                    v = row[i]
                    if isinstance(v, str):
                        v = "<time>" if TIME.match(v) else SENT_AT.sub('"totalDate":""', STAMP.sub("[stamp]", v))
                        if i == log:
                            v = stored_log(v)
                            if on_held:
                                v = "\r\n".join(l for l in v.split("\r\n") if "EOD027" not in l)
                    masked.append(v)
                rows.append(tuple(masked))
            rows.sort(key=repr)
            tables[name[:-3] + "." + table] = ([cols[i] for i in keep], rows)
        con.close()
    return tables


def differences(reference, got):
    out = []
    for key in sorted(set(reference) | set(got)):
        if key not in got or key not in reference:
            out.append("%s: table missing on one side" % key)
            continue
        cols, want = reference[key]
        _, have = got[key]
        if key.split(".", 1)[1].lower() in ACCUMULATING:
            pool = list(have)
            for r in want:
                if r in pool:
                    pool.remove(r)
                else:
                    out.append("%s: missing row %s" % (key, dict(zip(cols, r))))
            continue
        if want != have:
            pool = list(want)
            extra = []
            for r in have:
                if r in pool:
                    pool.remove(r)
                else:
                    extra.append(r)
            missing = pool
            out.append("%s: %d rows against %d" % (key, len(have), len(want)))
            if "LogData" in cols and len(extra) == len(missing):
                # The stored run logs: only the lines that differ.
                at = cols.index("LogData")
                for e, m in list(zip(sorted(extra, key=repr), sorted(missing, key=repr)))[:3]:
                    changed = [l for l in difflib.ndiff(m[at].split("\r\n"), e[at].split("\r\n"))
                               if l[:1] in "+-"]
                    out.append("    log of %s: %s" % (e[cols.index("RunDate")] if "RunDate" in cols else "", changed[:6]))
                extra, missing = [], []
            for r in extra[:3]:
                out.append("    extra   %s" % dict(zip(cols, r)))
            for r in missing[:3]:
                out.append("    missing %s" % dict(zip(cols, r)))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, help="build folder holding qnlEOD and qnl-demo")
    ap.add_argument("--points", type=int, default=12)
    ap.add_argument("--seed", type=int, default=18)
    ap.add_argument("--days", type=int, default=20)
    ap.add_argument("--branches", type=int, default=1)
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    a = ap.parse_args()

    binary = os.path.join(a.bin, "qnlEOD")
    work = tempfile.mkdtemp(prefix="qnl-kill-")
    suite = os.path.join(work, "suite")
    pristine = os.path.join(work, "pristine")
    subprocess.run([os.path.join(a.bin, "qnl-demo"), "--branches", str(a.branches), "--days", str(a.days), suite],
                   check=True, stdout=subprocess.DEVNULL)
    peers = Peers(work)
    try:
        return run_points(a, binary, work, suite, pristine, peers)
    finally:
        peers.stop()
        if a.keep:
            print("work folder: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


def run_points(a, binary, work, suite, pristine, peers):
    peers.point(a.bin, suite)
    os.makedirs(pristine)
    for part in ("data", "home"):
        shutil.copytree(os.path.join(suite, part), os.path.join(pristine, part), symlinks=True)

    # The uninterrupted run.
    peers.clear()
    t0 = time.monotonic()
    total_lines, ended = run_killed(binary, suite, after_line=10 ** 9)
    seconds = time.monotonic() - t0
    if not ended:
        print("the uninterrupted run did not end")
        return 1
    reference = dump(os.path.join(suite, "data"))
    ref_data = os.path.join(work, "reference")
    shutil.copytree(os.path.join(suite, "data"), ref_data)
    reference_peers = peers.received()
    print("uninterrupted run: %d log lines in %.2f s, %d loyalty requests, %d mails" %
          (total_lines, seconds, sum(reference_peers[0].values()), sum(reference_peers[1].values())))
    if not reference_peers[0] or not reference_peers[1]:
        print("the uninterrupted run reached no mail server or no loyalty platform")
        return 1

    # Two runs started together: one does the work, the other leaves with 7,
    # and the suite ends as after one run.
    restore(pristine, suite)
    both = [subprocess.Popen([binary, "@DEMO"], env=env_for(suite), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL) for _ in range(2)]
    codes = sorted(p.wait() for p in both)
    diff = differences(reference, dump(os.path.join(suite, "data")))
    together_ok = codes in ([0, 7], [7, 8]) and not diff
    print("two runs started together: exit codes %s, %d differences" % (codes, len(diff)))
    for d in diff[:20]:
        print("  " + d)

    rng = random.Random(a.seed)
    failed = 0
    # Inside the peers' work: right after the n-th line of the kind.
    targeted = [("[EOD027] Uploading Daily Totals...", 2), ("[EOD027] Uploading Transaction Control Batch...", 3),
                ("Sending Report To: ", 4), ("Sending Report To: ", 9)]
    points = a.points + len(targeted)
    for i in range(points):
        restore(pristine, suite)
        peers.clear()
        if i >= a.points:
            text, nth = targeted[i - a.points]
            wrote, ended = run_killed(binary, suite, after_text=(text, nth))
            where = "after %r #%d" % (text, nth)
        elif i % 2 == 0:
            slot = (i + rng.random()) / a.points  # spread over the whole run
            line = max(1, int(slot * total_lines))
            wrote, ended = run_killed(binary, suite, after_line=line)
            where = "after line %d" % line
        else:
            slot = (i + rng.random()) / a.points
            after = slot * seconds
            wrote, ended = run_killed(binary, suite, after_seconds=after)
            where = "after %.3f s" % after
        code = run_to_end(binary, suite)
        held = held_requests(os.path.join(suite, "data"))
        pairs = [(b, d) for b, d, _ in held]
        diff = differences(dump(ref_data, pairs) if pairs else reference, dump(os.path.join(suite, "data"), pairs))
        diff += peer_differences(reference_peers, peers.received(), held)
        state = "ended before the kill" if ended else "killed"
        if held:
            state += ", held: " + ", ".join("%s %s" % p for p in pairs)
            # The operator's release, and the next run sends what was held once.
            if not diff and code in (0, 8):
                release_held(os.path.join(suite, "data"), peers.requests)
                code = run_to_end(binary, suite)
                if code != 0:
                    diff.append("the run after the release ended with %d" % code)
                diff += differences(dump(ref_data, pairs), dump(os.path.join(suite, "data"), pairs))
                diff += peer_differences(reference_peers, peers.received(), [])
                for pair, statuses in eod027_statuses(os.path.join(suite, "data"), pairs).items():
                    if set(statuses) != {"9"}:
                        diff.append("held date %s %s after the release: EOD027 %s" % (pair + (statuses,)))
                state += ", released and sent"
        # 8: done, but a step failed (a held request fails its date's EOD027).
        if code not in (0, 8) or diff:
            failed += 1
            print("point %d (%s, %s): re-run exit %d, %d differences" % (i + 1, where, state, code, len(diff)))
            for d in diff[:20]:
                print("  " + d)
            if code not in (0, 8):
                print("  the re-run's last log lines and standard error:")
                for l in tail(os.path.join(suite, "rerun.log"), 10) + tail(os.path.join(suite, "rerun.err")):
                    print("    " + l)
        else:
            print("point %d (%s, %s): equal" % (i + 1, where, state))
        sys.stdout.flush()

    print("%d of %d interrupted suites equal to the uninterrupted run" % (points - failed, points))
    return 1 if failed or not together_ok else 0


if __name__ == "__main__":
    sys.exit(main())
