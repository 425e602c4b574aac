"""A loopback FTP server for the tests and the demo (pyftpdlib).

Usage: ftp_server.py ROOT USER PASSWORD GMT [PORT [CERTFILE KEYFILE]]
Binds 127.0.0.1 (PORT, or a free port when 0 or absent), prints the port on
its first output line, then serves until terminated. GMT "1" lists times in
GMT (pyftpdlib's default); "0" lists local times, as the updater expects.
With CERTFILE and KEYFILE (PEM) the server speaks explicit FTP over TLS
(AUTH TLS, RFC 4217) and requires it on the control and data connections.
With the environment variable VANTA_FTP_COMMAND_LOG naming a file, the name
of every command received (the verb only: no argument, no password) is
appended to it, one a line, as it arrives; a REST is logged with its offset
("REST 5000"), and with VANTA_FTP_COMMAND_ARGUMENTS set to "1" every command
is logged with its argument, except PASS. With VANTA_FTP_CUT_TLS_DATA set
to "1", file transfers (RETR) over TLS end without TLS's closing alert (as
when someone on the way cuts them), while the server still reports success;
listings end in order. With VANTA_FTP_STALL_FILE set to a file name, a RETR
of a file of that name sends the first half of it and then nothing more: a
server that stalls in the middle of a transfer. With VANTA_FTP_CUT_FILE set
to a file name, the first VANTA_FTP_CUT_TIMES (all when not set) RETRs of a
file of that name send half of what was asked (from the REST offset on) and
are then cut as VANTA_FTP_CUT_MODE says: "abort" ends the transfer with 426,
"drop" closes the data and the control connection without a reply, "stall"
sends nothing more and leaves the transfer open. With VANTA_FTP_NO_REST set
to "1" the server knows no REST: FEAT does not list "REST STREAM". With
VANTA_FTP_REFUSE_REST set to "1" FEAT lists "REST STREAM" and every REST is
answered 502: a server (or a proxy in front of it) that says it can continue
and cannot. With VANTA_FTP_REFUSE_LOGIN
set to a reply text, every PASS is refused with that reply, "{password}" in it
replaced by the password received: a server that quotes the password. With
VANTA_FTP_WRITE_LIMIT set to a number of bytes, data connections send at most
that many bytes a second: a slow server. With VANTA_FTP_SENT_LOG naming a
file, every file sent from the disk (RETR) appends "<name> <bytes sent>" to
it once its data connection closes: what actually crossed the link.
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password, gmt = sys.argv[1:5]
port = int(sys.argv[5]) if len(sys.argv) > 5 else 0
certfile, keyfile = sys.argv[6:8] if len(sys.argv) > 7 else (None, None)
logging.basicConfig(level=logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")


if certfile:
    from pyftpdlib.handlers import TLS_FTPHandler as BaseHandler
else:
    BaseHandler = FTPHandler


command_log = os.environ.get("VANTA_FTP_COMMAND_LOG")
log_arguments = os.environ.get("VANTA_FTP_COMMAND_ARGUMENTS") == "1"
stall_name = os.environ.get("VANTA_FTP_STALL_FILE")
refusal = os.environ.get("VANTA_FTP_REFUSE_LOGIN")
write_limit = int(os.environ.get("VANTA_FTP_WRITE_LIMIT") or 0)
cut_name = os.environ.get("VANTA_FTP_CUT_FILE")
cut_mode = os.environ.get("VANTA_FTP_CUT_MODE", "abort")
cuts_left = [int(os.environ.get("VANTA_FTP_CUT_TIMES", "-1"))]


def take_cut(name):
    """Whether this RETR of `name` is cut (counting it)."""
    if not cut_name or name != cut_name or cuts_left[0] == 0:
        return False
    cuts_left[0] -= 1
    return True


class Handler(BaseHandler):
    def pre_process_command(self, line, cmd, arg):
        if command_log:
            with open(command_log, "a") as log:
                logged = cmd == "REST" or (log_arguments and cmd != "PASS" and arg)
                log.write(cmd + (" " + arg if logged else "") + "\n")
        return super().pre_process_command(line, cmd, arg)

    def ftp_PASS(self, line):
        if not refusal:
            return super().ftp_PASS(line)
        self.respond(refusal.replace("{password}", line))

    def ftp_RETR(self, file):
        if take_cut(os.path.basename(file)):
            return self.cut_RETR(file)
        if not stall_name or os.path.basename(file) != stall_name:
            return super().ftp_RETR(file)
        with open(file, "rb") as f:
            half = f.read()
        half = half[: len(half) // 2]
        print("stalling RETR " + os.path.basename(file), file=sys.stderr, flush=True)
        # pyftpdlib's own hand-over: it replies 125 or 150 and sends the data
        # once the data connection (and its TLS handshake) is there, whichever
        # comes first; the data channel then never ends the transfer.
        self.stalling = True
        self.push_dtp_data(half, cmd="RETR")

    def cut_RETR(self, file):
        offset = self._restart_position
        self._restart_position = 0
        with open(file, "rb") as f:
            f.seek(offset)
            rest = f.read()
        print("cutting RETR %s at %d (%s)" % (os.path.basename(file), offset, cut_mode), file=sys.stderr, flush=True)
        self.stalling = cut_mode == "stall"
        self.cutting = cut_mode
        self.push_dtp_data(rest[: len(rest) // 2], cmd="RETR")


class StallingDTPHandler(Handler.dtp_handler):
    def close_when_done(self):
        # Called once a transfer has all its data: the stalled one never ends.
        if getattr(self.cmd_channel, "stalling", False):
            self.cmd_channel.stalling = False
            return
        super().close_when_done()

    def handle_close(self):
        # Once the data of a cut transfer are sent: 426, or no reply at all
        # and both connections closed.
        mode = getattr(self.cmd_channel, "cutting", None)
        if self._closed or mode not in ("abort", "drop"):
            return super().handle_close()
        self.cmd_channel.cutting = None
        self.transfer_finished = False
        self._resp = ("426 Connection closed; transfer aborted.", logging.debug) if mode == "abort" else None
        control = self.cmd_channel
        self.close()
        if mode == "drop":
            control.close()


Handler.dtp_handler = StallingDTPHandler

if certfile and os.environ.get("VANTA_FTP_CUT_TLS_DATA") == "1":
    class CuttingDTPHandler(Handler.dtp_handler):
        def _do_ssl_shutdown(self):
            if self.file_obj is None:  # a listing
                return super()._do_ssl_shutdown()
            self._error = True  # close() then drops the socket as it is
            self.close()

    Handler.dtp_handler = CuttingDTPHandler


sent_log = os.environ.get("VANTA_FTP_SENT_LOG")
if sent_log:
    class CountingDTPHandler(Handler.dtp_handler):
        def close(self):
            if not self._closed and self.file_obj is not None and not self.receive:
                with open(sent_log, "a") as log:
                    log.write("%s %d\n" % (os.path.basename(self.file_obj.name), self.tot_bytes_sent))
            super().close()

    Handler.dtp_handler = CountingDTPHandler


if write_limit:
    class SlowDTPHandler(Handler.dtp_handler):
        # Small pieces, each followed by the pause its size costs at the
        # limit: the data arrive evenly, not in bursts once a second.
        piece = 4096
        _pause = None

        def use_sendfile(self):
            return False

        def send(self, data):
            sent = super().send(data[: self.piece])
            if sent > 0:
                self.del_channel()
                self._pause = self.ioloop.call_later(sent / write_limit, self._resume, _errback=self.handle_error)
            return sent

        def _resume(self):
            self.add_channel(events=self.ioloop.WRITE)

        def close(self):
            if self._pause is not None and not self._pause.cancelled:
                self._pause.cancel()
            super().close()

    Handler.dtp_handler = SlowDTPHandler


if certfile:
    Handler.certfile = certfile
    Handler.keyfile = keyfile
    Handler.tls_control_required = True
    Handler.tls_data_required = True


if os.environ.get("VANTA_FTP_NO_REST") == "1":
    Handler.proto_cmds = {name: v for name, v in BaseHandler.proto_cmds.items() if name != "REST"}

if os.environ.get("VANTA_FTP_REFUSE_REST") == "1":
    Handler.ftp_REST = lambda self, line: self.respond("502 REST not available here.")

Handler.authorizer = authorizer
Handler.use_gmt_times = gmt == "1"
server = FTPServer(("127.0.0.1", port), Handler)
print(server.address[1], flush=True)
server.serve_forever()
