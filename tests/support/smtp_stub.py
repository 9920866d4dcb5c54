#!/usr/bin/python3
"""A local SMTP server for the tests and the demo.

Listens on 127.0.0.1 (a free port unless --port is given), offers STARTTLS
with the given certificate (or implicit TLS with --implicit-tls, or no TLS at
all with --no-tls), asks for a log-in when --user is given, and records every
mail it accepts in FOLDER:
  NNNN.eml         the message as received
  NNNN.txt         a summary: "from", "rcpt", "to", "cc", "subject" lines and
                   one "attachment NAME<TAB>TYPE<TAB>SAVED-PATH" line per attachment
  NNNN-NAME        each attachment, decoded
  auth.log         one line per log-in attempt: the user name and "ok"/"refused"
  connections      one line per connection taken, dropped ones included
  server.log       what the server library logs (a warning at every log-in among it)
--refuse-rcpt ADDR answers 550 to that recipient; --refuse-data ADDR answers
552 after DATA to a message for it; --drop-first N closes the first N
connections before the greeting; --silent-after-data takes the message and
never answers it; --delay-data S answers each message S seconds late.
The port is written to FOLDER/port when the server listens.
"""
import argparse
import asyncio
import email
import email.policy
import logging
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--folder", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--implicit-tls", action="store_true")
    p.add_argument("--no-tls", action="store_true")
    p.add_argument("--user")
    p.add_argument("--password", default="")
    p.add_argument("--refuse-rcpt", action="append", default=[])
    p.add_argument("--refuse-data", action="append", default=[])
    p.add_argument("--drop-first", type=int, default=0)
    p.add_argument("--silent-after-data", action="store_true")
    p.add_argument("--delay-data", type=float, default=0)
    a = p.parse_args()
    os.makedirs(a.folder, exist_ok=True)
    # Without a handler the library's warnings reach the standard error of
    # whoever started the server, a demo's terminal among them.
    logging.basicConfig(filename=os.path.join(a.folder, "server.log"), level=logging.WARNING,
                        format="%(asctime)s %(name)s %(levelname)s %(message)s")
    counter = [0]

    def log_auth(user, ok):
        with open(os.path.join(a.folder, "auth.log"), "a") as f:
            f.write("%s %s\n" % (user, "ok" if ok else "refused"))

    def authenticator(server, session, envelope, mechanism, auth_data):
        # handled=False: the server itself answers 535 to a refused log-in.
        user = auth_data.login.decode("utf-8", "replace") if auth_data.login else ""
        pw = auth_data.password.decode("utf-8", "replace") if auth_data.password else ""
        ok = user == a.user and pw == a.password
        log_auth(user, ok)
        return AuthResult(success=ok, handled=False)

    refuse_rcpt = {x.lower() for x in a.refuse_rcpt}
    refuse_data = {x.lower() for x in a.refuse_data}

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address.lower() in refuse_rcpt:
                return "550 5.1.1 No such mailbox"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            if a.silent_after_data:
                await asyncio.sleep(3600)
            if a.delay_data:
                await asyncio.sleep(a.delay_data)
            if any(r.lower() in refuse_data for r in envelope.rcpt_tos):
                return "552 5.3.4 Message too big for this mailbox"
            counter[0] += 1
            base = os.path.join(a.folder, "%04d" % counter[0])
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content or envelope.content)
            msg = email.message_from_bytes(envelope.original_content or envelope.content, policy=email.policy.default)
            lines = ["from " + (envelope.mail_from or "")]
            lines += ["rcpt " + r for r in envelope.rcpt_tos]
            lines.append("to " + str(msg.get("To", "")))
            lines.append("cc " + str(msg.get("Cc", "")))
            lines.append("subject " + str(msg.get("Subject", "")))
            lines.append("sender " + str(msg.get("From", "")))
            for part in msg.iter_attachments():
                name = part.get_filename() or "attachment"
                saved = base + "-" + os.path.basename(name)
                with open(saved, "wb") as f:
                    f.write(part.get_payload(decode=True) or b"")
                lines.append("attachment %s\t%s\t%s" % (name, part.get_content_type(), saved))
            body = msg.get_body(preferencelist=("plain",))
            if body is not None:
                lines.append("bodylines %d" % body.get_content().count("\n"))
            # The summary last: a reader that sees it sees the whole mail.
            tmp = base + ".tmp"
            with open(tmp, "w") as f:
                f.write("\n".join(lines) + "\n")
            os.rename(tmp, base + ".txt")
            return "250 OK"

    ctx = None
    if not a.no_tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)

    kwargs = dict(hostname="localhost")
    if a.user:
        # With implicit TLS the server does not see the TLS of the session itself.
        kwargs.update(authenticator=authenticator, auth_required=True,
                      auth_require_tls=not a.no_tls and not a.implicit_tls)
    else:
        kwargs.update(auth_require_tls=False)
    if not a.no_tls and not a.implicit_tls:
        kwargs.update(tls_context=ctx, require_starttls=True)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    connections = [0]

    class StubSMTP(SMTP):
        def connection_made(self, transport):
            if getattr(self, "transport", None) is not None:
                # The same connection after STARTTLS.
                super().connection_made(transport)
                return
            connections[0] += 1
            with open(os.path.join(a.folder, "connections"), "a") as f:
                f.write("%d\n" % connections[0])
            if connections[0] <= a.drop_first:
                transport.abort()
                return
            super().connection_made(transport)

        def connection_lost(self, exc):
            if connections[0] <= a.drop_first and getattr(self, "transport", None) is None:
                return
            super().connection_lost(exc)

    factory = lambda: StubSMTP(Handler(), loop=loop, **kwargs)
    server = loop.run_until_complete(
        loop.create_server(factory, "127.0.0.1", a.port, ssl=ctx if a.implicit_tls else None))
    port = server.sockets[0].getsockname()[1]
    tmp = os.path.join(a.folder, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, os.path.join(a.folder, "port"))
    for s in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(s, loop.stop)
    try:
        loop.run_forever()
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
