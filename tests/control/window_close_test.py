#!/usr/bin/python3
"""The day end in a real window on an X server (Xvfb), closed from outside.

A close request (WM_DELETE_WINDOW, what a task bar's Close or Alt+F4 sends)
during the run is refused: the run goes on, closes every date and ends with
its usual code, and no process stays behind. Before a run has anything to do
(no arguments: the window waits at its Close button) the same request closes
the program with 0, which shows that the request reaches it; SIGHUP there ends
it with 9.

    window_close_test.py --bin BUILD [--days D]
Exit 77 (skipped) without Xvfb.
"""
import argparse
import ctypes
import os
import select
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kill_rerun_test as kr  # noqa: E402

CAPTION = b"QUENLAR : Day-End Process"


class XEvent(ctypes.Union):
    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


class X:
    """Just enough of Xlib to find a top-level window by its caption and ask
    it to close, as a window manager does."""

    def __init__(self, display):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window that went away between finding it and asking it is no
        # reason to end the test (Xlib's own handler would exit).
        self.on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler(self.on_error)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)

    def windows(self, parent=None):
        parent = parent or self.x.XDefaultRootWindow(self.dpy)
        root, par = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, parent, ctypes.byref(root), ctypes.byref(par), ctypes.byref(kids),
                                 ctypes.byref(n)):
            return []
        out = [kids[i] for i in range(n.value)]
        if kids:
            self.x.XFree(kids)
        return out

    def find(self, caption):
        for w in self.windows():
            name = ctypes.c_char_p()
            if self.x.XFetchName(self.dpy, w, ctypes.byref(name)) and name.value:
                found = name.value == caption
                self.x.XFree(name)
                if found:
                    return w
        return None

    def request_close(self, window):
        ev = XEvent()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = self.x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.l[0] = self.x.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        ev.xclient.l[1] = 0  # CurrentTime
        self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(ev))
        self.x.XFlush(self.dpy)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def start_xvfb():
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([r], [], [], 1)
        if ready:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
    os.close(r)
    if not number.strip():
        p.kill()
        p.wait()
        raise RuntimeError("Xvfb did not start")
    return p, ":" + number.decode().strip()


def window_env(suite, display):
    env = kr.env_for(suite)
    env["DISPLAY"] = display
    env["QT_QPA_PLATFORM"] = "xcb"
    return env


def wait_for(what, timeout, poll=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        v = what()
        if v:
            return v
        time.sleep(poll)
    return None


def dates(data, where):
    con = sqlite3.connect(os.path.join(data, "QNLDEMO.db"), timeout=10)
    con.create_collation("QNLTEXT", kr.qnltext)
    try:
        return con.execute("SELECT [RunDate], [Status] FROM SYSEODLog WHERE " + where).fetchall()
    except sqlite3.Error:
        return []
    finally:
        con.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--days", type=int, default=6)
    a = ap.parse_args()
    if not shutil.which("Xvfb"):
        print("no Xvfb")
        return 77
    binary = os.path.join(a.bin, "qnlEOD")
    work = tempfile.mkdtemp(prefix="qnl-window-")
    suite = os.path.join(work, "suite")
    subprocess.run([os.path.join(a.bin, "qnl-demo"), "--branches", "1", "--days", str(a.days), suite], check=True,
                   stdout=subprocess.DEVNULL)
    xvfb, display = start_xvfb()
    x = X(display)
    failed = 0
    procs = []

    def expect(ok, what, detail=""):
        nonlocal failed
        print(("ok   " if ok else "FAIL ") + what + ("" if ok or not detail else "\n       " + str(detail)))
        sys.stdout.flush()
        failed += not ok

    def start(args):
        out = open(os.path.join(work, "run-%d.out" % len(procs)), "wb")
        p = subprocess.Popen([binary] + args, env=window_env(suite, display), stdout=out, stderr=subprocess.STDOUT)
        procs.append(p)
        return p

    try:
        # Before a run: no arguments, the window waits at its Close button.
        for how in ("close request", "SIGHUP"):
            p = start([])
            win = wait_for(lambda: x.find(CAPTION), 30)
            expect(win is not None, "no arguments (%s): the window shows" % how)
            if win is None:
                continue
            time.sleep(1)  # the run has stopped and the window waits
            expect(p.poll() is None, "no arguments (%s): the window waits for an operator" % how)
            if how == "close request":
                x.request_close(win)
            else:
                p.send_signal(signal.SIGHUP)
            try:
                code = p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                code = None
            want = 0 if how == "close request" else 9
            expect(code == want, "no arguments (%s): the program ends with %d (got %s)" % (how, want, code))
            wait_for(lambda: x.find(CAPTION) is None, 10)

        # During the run: the request is refused and the night goes on.
        data = os.path.join(suite, "data")
        p = start(["@DEMO"])
        win = wait_for(lambda: x.find(CAPTION), 30)
        expect(win is not None, "@DEMO: the window shows")
        running = wait_for(lambda: dates(data, "[Status] = '1'"), 120, poll=0.01)
        open_then = dates(data, "[Status] <> '9'")
        expect(bool(running) and p.poll() is None, "@DEMO: a date is being run", open_then)
        requests = 0
        while win and p.poll() is None and requests < 3:
            x.request_close(win)
            requests += 1
            time.sleep(0.3)
        time.sleep(1)
        refused = p.poll() is not None or x.find(CAPTION) is not None
        expect(refused, "@DEMO: the window stays while the run goes on")
        if not refused:
            p.kill()  # what the operator met: a process without a window, holding the locks
        try:
            code = p.wait(timeout=300)
        except subprocess.TimeoutExpired:
            code = None
        expect(requests >= 1 and len(open_then) >= 2,
               "@DEMO: %d close request(s) sent while %d date(s) were open" % (requests, len(open_then)))
        expect(code in (0, 8), "@DEMO: the run ended as a night does (got %s)" % code,
               kr.tail(os.path.join(work, "run-2.out"), 10))
        still_open = dates(data, "[Status] <> '9' OR IFNULL([EndDate], '') = ''")
        expect(not still_open, "@DEMO: every date closed", still_open)
        expect(x.find(CAPTION) is None, "@DEMO: no window stays behind")
    finally:
        for p in procs:
            if p.poll() is None:
                failed += 1
                print("FAIL a process stayed behind: %d" % p.pid)
                p.kill()
                p.wait()
        x.close()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    print("%d check(s) failed" % failed if failed else "all checks passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
