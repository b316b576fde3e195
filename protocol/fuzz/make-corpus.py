#!/usr/bin/env python3
"""Writes the seed corpus: a few valid messages per fuzz target (run from anywhere)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
KEEPALIVE, LIST_EMPTY, LIST, VOTE_START, RESULTS = 0x7000, 0x4222, 0x5000, 0x4260, 0x6666


def scramble(data):
    return bytes((~b - 0xFF) & 0xFF for b in data)


def text_payload(text):
    return scramble(text.encode("utf-16-le")) + b"\0\0"


def kind(k):
    return struct.pack("<i", k)


def header(k, size):
    return struct.pack("<ii", k, size)


def item_list(names):
    payload = text_payload("".join(n + "^" for n in names))
    return header(LIST, len(payload) // 2) + payload


def results(tally):
    payload = text_payload("".join(f"{n} (票数:{c})^" for n, c in tally))
    return header(RESULTS, len(payload)) + payload


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


write("codec", "list-a-b", text_payload("A^B^"))
write("codec", "list-a", text_payload("A^"))
write("codec", "results", text_payload("A (票数:2)^B (票数:0)^"))
write("codec", "ballot", text_payload("投票项目"))

# First byte: piece length - 1.
write("server_stream", "session-whole", b"\xff" + kind(KEEPALIVE) + item_list(["A", "B"])
      + kind(VOTE_START) + kind(KEEPALIVE) + results([("A", 2), ("B", 0)]) + kind(LIST_EMPTY))
write("server_stream", "keepalive-list-bytewise", b"\x00" + kind(KEEPALIVE) + item_list(["投票"]))
write("server_stream", "empty-list", b"\x03" + header(LIST, 0) + kind(VOTE_START))

write("ballot_framer", "two-ballots", b"\xff" + text_payload("A") + text_payload("投票"))
write("ballot_framer", "split-ballot", b"\x02" + text_payload("项目"))
write("ballot_framer", "longest-then-one", b"\x7f" + text_payload("x" * 2999) + text_payload("B"))
