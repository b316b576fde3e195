#!/usr/bin/env python3
"""One side of a measured connection for bench/link_faults.sh.

  server <address> <user timeout ms> <nodelay 0|1> <retransmit ceiling ms, 0: none> <log>
  client <address> <user timeout ms> <idle s> <interval s> <count> <nodelay 0|1>
         <retransmit ceiling ms> <ballot file> <log>

The server sends a 3-byte keep-alive every second without waiting for buffer
space, as TesselServer does, and logs when its connection fails and when a
ballot arrives. The client reads, logs when its connection fails, and sends a
ballot once the ballot file exists. Times are CLOCK_REALTIME seconds.
"""
import os
import socket
import sys
import time

TCP_RTO_MAX_MS = 44  # Linux 6.15 on


def limits(conn, user_ms, nodelay, ceiling_ms):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_USER_TIMEOUT, user_ms)
    if nodelay:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    if ceiling_ms:
        conn.setsockopt(socket.IPPROTO_TCP, TCP_RTO_MAX_MS, ceiling_ms)


def log(path, text):
    with open(path, "a") as f:
        f.write(f"{time.time():.3f} {text}\n")


def server(address, user_ms, nodelay, ceiling_ms, path):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, 8888))
    listener.listen(4)
    log(path, "listening")
    conn, _ = listener.accept()
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 10000)
    limits(conn, user_ms, nodelay, ceiling_ms)
    log(path, "accepted")
    conn.setblocking(False)
    next_send = time.time()
    while True:
        try:
            data = conn.recv(100)
            if not data:
                log(path, "dropped eof")
                return
            log(path, "ballot")
        except BlockingIOError:
            pass
        except OSError as e:
            log(path, f"dropped {e.errno}")
            return
        if time.time() >= next_send:
            next_send += 1
            try:
                if conn.send(b"\x01\x00\x00") != 3:
                    log(path, "dropped partial")
                    return
            except OSError as e:
                log(path, f"dropped send {e.errno}")
                return
        time.sleep(0.05)


def client(address, user_ms, idle, interval, count, nodelay, ceiling_ms, ballot, path):
    conn = socket.socket()
    conn.settimeout(21)
    try:
        conn.connect((address, 8888))
    except OSError as e:
        log(path, f"connect failed {e}")
        return
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_KEEPALIVE, 1)
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_KEEPIDLE, idle)
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_KEEPINTVL, interval)
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_KEEPCNT, count)
    limits(conn, user_ms, nodelay, ceiling_ms)
    log(path, "connected")
    conn.settimeout(0.1)
    sent = False
    while True:
        try:
            if not conn.recv(100):
                log(path, "lost eof")
                return
        except socket.timeout:
            pass
        except OSError as e:
            log(path, f"lost {e.errno}")
            return
        if not sent and os.path.exists(ballot):
            sent = True
            conn.send(b"\x05\x00\x00\x00a")
            log(path, "ballot sent")


if __name__ == "__main__":
    role, args = sys.argv[1], sys.argv[2:]
    if role == "server":
        server(args[0], int(args[1]), int(args[2]), int(args[3]), args[4])
    else:
        client(args[0], *map(int, args[1:7]), args[7], args[8])
