#!/usr/bin/env python3
"""A hostile host for the server tests, on 127.0.0.x.

It first learns what a real client's connect request carries after the
digest (the connection's class name and connect data): it prints
"DECOY <port>", plays a server on that port until a real client sends its
request, and prints "LEARNED <bytes>". Then it floods the server for the
given time in one of these ways, and prints one "HOSTILE ..." summary line:

  handshakes  full handshakes, many at once, each from a new port of one of
              --hosts addresses (127.0.0.2 on); after its acceptance a
              connection sends nothing (--data none), one 12-byte data
              packet acknowledging nothing (once), or one data packet that
              acknowledges the server's first one, as a client does (ack)
  rehandshakes  full handshakes again and again from --sockets ports of
              127.0.0.2, each a newer attempt of its port as soon as the last
              was answered: each acceptance replaces that port's connection
  challenges  challenge requests only, from one port, as fast as it can
  files       --connections connections from each of --hosts addresses,
              one handshake at a time per address; each asks once for
              --file (unless --file is empty), then acknowledges every
              packet the server sends, as a client that takes the file does;
              with --stall N it acknowledges only the first N packets after
              its request and then only pings every 2 s, as a reader that
              stopped reading but keeps its connection. "ASKED <n>" is
              printed once every connection asked
  bytes       one-byte datagrams of every type byte, then every handshake
              type and the query types at every length up to 48 bytes
  telnet      holds --sockets connections of 127.0.0.2 to the telnet port
              (--telnet-port) that never give a password, each opened again
              as soon as the server closes it (a refused one a second later,
              or at once with --reopen now)
  quiet       nothing: the honest players' share when nobody floods
"""
import argparse
import collections
import random
import selectors
import socket
import sys
import time

CHALLENGE_REQUEST = 26
CHALLENGE_RESPONSE = 30
CONNECT_REQUEST = 32
REFUSAL = 34
ACCEPTANCE = 36


def say(line):
    """One line in one write: the test reads it while it comes."""
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def u32(value):
    return (value & 0xFFFFFFFF).to_bytes(4, "little")


def pack_bits(fields):
    """(value, bit count) pairs, first field in the lowest bits."""
    value = 0
    position = 0
    for field, count in fields:
        value |= (field & ((1 << count) - 1)) << position
        position += count
    return value.to_bytes((position + 7) // 8, "little")


def data_packet(connect_sequence, sequence, acknowledged):
    """A data packet of 12 bytes: its header, then an empty body (no rate
    change, no events, no ghosts). acknowledged: the server's data packet
    sequence it reports as received, or None."""
    fields = [(1, 1), (connect_sequence & 1, 1), (sequence, 9)]
    if acknowledged is None:
        fields += [(0, 9), (0, 2), (0, 3)]
    else:
        fields += [(acknowledged, 9), (0, 2), (1, 3), (1, 8)]
    head = pack_bits(fields)
    return head + bytes(12 - len(head))


def learn(timeout):
    decoy = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    decoy.bind(("127.0.0.1", 0))
    decoy.settimeout(0.5)
    say("DECOY %d" % decoy.getsockname()[1])
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            data, client = decoy.recvfrom(4096)
        except socket.timeout:
            continue
        if data[:1] == bytes([CHALLENGE_REQUEST]) and len(data) >= 5:
            decoy.sendto(bytes([CHALLENGE_RESPONSE]) + data[1:5] + bytes(16), client)
        elif data[:1] == bytes([CONNECT_REQUEST]) and len(data) > 21:
            decoy.close()
            say("LEARNED %d" % (len(data) - 21))
            return data[21:]
    return None


class Attempt:
    def __init__(self, sock, sequence, deadline):
        self.sock = sock
        self.sequence = sequence
        self.deadline = deadline
        self.state = "challenge"


def answers(selector):
    """(attempt, datagram) for each datagram waiting on the attempts' sockets."""
    for key, _ in selector.select(0.002):
        try:
            data = key.data.sock.recv(4096)
        except OSError:
            continue
        if data:
            yield key.data, data


def answer_challenge(attempt, data, server, tail):
    """Sends the connect request a challenge response asks for; False when
    the datagram is no response to the attempt's challenge."""
    if data[0] != CHALLENGE_RESPONSE or attempt.state != "challenge" or len(data) < 21:
        return False
    attempt.state = "request"
    # The sequence and the digest, as the challenge gave them.
    attempt.sock.sendto(bytes([CONNECT_REQUEST]) + data[1:21] + tail, server)
    return True


def handshakes(args, server, tail):
    selector = selectors.DefaultSelector()
    hosts = ["127.0.0.%d" % (2 + i) for i in range(args.hosts)]
    counts = collections.Counter()
    kept = collections.deque()
    live = {}
    started = 0
    next_start = time.monotonic()
    interval = 1.0 / args.rate if args.rate > 0 else 0.0
    end = time.monotonic() + args.seconds

    def finish(attempt, outcome, keep):
        counts[outcome] += 1
        selector.unregister(attempt.sock)
        del live[attempt.sock]
        if keep:
            kept.append(attempt.sock)
            while len(kept) > args.keep:
                kept.popleft().close()
        else:
            attempt.sock.close()

    while time.monotonic() < end:
        now = time.monotonic()
        while len(live) < args.parallel and now >= next_start:
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((hosts[started % len(hosts)], 0))
            sock.setblocking(False)
            attempt = Attempt(sock, random.getrandbits(31), now + 2.0)
            try:
                sock.sendto(bytes([CHALLENGE_REQUEST]) + u32(attempt.sequence), server)
            except OSError:
                pass
            live[sock] = attempt
            selector.register(sock, selectors.EVENT_READ, attempt)
            started += 1
            next_start = next_start + interval if interval else now
            if interval and next_start < now - 1.0:
                next_start = now
        for attempt, data in answers(selector):
            kind = data[0]
            if answer_challenge(attempt, data, server, tail):
                pass
            elif kind == REFUSAL and attempt.state in ("challenge", "request"):
                finish(attempt, "refused", False)
            elif kind == ACCEPTANCE and attempt.state == "request":
                if args.data == "once":
                    attempt.sock.sendto(data_packet(attempt.sequence, 1, None), server)
                if args.data == "ack":
                    attempt.state = "answer"
                else:
                    finish(attempt, "accepted", True)
            elif kind & 1 and attempt.state == "answer" and len(data) >= 3:
                header = int.from_bytes(data[:3], "little")
                if (header >> 20) & 3 == 0:
                    attempt.sock.sendto(data_packet(attempt.sequence, 1, (header >> 2) & 511), server)
                    finish(attempt, "accepted", True)
        now = time.monotonic()
        for attempt in [a for a in live.values() if a.deadline < now]:
            finish(attempt, "unanswered" if attempt.state != "answer" else "accepted", True)
    say("HOSTILE handshakes %d accepted %d refused %d unanswered %d" %
        (started, counts["accepted"], counts["refused"], counts["unanswered"]))


def rehandshakes(args, server, tail):
    """Each socket starts its next attempt, with a greater sequence, as soon
    as its last one was accepted or refused (or went unanswered 0.5 s)."""
    selector = selectors.DefaultSelector()
    counts = collections.Counter()
    attempts = []
    for _ in range(args.sockets):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.2", 0))
        sock.setblocking(False)
        attempt = Attempt(sock, random.getrandbits(30), 0.0)
        selector.register(sock, selectors.EVENT_READ, attempt)
        attempts.append(attempt)

    def start(attempt):
        attempt.sequence += 1
        attempt.state = "challenge"
        attempt.deadline = time.monotonic() + 0.5
        try:
            attempt.sock.sendto(bytes([CHALLENGE_REQUEST]) + u32(attempt.sequence), server)
        except OSError:
            pass
        counts["started"] += 1

    for attempt in attempts:
        start(attempt)
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        for attempt, data in answers(selector):
            if len(data) < 5 or int.from_bytes(data[1:5], "little") != attempt.sequence:
                continue
            kind = data[0]
            if answer_challenge(attempt, data, server, tail):
                pass
            elif kind == ACCEPTANCE and attempt.state == "request":
                counts["accepted"] += 1
                start(attempt)
            elif kind == REFUSAL:
                counts["refused"] += 1
                start(attempt)
        now = time.monotonic()
        for attempt in attempts:
            if attempt.deadline < now:
                counts["unanswered"] += 1
                start(attempt)
    say("HOSTILE rehandshakes %d accepted %d refused %d unanswered %d" %
        (counts["started"], counts["accepted"], counts["refused"], counts["unanswered"]))


def telnet_hold(args):
    """Keeps --sockets telnet connections open that never send a byte. With
    --reopen now each is opened again the moment it is closed or refused,
    without waiting for the connection to complete (as fast as the system
    lets one host open them)."""
    import errno
    held = {}
    opened = closed = 0
    retry_at = [0.0] * args.sockets
    now_mode = args.reopen == "now"
    holding = False
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        now = time.monotonic()
        for slot in range(args.sockets):
            if slot not in held and now >= retry_at[slot]:
                sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                sock.bind(("127.0.0.2", 0))
                if now_mode:
                    sock.setblocking(False)
                    result = sock.connect_ex(("127.0.0.1", args.telnet_port))
                    if result not in (0, errno.EINPROGRESS):
                        sock.close()
                        continue
                else:
                    try:
                        sock.connect(("127.0.0.1", args.telnet_port))
                    except OSError:
                        sock.close()
                        retry_at[slot] = now + 1.0
                        continue
                    sock.setblocking(False)
                held[slot] = (sock, now)
                opened += 1
        if not holding and len(held) == args.sockets:
            # The test starts its logins once the door is held.
            holding = True
            say("HOSTILE holding %d" % args.sockets)
        for slot, (sock, since) in list(held.items()):
            try:
                data = sock.recv(4096)
            except BlockingIOError:
                continue
            except OSError as error:
                if error.errno == errno.ENOTCONN:
                    continue
                data = b""
            if data:
                continue
            # Closed by the server: at once again after a time-out, a
            # second later after a refusal (at once with --reopen now).
            sock.close()
            del held[slot]
            closed += 1
            later = 0.0 if now_mode or time.monotonic() - since > 5.0 else 1.0
            retry_at[slot] = time.monotonic() + later
        time.sleep(0.0002 if now_mode else 0.01)
    say("HOSTILE telnet opened %d closed %d" % (opened, closed))


def challenges(args, server):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.2", 0))
    sock.setblocking(False)
    sent = 0
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        for _ in range(200):
            try:
                sock.sendto(bytes([CHALLENGE_REQUEST]) + u32(random.getrandbits(32)), server)
                sent += 1
            except OSError:
                time.sleep(0.001)
        try:
            while sock.recv(4096):
                pass
        except OSError:
            pass
    say("HOSTILE challenges %d" % sent)


def byte_sweep(args, server):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.2", 0))
    sock.setblocking(False)
    rng = random.Random(7)
    datagrams = [bytes([kind]) for kind in range(256)]
    for kind in list(range(0, 24, 2)) + [CHALLENGE_REQUEST, CHALLENGE_RESPONSE, CONNECT_REQUEST, REFUSAL,
                                         ACCEPTANCE, 38, 1, 3]:
        for length in range(2, 49):
            datagrams.append(bytes([kind]) + bytes(rng.getrandbits(8) for _ in range(length - 1)))
    sent = 0
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        for datagram in datagrams:
            try:
                sock.sendto(datagram, server)
                sent += 1
            except OSError:
                time.sleep(0.001)
        try:
            while sock.recv(4096):
                pass
        except OSError:
            pass
    say("HOSTILE datagrams %d" % sent)


class Peer(Attempt):
    """One connection of the files mode: after its acceptance, the packets
    it numbers and the server's packets it has seen."""

    def __init__(self, sock, sequence, deadline):
        super().__init__(sock, sequence, deadline)
        self.sent = 0        # own data packets sent
        self.highest = 0     # the server's highest packet sequence seen
        self.mask = 0        # which of the 32 up to it arrived (bit 0: it)
        self.received = 0    # bytes of the server's packets
        self.answered = 0    # server packets acknowledged since the request
        self.next_ping = 0.0

    def header(self, kind):
        """The packet header, acknowledging every server packet seen."""
        if kind == 0:
            self.sent += 1
        return [(1, 1), (self.sequence & 1, 1), (self.sent & 511, 9), (self.highest & 511, 9), (kind, 2),
                (4, 3), (self.mask, 32)]

    def take(self, data):
        """A packet of the server's; the packet type, or None when stale."""
        header = int.from_bytes(data[:4].ljust(4, b"\0"), "little")
        if not header & 1 or (header >> 1) & 1 != self.sequence & 1:
            return None
        sequence = (self.highest & ~511) | ((header >> 2) & 511)
        if sequence < self.highest:
            sequence += 512
        if sequence - self.highest > 31:
            return None
        kind = (header >> 20) & 3
        self.mask = (self.mask << (sequence - self.highest)) & 0xFFFFFFFF
        if kind == 0:
            self.mask |= 1
        self.highest = sequence
        self.received += len(data)
        return kind


def file_request(peer, args):
    """A data packet carrying one file request event: no rate change, no
    unordered event, one ordered event (sequence 0), its class id, then the
    count and the name (no shared prefix, not Huffman-coded)."""
    name = args.file.encode()
    fields = peer.header(0) + [(0, 1), (0, 1), (0, 1), (1, 1), (0, 1), (0, 7),
                               (args.event_id, args.event_bits), (1, 5), (0, 1), (0, 1), (len(name), 8)]
    fields += [(byte, 8) for byte in name]
    fields += [(0, 1)]
    return pack_bits(fields)


def files(args, server, tail):
    selector = selectors.DefaultSelector()
    rng = random.Random(11)
    hosts = ["127.0.0.%d" % (args.first_host + i) for i in range(args.hosts)]
    waiting = {host: args.connections for host in hosts}
    told = False
    peers = []
    busy = {}
    counts = collections.Counter()
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        now = time.monotonic()
        for host in hosts:
            if waiting[host] and host not in busy:
                sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                sock.bind((host, 0))
                sock.setblocking(False)
                peer = Peer(sock, rng.getrandbits(31), now + 2.0)
                sock.sendto(bytes([CHALLENGE_REQUEST]) + u32(peer.sequence), server)
                selector.register(sock, selectors.EVENT_READ, (peer, host))
                busy[host] = peer
        for key, _ in selector.select(0.005):
            peer, host = key.data
            try:
                data = peer.sock.recv(4096)
            except OSError:
                continue
            if not data:
                continue
            kind = data[0]
            if kind == CHALLENGE_RESPONSE and peer.state == "challenge" and len(data) >= 21:
                peer.state = "request"
                # The sequence and the digest, as the challenge gave them.
                peer.sock.sendto(bytes([CONNECT_REQUEST]) + data[1:21] + tail, server)
            elif kind == REFUSAL and peer.state in ("challenge", "request"):
                counts["refused"] += 1
                peer.deadline = 0.0
            elif kind == ACCEPTANCE and peer.state == "request":
                peer.state = "accepted"
            elif kind & 1 and peer.state in ("accepted", "asking"):
                if peer.state == "asking" and 0 <= args.stall <= peer.answered:
                    # A reader that stopped: what comes now is never seen,
                    # so its pings acknowledge nothing new.
                    continue
                packet = peer.take(data)
                if packet is None:
                    continue
                if peer.state == "accepted" and packet == 0:
                    # The first data packet of the server: answered as a
                    # client does, with the request in it.
                    peer.state = "asking"
                    counts["accepted"] += 1
                    waiting[host] -= 1
                    del busy[host]
                    peers.append(peer)
                    if args.file:
                        peer.sock.sendto(file_request(peer, args), server)
                        counts["asked"] += 1
                    else:
                        peer.sock.sendto(pack_bits(peer.header(0) + [(0, 1)] * 4), server)
                elif peer.state == "asking" and packet in (0, 1) and (args.stall < 0 or peer.answered < args.stall):
                    peer.answered += 1
                    peer.sock.sendto(pack_bits(peer.header(2)), server)
        now = time.monotonic()
        if args.stall >= 0:
            for peer in peers:
                if peer.answered >= args.stall and now >= peer.next_ping:
                    peer.next_ping = now + 2.0
                    peer.sock.sendto(pack_bits(peer.header(1)), server)
        if not told and counts["accepted"] == args.hosts * args.connections:
            told = True
            say("ASKED %d" % counts["asked"])
        for host, peer in list(busy.items()):
            if peer.deadline < now:
                # Refused or unanswered: the next attempt after a pause.
                selector.unregister(peer.sock)
                peer.sock.close()
                del busy[host]
                counts["retried"] += 1
                time.sleep(0.05)
    say("HOSTILE files connections %d asked %d refused %d received %d" %
        (counts["accepted"], counts["asked"], counts["refused"], sum(p.received for p in peers)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server-port", type=int, required=True)
    parser.add_argument("--mode", choices=["handshakes", "rehandshakes", "challenges", "bytes", "telnet", "quiet", "files"],
                        required=True)
    parser.add_argument("--sockets", type=int, default=3, help="rehandshakes: its ports; telnet: its connections")
    parser.add_argument("--telnet-port", type=int, default=0)
    parser.add_argument("--reopen", choices=["later", "now"], default="later",
                        help="telnet: when a refused connection is opened again")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--hosts", type=int, default=1)
    parser.add_argument("--rate", type=float, default=0.0, help="handshakes a second (0: as fast as it can)")
    parser.add_argument("--parallel", type=int, default=64, help="handshakes under way at once")
    parser.add_argument("--keep", type=int, default=400, help="ports of accepted handshakes kept open")
    parser.add_argument("--data", choices=["none", "once", "ack"], default="none")
    parser.add_argument("--connections", type=int, default=16, help="files: connections per address")
    parser.add_argument("--file", default="", help="files: the file each connection asks for")
    parser.add_argument("--event-id", type=int, default=0, help="files: the request event's class id")
    parser.add_argument("--event-bits", type=int, default=0, help="files: bits of an event class id")
    parser.add_argument("--stall", type=int, default=-1, help="files: packets answered before the reader stops")
    parser.add_argument("--first-host", type=int, default=2, help="files: the last byte of the first address")
    args = parser.parse_args()
    server = ("127.0.0.1", args.server_port)
    if args.mode == "files":
        tail = learn(30.0)
        if tail is None:
            say("HOSTILE no client came to the decoy")
            return 1
        files(args, server, tail)
        return 0
    random.seed(11)
    if args.mode in ("handshakes", "rehandshakes"):
        tail = learn(30.0)
        if tail is None:
            say("HOSTILE no client came to the decoy")
            return 1
        if args.mode == "handshakes":
            handshakes(args, server, tail)
        else:
            rehandshakes(args, server, tail)
    elif args.mode == "telnet":
        telnet_hold(args)
    elif args.mode == "quiet":
        time.sleep(args.seconds)
        say("HOSTILE quiet")
    elif args.mode == "challenges":
        challenges(args, server)
    else:
        byte_sweep(args, server)
    return 0


if __name__ == "__main__":
    sys.exit(main())
