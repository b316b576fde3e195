#!/usr/bin/python3
# The synthesiser's timeline, from speech-dispatcher's own log (LogLevel 5),
# followed as it is written: "<time> begun <text>" when the server starts
# playing a text (its __spd_begin index mark, set as the first sound goes to
# PulseAudio), "<time> ended" when its last sound has been played
# (__spd_end, after the audio is drained); a text cut short (__spd_stopped)
# or cancelled before it began has no ended line. The text is the one the
# module got: punctuation already read out as words, SSML marks taken out.
#
# Arguments: speech-dispatcher's log file, the timeline to write.
import html
import os
import re
import sys
import time

log_path, out_path = sys.argv[1], sys.argv[2]
stamp = re.compile(r"^\[\w+ \w+ +\d+ (\d\d:\d\d:\d\d) \d+ : (\d+)\] ")
out = open(out_path, "a", encoding="utf-8", buffering=1)


def lines():
    while not os.path.exists(log_path):
        time.sleep(0.05)
    with open(log_path, encoding="utf-8", errors="replace") as f:
        part = ""
        while True:
            chunk = f.readline()
            if not chunk:
                time.sleep(0.02)
                continue
            part += chunk
            if part.endswith("\n"):
                yield part.rstrip("\n")
                part = ""


def clock(micros):
    seconds, micro = divmod(micros % 86_400_000_000, 1_000_000)
    return f"{seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}.{micro:06d}"[:12]


# The server stamps a line with two readings of the clock, the second's and
# then the microseconds: across a second's turn a stamp reads almost a second
# early (an "ended" at .999, the next "begun" at .001 of that same second).
# The log is written in order, so a stamp before the one above it is a
# second on.
text, pending, when, last = None, None, None, None
for line in lines():
    m = stamp.match(line)
    if m:
        h, mi, se = (int(x) for x in m.group(1).split(":"))
        now = ((h * 60 + mi) * 60 + se) * 1_000_000 + int(m.group(2))
        if last is not None and last - 1_000_000 < now < last:
            now += 1_000_000
        last = now
        when = clock(now)
        pending = None
    if pending is not None:  # a text over several lines
        line = pending + " " + line
    if "Incoming text: |" in line:
        body = line.split("Incoming text: |", 1)[1]
        if not body.endswith("|"):
            pending = line
            continue
        pending = None
        text = html.unescape(re.sub(r"<[^>]*>", "", body[:-1])).strip()
    elif "INDEX MARK: __spd_begin" in line and text is not None:
        out.write(f"{when} begun {text}\n")
        text = None
    elif "INDEX MARK: __spd_end" in line:
        out.write(f"{when} ended\n")
