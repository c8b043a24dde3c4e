#!/usr/bin/env python3
"""Scripted RTSP server for the rtspstream tests.

Listens on a free loopback port, prints "PORT <n>" on the first line of its output, and
answers RTSP requests by the scenario named on the command line. Every request it
receives is appended to the log file, followed by a line "#END <connection>".
"""
import argparse
import base64
import hashlib
import socket
import struct
import sys
import threading
import time

REALM = "fake realm"
NONCE = "0a1b2c3d4e5f"

SDP = (
    "v=0\r\n"
    "o=- 1 1 IN IP4 127.0.0.1\r\n"
    "s=fake\r\n"
    "t=0 0\r\n"
    "a=framerate:25.0\r\n"
    "m=video 0 RTP/AVP 96\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LAHtkDxWhAAAADAEAAAAwDxYuS,aMuMsg==\r\n"
    "a=control:track1\r\n"
    "m=audio 0 RTP/AVP 0\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=control:rtsp://127.0.0.1/fake/track2\r\n"
)


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def _answer(cseq, headers, body=b""):
    return ("RTSP/1.0 200 OK\r\nCSeq: %s\r\n" % cseq).encode() + headers + b"\r\n" + body


# Hostile answers: the request they answer, and the answer made from its CSeq.
HOSTILE = {
    # A body that claims more than any answer holds, then a little of it; the connection stays.
    "huge-length": ("DESCRIBE", lambda c: _answer(c, b"Content-Type: application/sdp\r\nContent-Length: 2147483647\r\n",
                                                   SDP.encode())),
    "overflow-length": ("DESCRIBE", lambda c: _answer(c, b"Content-Length: 99999999999999999999\r\n", SDP.encode())),
    "negative-length": ("DESCRIBE", lambda c: _answer(c, b"Content-Length: -5\r\n", SDP.encode())),
    # One header line of a megabyte, never ended within any bound.
    "huge-header": ("OPTIONS", lambda c: _answer(c, b"Public: " + b"A" * (1 << 20) + b"\r\n")),
    # Ten thousand header lines.
    "many-headers": ("OPTIONS", lambda c: _answer(c, b"".join(b"X-Count-%d: %d\r\n" % (i, i) for i in range(10000)))),
    "huge-cseq": ("OPTIONS", lambda c: b"RTSP/1.0 200 OK\r\nCSeq: 99999999999999999999\r\n\r\n"),
    # A session id, time-out and channel numbers beyond every bound.
    "huge-session": ("SETUP", lambda c: _answer(c, b"Session: " + b"7" * 4000 + b";timeout=99999999999\r\n"
                                                 b"Transport: RTP/AVP/TCP;unicast;interleaved=70000-70001\r\n")),
    # PLAY answered, then a frame that never ends.
    "flood-frame": ("PLAY", lambda c: _answer(c, b"Session: 12345678\r\nRange: npt=0.000-\r\n")),
}


class Connection:
    def __init__(self, server, sock, number):
        self.server = server
        self.sock = sock
        self.number = number
        self.buffer = b""

    def log(self, text):
        with self.server.log_lock:
            with open(self.server.args.log, "a", encoding="latin-1") as f:
                f.write(text)
                f.write("#END %d\n" % self.number)

    def send(self, data):
        try:
            self.sock.sendall(data)
        except OSError:
            pass

    def reply(self, cseq, status, reason, headers=(), body=""):
        lines = ["RTSP/1.0 %d %s" % (status, reason), "CSeq: %s" % cseq]
        lines += list(headers)
        if body:
            lines += ["Content-Type: application/sdp", "Content-Length: %d" % len(body)]
        self.send(("\r\n".join(lines) + "\r\n\r\n" + body).encode("latin-1"))

    def authorised(self, method, uri, headers):
        scheme = self.server.args.auth
        if scheme == "none":
            return True
        value = headers.get("authorization", "")
        user, password = self.server.args.user, self.server.args.password
        if scheme == "basic":
            expected = "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
            return value == expected
        if scheme in ("digest", "digest-always"):
            if scheme == "digest-always" or not value.startswith("Digest "):
                return False
            params = {}
            for part in value[len("Digest "):].split(","):
                key, _, val = part.strip().partition("=")
                params[key] = val.strip('"')
            if params.get("uri") != uri or params.get("username") != user:
                return False
            ha1 = md5("%s:%s:%s" % (user, REALM, password))
            ha2 = md5("%s:%s" % (method, uri))
            return params.get("response") == md5("%s:%s:%s" % (ha1, NONCE, ha2))
        return False

    def challenge(self):
        if self.server.args.auth == "basic":
            return ['WWW-Authenticate: Basic realm="%s"' % REALM]
        return ['WWW-Authenticate: Digest realm="%s", nonce="%s", stale="FALSE"' % (REALM, NONCE)]

    def handle(self, request):
        scenario = self.server.args.scenario
        head = request.split("\r\n")
        method, uri = head[0].split(" ")[0:2]
        headers = {}
        for line in head[1:]:
            key, _, value = line.partition(":")
            headers[key.strip().lower()] = value.strip()
        cseq = headers.get("cseq", "0")
        if scenario == "silent":
            return
        if scenario == "junk":
            self.send(b"\r\n\x00\x01garbage that is no message\r\n")
        if scenario == "bad-cseq":
            self.reply("99", 200, "OK")
            return
        if scenario in HOSTILE and method == HOSTILE[scenario][0]:
            # A hostile server: oversized lengths, counts and headers in place of the answer.
            self.send(HOSTILE[scenario][1](cseq))
            if scenario == "flood-frame":
                threading.Thread(target=self.flood_frame, daemon=True).start()
            return
        if scenario == "http-close":
            self.send(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            self.sock.shutdown(socket.SHUT_RDWR)
            return
        if scenario == "close-after-describe" and method == "DESCRIBE":
            self.sock.shutdown(socket.SHUT_RDWR)
            return
        if not self.authorised(method, uri, headers):
            self.reply(cseq, 401, "Unauthorized", self.challenge())
            return
        if method == "OPTIONS":
            if scenario == "options-404":
                self.reply(cseq, 404, "Not Found")
            else:
                self.reply(cseq, 200, "OK", ["Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN"])
        elif method == "DESCRIBE":
            if scenario == "describe-404":
                self.reply(cseq, 404, "Not Found")
            else:
                self.reply(cseq, 200, "OK", ["Content-Base: %s/" % uri], SDP)
        elif method == "SETUP":
            audio = "interleaved=2-3" in headers.get("transport", "")
            if scenario == "setup-454" or (audio and scenario == "audio-fail"):
                self.reply(cseq, 454, "Session Not Found")
            else:
                self.reply(cseq, 200, "OK", ["Session: 12345678;timeout=60",
                                              "Transport: " + headers.get("transport", "")])
        elif method == "PLAY":
            if scenario == "play-500":
                self.reply(cseq, 500, "Internal Server Error")
                return
            self.reply(cseq, 200, "OK", ["Session: 12345678", "Range: npt=0.000-"])
            if scenario == "close-after-play":
                time.sleep(0.2)
                self.sock.shutdown(socket.SHUT_RDWR)
            elif scenario == "stream":
                threading.Thread(target=self.stream, daemon=True).start()
            elif scenario == "malformed-rtp":
                threading.Thread(target=self.malformed_rtp, daemon=True).start()
        elif method == "TEARDOWN":
            self.reply(cseq, 200, "OK", ["Session: 12345678"])
        else:
            self.reply(cseq, 200, "OK")

    def stream(self):
        """One RTP packet (sequence 4660) on channel 0, then RTCP sender reports on
        channel 1, ten a second, until the peer leaves."""
        rtp = struct.pack("!BBHII", 0x80, 96, 4660, 90000, 0x11223344) + bytes([0x06, 0x05, 0x01, 0x80])
        try:
            self.sock.sendall(b"$" + bytes([0]) + struct.pack("!H", len(rtp)) + rtp)
        except OSError:
            return
        packet = struct.pack("!BBH", 0x80, 200, 6) + bytes(24)
        frame = b"$" + bytes([1]) + struct.pack("!H", len(packet)) + packet
        while not self.server.stopping:
            try:
                self.sock.sendall(frame)
            except OSError:
                return
            time.sleep(0.1)

    def malformed_rtp(self):
        """500 frames of NAL type 30 (not H.264's) and 500 of type 12 (filler), one marked packet
        each, then an SEI frame that completes the last of them; then the connection closes."""
        def packet(sequence, nal):
            rtp = struct.pack("!BBHII", 0x80, 0x80 | 96, sequence, 3600 * sequence, 0x11223344) + bytes([nal]) + bytes(20)
            return b"$" + bytes([0]) + struct.pack("!H", len(rtp)) + rtp
        frames = [packet(i, 30 if i % 2 == 0 else 12) for i in range(1000)]
        frames.append(packet(1000, 6))
        try:
            self.sock.sendall(b"".join(frames))
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def flood_frame(self):
        """40 MB of RTP packets of one timestamp and no marker: a frame that does not end. Then
        the line "FLOOD SENT" in the log."""
        body = bytes([0x1C, 0x05]) + bytes(1400)  # FU-A pieces of an IDR slice
        batch = []
        for sequence in range(40 * 1024 * 1024 // len(body)):
            rtp = struct.pack("!BBHII", 0x80, 96, sequence & 0xFFFF, 90000, 0x11223344) + body
            batch.append(b"$" + bytes([0]) + struct.pack("!H", len(rtp)) + rtp)
            if len(batch) == 64:
                try:
                    self.sock.sendall(b"".join(batch))
                except OSError:
                    return
                batch = []
        self.log("FLOOD SENT\n")

    def run(self):
        if self.server.args.scenario == "accept-close":
            self.sock.close()
            return
        try:
            while True:
                data = self.sock.recv(65536)
                if not data:
                    break
                self.buffer += data
                while True:
                    if self.buffer.startswith(b"$"):
                        if len(self.buffer) < 4:
                            break
                        length = struct.unpack("!H", self.buffer[2:4])[0]
                        if len(self.buffer) < 4 + length:
                            break
                        self.log("$%d %s\n" % (self.buffer[1], self.buffer[:4 + length].hex()))
                        self.buffer = self.buffer[4 + length:]
                        continue
                    end = self.buffer.find(b"\r\n\r\n")
                    if end < 0:
                        break
                    request = self.buffer[:end + 4].decode("latin-1")
                    self.buffer = self.buffer[end + 4:]
                    self.log(request)
                    self.handle(request)
        except OSError:
            pass
        finally:
            self.sock.close()


class Server:
    def __init__(self, args):
        self.args = args
        self.log_lock = threading.Lock()
        self.stopping = False

    def serve(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen(128)
        print("PORT %d" % listener.getsockname()[1], flush=True)
        number = 0
        while True:
            sock, _ = listener.accept()
            number += 1
            threading.Thread(target=Connection(self, sock, number).run, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", default="ok")
    parser.add_argument("--auth", default="none", choices=["none", "basic", "digest", "digest-always"])
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    open(args.log, "w").close()
    try:
        Server(args).serve()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
