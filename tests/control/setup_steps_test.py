#!/usr/bin/python3
"""An operator's first night from docs/OPERATING.md alone.

The commands of its "Installing" section, read from the document itself, lay out
a fresh server below a scratch folder (the documented paths moved below it, and
the test's own account standing for `qnl` and for root), with the databases,
configuration and logo of a small demo suite as the operator's files. The cron
line of "Scheduling on Linux" then runs once as cron runs it (`sh -c` in cron's
small environment) and must close the suite's days with 0, its run log where
the line writes it. What the failure notice of that line calls must come with
the documented packages. `--help` names every variable the document names, and
the folder where `cmake --install` put README.md and OPERATING.md.

    setup_steps_test.py --bin BUILD [--keep]
"""
import argparse
import filecmp
import grp
import os
import pwd
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kill_rerun_test as kr  # noqa: E402
from stop_test import Checks  # noqa: E402

SRC = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOC = os.path.join(SRC, "docs", "OPERATING.md")
CRON_PATH = "/usr/bin:/bin"   # what cron gives a job
# The sanitizer build's own settings, which no operator's environment holds.
SANITIZER = {k: v for k, v in os.environ.items() if k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")}


def section(text, title):
    """The lines of one "## title" section."""
    out, inside = [], False
    for line in text.splitlines():
        if line.startswith("## "):
            inside = line[3:].strip() == title
            continue
        if inside:
            out.append(line)
    return out


def commands(lines):
    """Shell lines of the indented blocks (list items indent prose by 3, code by
    4 or more), a trailing backslash joining the next line."""
    out, cur = [], ""
    for line in lines:
        if not re.match(r"^ {4,}\S", line):
            continue
        cur += line.strip()
        if cur.endswith("\\"):
            cur = cur[:-1] + " "
            continue
        out.append(cur)
        cur = ""
    return out


def on_test_server(line, root, user, group, bin_dir):
    """A documented line with its paths below root and the test's account in
    place of `qnl` and root."""
    for path in ("/opt/qnl", "/srv/qnl"):
        line = re.sub(r"(?<![\w/])" + re.escape(path) + r"(?=[/\s'\"]|$)", root + path, line)
    line = re.sub(r"-o (qnl|root) -g (qnl|root)\b", "-o %s -g %s" % (user, group), line)
    line = re.sub(r"^sudo ", "", line)
    return re.sub(r"^cmake --install build\b", "cmake --install " + bin_dir, line)


def command_words(line):
    """The commands a shell line runs: its first word past the assignments and
    each one after |, ||, &&, ; and $(."""
    words = []
    for part in re.split(r"\|\||&&|[|;]|\$\(", line):
        for w in part.split():
            if not re.match(r"^[A-Za-z_]\w*=", w):
                words.append(w)
                break
    return words


def package_of(path):
    """The package that holds a command, by its path or (merged /usr) its /bin twin."""
    for p in (path, os.path.realpath(path), re.sub(r"^/usr/bin/", "/bin/", path)):
        r = subprocess.run(["dpkg-query", "-S", p], capture_output=True, text=True)
        if r.returncode == 0:
            return r.stdout.split(":")[0]
    return ""


def essential(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Essential}", package], capture_output=True, text=True)
    return r.stdout.strip() == "yes"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    bin_dir = os.path.realpath(a.bin)
    os.umask(0o022)   # root's, as the set-up runs
    doc = open(DOC, encoding="utf-8").read()
    work = os.path.realpath(tempfile.mkdtemp(prefix="qnl-setup-"))
    c = Checks()
    peers = None
    try:
        root = os.path.join(work, "server")
        files = os.path.join(work, "operator")   # what the operator brings to the server
        os.makedirs(root)
        os.makedirs(files)
        user, group = pwd.getpwuid(os.getuid()).pw_name, grp.getgrgid(os.getgid()).gr_name

        # The suite the operator brings: its databases, configuration and logo.
        suite = os.path.join(work, "demo")
        subprocess.run([os.path.join(bin_dir, "qnl-demo"), "--branches", "1", "--items", "3", "--days", "2",
                        "--docs", "2", suite], check=True, stdout=subprocess.DEVNULL)
        peers = kr.Peers(work)
        peers.point(bin_dir, suite)
        config = section(doc, "Start-up and configuration")
        hosts = [l.split("=", 1)[1] for l in config if re.match(r"^ {4}Host=sqlite:", l)]
        c.expect(len(hosts) == 2 and hosts[0] == hosts[1], "the configuration example names one data folder", hosts)
        host = "sqlite:" + on_test_server(hosts[0][len("sqlite:"):], root, user, group, bin_dir)
        data = host[len("sqlite:"):]
        for name in os.listdir(os.path.join(suite, "data")):
            if name.endswith(".db"):
                shutil.copy(os.path.join(suite, "data", name), files)
        con = sqlite3.connect(os.path.join(files, "QuenlarCommon.db"))
        con.create_collation("QNLTEXT", kr.qnltext)
        con.execute("UPDATE vcSettings SET [DBHost] = ?", (host,))
        con.execute("UPDATE vcControl SET [Details] = ? WHERE [Code] = 'CLOUDSVR'", (host,))
        con.commit()
        con.close()
        cfg_src = os.path.join(suite, "root", "Program Files (x86)", "Common Files", "Microsoft Shared", "MSHelp16")
        with open(os.path.join(cfg_src, "MSHelp16.cnf"), encoding="utf-8", newline="") as f:
            cnf = re.sub(r"(?m)^Host=.*?(\r?)$", lambda m: "Host=" + host + m.group(1), f.read())
        with open(os.path.join(files, "MSHelp16.cnf"), "w", encoding="utf-8", newline="") as f:
            f.write(cnf)
        shutil.copy(os.path.join(cfg_src, "qnlEOD.ini"), files)
        logos = [n for n in os.listdir(os.path.join(suite, "home", "Images")) if n.startswith("LOGO-FULL-")]
        for n in logos:
            shutil.copy(os.path.join(suite, "home", "Images", n), files)

        # The set-up steps, as written.
        steps = commands(section(doc, "Installing"))
        script, packages, skipped = [], [], []
        for line in steps:
            first = line.split()[0]
            if line.startswith("apt-get install"):
                packages = [w for w in line.split()[2:] if not w.startswith("-")]
            elif first in ("scripts/install-deps", "useradd") or re.match(r"^cmake (-S|--build)\b", line):
                skipped.append(line)   # run before the tests; the test's account stands for the new one
            else:
                script.append(on_test_server(line, root, user, group, bin_dir))
        c.expect(len(skipped) == 4 and any(l.startswith("useradd") for l in skipped),
                 "the set-up names the build, the packages and the account as this test knows them", skipped)
        missing = [p for p in packages if subprocess.run(["dpkg-query", "-W", p], capture_output=True).returncode]
        c.expect(packages and not missing, "every documented run-time package is a package (installed here)", missing)
        r = subprocess.run(["/bin/bash", "-euc", "\n".join(script)], cwd=files, capture_output=True, text=True)
        c.expect(r.returncode == 0, "the set-up commands run as written (%d commands)" % len(script),
                 script + r.stdout.splitlines() + r.stderr.splitlines())
        prefix = os.path.join(root, "opt", "qnl")
        home = os.path.join(prefix, "home")

        # The cron line, once, as cron runs it.
        sched = section(doc, "Scheduling on Linux")
        cron = [l.strip() for l in sched if re.match(r"^ {4}[0-9*]", l) and len(l.split()) > 6]
        c.expect(len(cron) == 1, "one cron line is documented", cron)
        fields = cron[0].split(None, 5)
        line = fields[5]
        c.expect(not re.search(r"(?<!\\)%", line), "the cron line escapes every % (cron cuts the line at one)", [line])
        line = on_test_server(line.replace("\\%", "%"), root, user, group, bin_dir).replace("@NIGHT", "@DEMO")
        env = {"HOME": home, "LOGNAME": user, "SHELL": "/bin/sh", "PATH": CRON_PATH,
               # The stand-ins of the mail server and the loyalty platform have the test's CA.
               "QNL_CA_FILE": kr.CA_FILE[0], **SANITIZER}
        # Every command of the line but the program comes with the documented packages.
        for word in command_words(line)[1:]:
            found = subprocess.run(["/bin/sh", "-c", "command -v " + word], env=env, capture_output=True, text=True)
            path = found.stdout.strip()
            pkg = package_of(path) if path.startswith("/") else ""
            c.expect(path == word or (path and (pkg in packages or essential(pkg))),
                     "the cron line's %s comes with the documented packages or every Debian system" % word,
                     [path or "not on cron's PATH " + CRON_PATH, pkg])
        target = re.search(r">(.+?)\s+2>&1", line).group(1)
        log = subprocess.run(["/bin/sh", "-c", "printf %s " + target], env=env, capture_output=True,
                             text=True).stdout
        r = subprocess.run(["/bin/sh", "-c", line], env=env, cwd=home, capture_output=True, text=True, timeout=600)
        text = open(log, encoding="utf-8", errors="replace").read() if os.path.isfile(log) else ""
        c.expect(r.returncode == 0 and not r.stdout and not r.stderr, "the cron line ends 0 and prints nothing",
                 [r.returncode] + r.stdout.splitlines() + r.stderr.splitlines() + text.splitlines())
        c.expect(os.path.dirname(log) == os.path.join(home, "LOGS") and "[EOD0" in text,
                 "the run log is in the home's LOGS, as the line says", [log])
        bad = [l for l in text.splitlines() if "...ERROR" in l or "Report image not readable" in l]
        c.expect(text and not bad, "no step failed and every report found its logo", bad)
        pdfs = [n for n in os.listdir(os.path.join(home, "PDF"))] if os.path.isdir(os.path.join(home, "PDF")) else []
        con = sqlite3.connect(os.path.join(data, "QNLDEMO.db"))
        con.create_collation("QNLTEXT", kr.qnltext)
        closed, still_open = con.execute("SELECT SUM(IFNULL([EndDate], '') <> ''), SUM(IFNULL([EndDate], '') = '') "
                                         "FROM SYSEODLog").fetchone()
        con.close()
        c.expect(pdfs and closed and closed >= 4 and not still_open,
                 "the night closed the suite's days in the documented data folder and made its reports",
                 ["closed %s, open %s, PDFs %d" % (closed, still_open, len(pdfs))])

        # --help: the variables of the document, and where its copy was installed.
        installed = os.path.join(prefix, "bin", "qnlEOD")
        helped = subprocess.run([installed, "--help"], capture_output=True, text=True, env={"PATH": CRON_PATH, **SANITIZER})
        help_text = helped.stdout
        env_part = help_text.split("Environment:", 1)[-1].split("\n\n", 1)[0]
        help_vars = set(re.findall(r"\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b|\bDISPLAY\b", env_part))
        table = set(re.findall(r"^\s*\| `([A-Z][A-Z0-9_]+)` \|", doc, re.M))
        named = set(re.findall(r"`(QNL_[A-Z0-9_]+)", doc))
        ticked = set(re.findall(r"`([A-Z][A-Z0-9_]+)", doc))
        c.expect(table and not (table | named) - help_vars,
                 "--help names every variable of OPERATING.md (its table: %s)" % ", ".join(sorted(table)),
                 sorted((table | named) - help_vars))
        c.expect(not help_vars - ticked, "every variable --help names is in OPERATING.md", sorted(help_vars - ticked))
        docs = os.path.join(prefix, "share", "doc", "qnlEOD")
        same = all(os.path.isfile(os.path.join(docs, n)) and
                   filecmp.cmp(os.path.join(docs, n), p, shallow=False)
                   for n, p in (("README.md", os.path.join(SRC, "README.md")), ("OPERATING.md", DOC)))
        c.expect(same and (docs + "/OPERATING.md") in help_text,
                 "cmake --install puts README.md and OPERATING.md in share/doc/qnlEOD, and --help names it",
                 help_text.splitlines()[-3:])
        cache = open(os.path.join(bin_dir, "CMakeCache.txt"), encoding="utf-8").read()
        configured = re.search(r"^CMAKE_INSTALL_PREFIX:\w+=(.*)$", cache, re.M).group(1)
        built = subprocess.run([os.path.join(bin_dir, "qnlEOD"), "--help"], capture_output=True, text=True,
                               env={"PATH": CRON_PATH, **SANITIZER}).stdout
        c.expect(configured + "/share/doc/qnlEOD/OPERATING.md" in built,
                 "--help of a program not installed names the configured prefix's folder", built.splitlines()[-2:])
    finally:
        if peers:
            peers.stop()
        if a.keep:
            print("kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("%d of the set-up's checks failed" % c.failed if c.failed else "the documented set-up works")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
