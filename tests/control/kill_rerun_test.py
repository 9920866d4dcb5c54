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

    kill_rerun_test.py --bin BUILD [--points N] [--seed S] [--days D] [--branches B] [--keep]
"""
import argparse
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
# Tables whose rows accumulate by design: one audit row per step and run, one
# report log row per scheduled report and run.
ACCUMULATING = {"syseodaudit", "sysautoreplogs"}
# Steps that refuse a date they already completed (their audit row is "9"),
# and price changes already applied (a re-run finds none due): the re-run of
# such a date logs none of that work, so those lines in the date's stored log
# are left out of the comparison. The control's
# lines of the step (Started, Complete, ERROR) are still compared.
REFUSE_RERUN = re.compile(r"\[EOD027\] (?!Process Infinity Recon\.\.\.)|Apply PriceChanges \(")


def stored_log(text):
    return "\r\n".join(l for l in text.split("\r\n") if not REFUSE_RERUN.search(l))


def qnltext(a, b):
    a, b = a.rstrip(" ").casefold(), b.rstrip(" ").casefold()
    return (a > b) - (a < b)


def env_for(suite):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["QNL_HOME"] = os.path.join(suite, "home")
    env["QNL_SYSTEM_ROOT"] = os.path.join(suite, "root")
    return env


def restore(pristine, suite):
    for part in ("data", "home"):
        target = os.path.join(suite, part)
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(os.path.join(pristine, part), target, symlinks=True)


def run_to_end(binary, suite):
    with open(os.path.join(suite, "rerun.log"), "wb") as out:
        p = subprocess.run([binary, "@DEMO"], env=env_for(suite), stdout=out, stderr=subprocess.DEVNULL)
    return p.returncode


def run_killed(binary, suite, after_line=None, after_seconds=None):
    """Starts the day end and kills it after the given log line or time. The
    number of log lines it wrote, and whether it ended on its own first."""
    p = subprocess.Popen([binary, "@DEMO"], env=env_for(suite), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    start = time.monotonic()
    lines = 0
    if after_line is not None:
        for _ in p.stdout:
            lines += 1
            if lines >= after_line:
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


def dump(data):
    """Every table of every database: {db.table: sorted masked rows}."""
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
            log = cols.index("LogData") if table.lower() == "syseodlog" and "LogData" in cols else None
            rows = []
            for row in cur:
                masked = []
                for i in keep:
                    v = row[i]
                    if isinstance(v, str):
                        v = "<time>" if TIME.match(v) else STAMP.sub("[stamp]", v)
                        if i == log:
                            v = stored_log(v)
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
    os.makedirs(pristine)
    for part in ("data", "home"):
        shutil.copytree(os.path.join(suite, part), os.path.join(pristine, part), symlinks=True)

    # The uninterrupted run.
    t0 = time.monotonic()
    total_lines, ended = run_killed(binary, suite, after_line=10 ** 9)
    seconds = time.monotonic() - t0
    if not ended:
        print("the uninterrupted run did not end")
        return 1
    reference = dump(os.path.join(suite, "data"))
    print("uninterrupted run: %d log lines in %.2f s" % (total_lines, seconds))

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
    for i in range(a.points):
        restore(pristine, suite)
        slot = (i + rng.random()) / a.points  # spread over the whole run
        if i % 2 == 0:
            line = max(1, int(slot * total_lines))
            wrote, ended = run_killed(binary, suite, after_line=line)
            where = "after line %d" % line
        else:
            after = slot * seconds
            wrote, ended = run_killed(binary, suite, after_seconds=after)
            where = "after %.3f s" % after
        code = run_to_end(binary, suite)
        diff = differences(reference, dump(os.path.join(suite, "data")))
        state = "ended before the kill" if ended else "killed"
        # 8: done, but a step failed, as the steps without their peers here fail in the clean run too.
        if code not in (0, 8) or diff:
            failed += 1
            print("point %d (%s, %s): re-run exit %d, %d differences" % (i + 1, where, state, code, len(diff)))
            for d in diff[:20]:
                print("  " + d)
        else:
            print("point %d (%s, %s): equal" % (i + 1, where, state))
        sys.stdout.flush()

    print("%d of %d interrupted suites equal to the uninterrupted run" % (a.points - failed, a.points))
    if a.keep:
        print("work folder: " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed or not together_ok else 0


if __name__ == "__main__":
    sys.exit(main())
