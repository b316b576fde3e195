#!/usr/bin/python3
# Judges what Orca spoke in tests/e2e/orca_round.sh, from the texts the
# synthesiser got (speech-<desktop>.txt: time and text a line) and Orca's
# debug log (orca-<desktop>.debug: when each event reached it). Prints each
# finding; a line starting with FAIL makes the test fail.
#
# Argument: the artifacts folder.
import datetime
import re
import sys

folder = sys.argv[1]
failed = False


def fail(why):
    global failed
    failed = True
    print(f"FAIL: {why}")


def clock(text):
    return datetime.datetime.strptime(text, "%H:%M:%S.%f")


def spoken(desktop):
    """What Orca spoke, in its own words: (time, text) a text, the lines of
    a text joined by blanks."""
    with open(f"{folder}/orca-{desktop}.debug", encoding="utf-8", errors="replace") as f:
        log = f.read()
    return [(clock(stamp), re.sub(r"\s*\n\s*", " ", text)) for stamp, text in
            re.findall(r"^([0-9:.]+) - SPEECH OUTPUT: '(.*?)' ?\{[^}\n]*\}$", log, re.M | re.S)]


def synthesised(desktop):
    """What the synthesiser got, punctuation read out: (time, text) a text."""
    lines = []
    with open(f"{folder}/speech-{desktop}.txt", encoding="utf-8", errors="replace") as f:
        for line in f:
            stamp, _, text = line.rstrip("\n").partition(" ")
            lines.append((clock(stamp), text))
    return lines


def first_event(desktop, words):
    """When the first event that tells `words` reached Orca."""
    with open(f"{folder}/orca-{desktop}.debug", encoding="utf-8", errors="replace") as f:
        for line in f:
            if "EVENT MANAGER: object:" in line and words in line:
                return clock(line.split(" - ", 1)[0])
    return None


def once(desktop, speech, words, what, times=1):
    hits = [(t, s) for t, s in speech if words in s]
    print(f"{desktop}: {what}: heard {len(hits)} time(s): " +
          "; ".join(f"{t.time()} «{s}»" for t, s in hits))
    if len(hits) != times:
        fail(f"{desktop} heard {what} («{words}») {len(hits)} time(s), expected {times}")
    return hits


voter = spoken("voter")
organiser = spoken("organiser")

# The countdown: each step once, in order, before the next step began. (The
# open heading is heard again when the list gets the keyboard after the vote.)
steps = [f"倒数{n}秒" for n in range(5, 0, -1)] + ["投票已经开始"]
start = next((i for i, (_, text) in enumerate(voter) if steps[0] in text), 0)
vote = next((i for i, (_, text) in enumerate(voter) if i > start and "投票 push button" in text),
            len(voter))
heard_at = []
for step in steps:
    hits = once("voter", voter[:vote], step, f"the step «{step}»")
    heard_at.append(hits[0][0] if hits else None)
for i, step in enumerate(steps[:-1]):
    began = first_event("voter", steps[i + 1])
    if heard_at[i] is None or began is None:
        continue
    late = (heard_at[i] - began).total_seconds()
    print(f"voter: «{step}» spoken {-late:.3f} s before «{steps[i + 1]}» reached Orca")
    if late > 0:
        fail(f"«{step}» was spoken {late:.3f} s after «{steps[i + 1]}» began")
if None not in heard_at and heard_at != sorted(heard_at):
    fail("the countdown was spoken out of order")

# Each announcement once.
# (The heading alone is the list's name, read when the list gets the keyboard.)
once("voter", voter, "结果如下) Tea (票数:1)", "the results")
once("organiser", organiser, "已插入到项目列表中", "the add feedback", times=2)
once("organiser", organiser, "当前在线人数:1", "the online count")
status = once("organiser", organiser, "投票进行中..", "the status «投票进行中..»")
once("organiser", organiser, "投票已结束,结果已发往客户端!", "the status at the end")

# The line of who has voted is polite: told 2 s after the status line, which
# it must not cut short. (How long after it is spoken depends on Orca's
# load: the pace itself is tested on a fake clock and under Wine.)
line = once("organiser", organiser, "已投票:0人,共1人", "the line of who has voted")
if status and line:
    gap = (line[0][0] - status[0][0]).total_seconds()
    print(f"organiser: the line spoken {gap:.3f} s after the status line")
    if gap <= 0:
        fail("the line of who has voted was spoken before the status line")

# Names: no "colon" read out of a label, the address heard once.
for desktop in ("voter", "organiser"):
    for stamp, text in synthesised(desktop):
        if re.search("(服务器IP地址|输入新投票的项目名称|结果如下) colon", text):
            fail(f"{desktop} heard the word colon at {stamp.time()}: «{text}»")
address = [(t, s) for t, s in voter if "服务器IP地址" in s]
print("voter: the address field: " + "; ".join(f"{t.time()} «{s}»" for t, s in address))
if len(address) != 1 or address[0][1].count("服务器IP地址") != 1:
    fail(f"the address field's name was heard {sum(s.count('服务器IP地址') for _, s in address)} times")

sys.exit(1 if failed else 0)
