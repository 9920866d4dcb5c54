#!/usr/bin/python3
"""HTTPS stand-in for the outside platforms in tests and in the demo.

    https_stub.py --cert server.pem --key server.key --port-file PORT \
                  --log requests.jsonl [--config answers.json] [--status 200] [--body '{}']

Listens on 127.0.0.1 on a free port (written to --port-file once listening)
and records every request as one JSON line in --log:
    {"method", "path", "query", "headers": [[name, value], ...], "body", "body_base64"}
Values of the headers named by --mask (default X-PASSWORD and Authorization)
are recorded as "sha256:" + their hex digest, so the log never holds a secret
but a test can still check what was sent.

The answer comes from --config when that file exists (read again for every
request, so a test can change it between calls), else from --status/--body:
    {"status": 200, "body": "...", "content_type": "application/json",
     "silent": false,                      # true: read the request, never answer
     "drop_first": 0,                      # close the first N connections at once
     "delay": 0,                           # seconds to wait before the answer
     "paths": {"/api/x": {"status": 500, "body": "..."}},
     "sequence": {"/api/x": [{"status": 500}, {"status": 200}]},
     "lock": {"path": "/api/x", "db": "company.db", "seconds": 13}}
"drop_first" closes the first N connections as they come, before TLS (a
server that drops a connection before anything was sent); every accepted
connection is counted in --log + ".connections", one line each.
"paths" overrides the defaults for one path; "sequence" gives the answers of
the first, second, ... request to a path (the last one repeats). "lock": the
first request to that path takes an exclusive lock on the SQLite database
before it is answered and holds it for the seconds given, as a till that
holds the company database would.
"""
import argparse
import base64
import hashlib
import json
import os
import sqlite3
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--config", default="")
    ap.add_argument("--status", type=int, default=200)
    ap.add_argument("--body", default="{}")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--mask", action="append", default=None)
    args = ap.parse_args()
    masked = {m.lower() for m in (args.mask or ["X-PASSWORD", "Authorization"])}
    lock = threading.Lock()
    counts = {}
    held = []

    def answer_for(path):
        cfg = {"status": args.status, "body": args.body}
        if args.config and os.path.exists(args.config):
            try:
                with open(args.config, encoding="utf-8") as f:
                    cfg.update(json.load(f))
            except (OSError, ValueError) as e:
                return {"status": 500, "body": "stub config unreadable: %s" % e}
        ans = {k: cfg[k] for k in ("status", "body", "content_type", "silent", "delay") if k in cfg}
        db_lock = cfg.get("lock") or {}
        if db_lock.get("path") == path:
            ans["lock"] = db_lock
        ans.update(cfg.get("paths", {}).get(path, {}))
        seq = cfg.get("sequence", {}).get(path)
        if seq:
            with lock:
                n = counts.get(path, 0)
                counts[path] = n + 1
            ans.update(seq[min(n, len(seq) - 1)])
        return ans

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # An answer's headers and body go out as two writes: with Nagle's rule the
        # body waited for the client's delayed acknowledgement, 40 ms a request.
        disable_nagle_algorithm = True

        def log_message(self, fmt, *a):
            pass

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            parts = urlsplit(self.path)
            headers = []
            for name, value in self.headers.items():
                # http.server reads header bytes as Latin-1: back to the bytes sent
                try:
                    raw = value.encode("latin-1")
                except UnicodeEncodeError:
                    raw = value.encode("utf-8", "surrogateescape")
                if name.lower() in masked:
                    value = "sha256:" + hashlib.sha256(raw).hexdigest()
                else:
                    value = raw.decode("utf-8", "replace")
                headers.append([name, value])
            rec = {
                "method": self.command,
                "path": parts.path,
                "query": parts.query,
                "headers": headers,
                "body": body.decode("utf-8", "replace"),
                "body_base64": base64.b64encode(body).decode("ascii"),
            }
            with lock:
                with open(args.log, "a", encoding="utf-8") as f:
                    f.write(json.dumps(rec) + "\n")
            ans = answer_for(parts.path)
            if "lock" in ans:
                with lock:
                    first = not held
                    held.append(True)
                if first:
                    hold_database(ans["lock"]["db"], float(ans["lock"].get("seconds", 13)))
            if ans.get("silent"):
                time.sleep(3600)
                return
            time.sleep(float(ans.get("delay", 0)))
            out = str(ans.get("body", "")).encode("utf-8")
            self.send_response(int(ans.get("status", 200)))
            self.send_header("Content-Type", ans.get("content_type", "application/json"))
            self.send_header("Content-Length", str(len(out)))
            self.end_headers()
            self.wfile.write(out)

        do_POST = handle_any
        do_GET = handle_any
        do_PUT = handle_any
        do_DELETE = handle_any

    def hold_database(db, seconds):
        con = sqlite3.connect(db, timeout=30, isolation_level=None, check_same_thread=False)
        con.execute("BEGIN EXCLUSIVE")

        def release():
            time.sleep(seconds)
            con.execute("ROLLBACK")
            con.close()

        threading.Thread(target=release, daemon=True).start()

    class Server(ThreadingHTTPServer):
        daemon_threads = True

        def get_request(self):
            sock, addr = self.socket.accept()
            with lock:
                n = counts.get(None, 0) + 1
                counts[None] = n
                with open(args.log + ".connections", "a") as f:
                    f.write("%d\n" % n)
            drop = 0
            if args.config and os.path.exists(args.config):
                try:
                    with open(args.config, encoding="utf-8") as f:
                        drop = int(json.load(f).get("drop_first", 0))
                except (OSError, ValueError):
                    drop = 0
            if n <= drop:
                sock.close()
                raise OSError("dropped on purpose")
            # The handshake runs in the request's thread, so a client that
            # stalls or refuses the certificate holds up no one else.
            return ctx.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

        def handle_error(self, request, client_address):
            pass  # a client that refused our certificate is no news

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(args.cert, args.key)
    srv = Server(("127.0.0.1", args.port), Handler)
    open(args.log, "a").close()
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(srv.server_address[1]))
    os.replace(tmp, args.port_file)
    try:
        srv.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
