#!/usr/bin/env python3
"""A UDP proxy on 127.0.0.1 for the connection tests: forwards datagrams
between one client and a server, dropping, duplicating and reordering them
with a seeded generator. Prints the client-facing port, then runs until its
lifetime ends or its standard output closes."""
import argparse
import random
import select
import socket
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server-port", type=int, required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--loss", type=float, default=0.0)
    parser.add_argument("--duplicate", type=float, default=0.0)
    parser.add_argument("--reorder", type=float, default=0.0)
    parser.add_argument("--lifetime", type=float, default=60.0)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.bind(("127.0.0.1", 0))
    back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    back.bind(("127.0.0.1", 0))
    server = ("127.0.0.1", args.server_port)
    client = None
    print(front.getsockname()[1], flush=True)

    # One held datagram per direction, released after the next one (or after
    # 20 ms), so that the two swap places.
    held = {True: None, False: None}
    end = time.monotonic() + args.lifetime
    while time.monotonic() < end:
        ready, _, _ = select.select([front, back], [], [], 0.005)
        now = time.monotonic()
        for direction in (True, False):
            item = held[direction]
            if item and now - item[1] > 0.02:
                send(front, back, server, client, direction, item[0])
                held[direction] = None
        for sock in ready:
            try:
                data, sender = sock.recvfrom(4096)
            except OSError:
                continue
            to_server = sock is front
            if to_server:
                client = sender
            if client is None:
                continue
            if rng.random() < args.loss:
                continue
            copies = 2 if rng.random() < args.duplicate else 1
            if held[to_server] is None and rng.random() < args.reorder:
                held[to_server] = (data, now)
                continue
            for _ in range(copies):
                send(front, back, server, client, to_server, data)
            item = held[to_server]
            if item:
                send(front, back, server, client, to_server, item[0])
                held[to_server] = None
        try:
            sys.stdout.flush()
        except BrokenPipeError:
            return


def send(front, back, server, client, to_server, data):
    try:
        if to_server:
            back.sendto(data, server)
        elif client is not None:
            front.sendto(data, client)
    except OSError:
        pass


if __name__ == "__main__":
    main()
