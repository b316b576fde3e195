#!/usr/bin/python3
# Judges what was heard in tests/e2e/orca_round.sh, in real time. Sources:
# orca-<desktop>.debug, Orca's log (when each AT-SPI event reached it, and
# each text it gave speech-dispatcher: "queued"), and speech-<desktop>.txt,
# the synthesiser's timeline (when each text's sound began and ended, the
# sound played at the rate it is heard). Writes timeline-<desktop>.txt
# (queued, begun, ended, text a line) and prints each finding; a line
# starting with FAIL makes the test fail.
#
# Each item is timed from the event that tells its change (the client's or
# the server's, as Orca got it) to the moment its sound began.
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


def read(name):
    with open(f"{folder}/{name}", encoding="utf-8", errors="replace") as f:
        return f.read()


def time_of_day(text):
    return datetime.datetime.strptime(text, "%H:%M:%S.%f")


# The logs stamp the time of day alone, and a run may cross midnight: a stamp
# more than half a day before the first line of the voter's Orca log is of
# the next day.
START = time_of_day(re.search(r"^([0-9:.]+) - ", read("orca-voter.debug"), re.M).group(1))


def clock(text):
    t = time_of_day(text)
    return t + datetime.timedelta(days=1) if START - t > datetime.timedelta(hours=12) else t


def words(text):
    """The letters, digits and ideographs of a text: what survives speech's
    reading out of punctuation, to match a text Orca gave to what the
    synthesiser got."""
    return "".join(c for c in text if c.isalnum())


def contains(longer, shorter):
    it = iter(longer)
    return all(c in it for c in shorter)


class Spoken:
    def __init__(self, queued, text):
        self.queued, self.text = queued, text
        self.begun = self.ended = None


def timeline(desktop):
    """What Orca gave speech-dispatcher, each with when its sound began and
    ended (None: never begun, or cut short)."""
    log = read(f"orca-{desktop}.debug")
    spoken = [Spoken(clock(stamp), re.sub(r"\s*\n\s*", " ", text)) for stamp, text in
              re.findall(r"^([0-9:.]+) - SPEECH OUTPUT: '(.*?)' ?\{[^}\n]*\}$", log, re.M | re.S)]
    played = []
    for line in read(f"speech-{desktop}.txt").splitlines():
        stamp, _, rest = line.partition(" ")
        kind, _, text = rest.partition(" ")
        if kind == "begun":
            played.append([clock(stamp), None, text])
        elif kind == "ended" and played:
            played[-1][1] = clock(stamp)
    # In order: a text begins after it was queued; a cancelled one never does.
    at = 0
    for begun, ended, text in played:
        heard = words(text)
        for i in range(at, len(spoken)):
            if spoken[i].queued <= begun and contains(heard, words(spoken[i].text)):
                spoken[i].begun, spoken[i].ended, at = begun, ended, i + 1
                break
    with open(f"{folder}/timeline-{desktop}.txt", "w", encoding="utf-8") as f:
        f.write("queued          begun           ended           text\n")
        for s in spoken:
            t = [x.time().isoformat("milliseconds") if x else "-" * 12 for x in
                 (s.queued, s.begun, s.ended)]
            f.write(f"{t[0]}    {t[1]}    {t[2]}    {s.text}\n")
    return spoken


def events(desktop):
    """(time, line) of each AT-SPI event as it reached Orca."""
    return [(clock(stamp), line) for stamp, line in
            re.findall(r"^([0-9:.]+) - EVENT MANAGER: (object:.*|window:.*)$",
                       read(f"orca-{desktop}.debug"), re.M)]


def change(desktop, told, after=None):
    """When the first event matching the pattern `told` reached Orca."""
    for stamp, line in events(desktop):
        if re.search(told, line) and (after is None or stamp >= after):
            return stamp
    return None


def item(desktop, speech, what, told, heard, bound, after=None, first=False):
    """The text holding `heard` begun within `bound` seconds of the change
    the first event matching `told` tells; returns the Spoken (or None)."""
    at = change(desktop, told, after)
    if at is None:
        fail(f"{desktop}: {what}: no event matching «{told}»")
        return None
    # Orca may read the new text for an earlier event (the focus coming to
    # the list after the results arrived) before the event of the change
    # itself: the change was no later than the first text that tells it.
    since = after or datetime.datetime.min
    told_first = next((s for s in speech if since <= s.queued < at and heard in s.text
                       and (at - s.queued).total_seconds() < 1), None)
    if told_first is not None:
        at = told_first.queued
    hit = next((s for s in speech if s.queued >= at and heard in s.text), None)
    if hit is None or hit.begun is None:
        fail(f"{desktop}: {what} («{heard}») never began after its change at {at.time()}")
        return None
    late = (hit.begun - at).total_seconds()
    print(f"{desktop}: {what}: changed {at.time()}, began {late:.3f} s later «{hit.text}»")
    if late > bound:
        fail(f"{desktop}: {what} began {late:.3f} s after its change (at most {bound} s)")
    if first:
        before = [s.text for s in speech if s.begun and at <= s.begun < hit.begun]
        if before:
            fail(f"{desktop}: {what} was not heard first: {before} before it")
    return hit


voter = timeline("voter")
organiser = timeline("organiser")

# The list's name is its heading for the ear: its change is the event that
# tells the new name (Qt's, sent as the heading changes on screen).
def renamed(name):
    return r"^object:property-change:accessible-name for \[table \| " + re.escape(name)


# The countdown: each step within 0.6 s of its change, over before the next.
steps = []
for n in range(5, 0, -1):
    steps.append(item("voter", voter, f"the step {n}", renamed(f"{n}]"), str(n), 0.6,
                      after=steps[-1].queued if steps and steps[-1] else None))
opened = item("voter", voter, "the open vote", renamed("投票已经开始"), "投票已经开始", 1.0)
for n, (step, then) in enumerate(zip(steps, steps[1:] + [opened]), start=0):
    if step is None or then is None:
        continue
    if step.ended is None or step.ended > then.begun:
        fail(f"voter: the step {5 - n} was not over before the next text began")

results = item("voter", voter, "the results", renamed("结果 "), "结果 ", 1.5,
               after=opened.queued if opened else None)
if results is not None:
    took = (results.ended - results.begun).total_seconds() if results.ended else None
    print(f"voter: the tally took {took} s to hear")
    if took is None or took > 6:
        fail(f"voter: the tally was not heard whole within 6 s ({took})")
    if not all(s in results.text for s in ("Tea", "1", "Coffee", "0")):
        fail(f"voter: the tally lacks an item: «{results.text}»")
# The box: its caption and role first, then its text, nothing before them.
box = item("voter", voter, "the disconnect box", r"^object:state-changed:active for \[alert \| ",
           "TesselClient", 1.0, after=results.queued if results else None, first=True)
if box is not None:
    after = [s for s in voter if s.begun and s.begun > box.begun]
    if not after or "服务器已断开连接" not in after[0].text:
        fail("voter: the disconnect box's text was not heard right after its caption")

# A live static's new text is told with the text itself.
def shown(text):
    return r"^object:\S+ for \[label \| " + re.escape(text)


item("organiser", organiser, "the online count", shown("当前在线人数:1"), "当前在线人数 1", 1.5)
item("organiser", organiser, "the status at the start", shown("投票进行中"), "投票进行中", 1.5)
item("organiser", organiser, "the status at the end", shown("投票已结束"), "投票已结束", 1.5)

# Each announcement heard once (a text cut short by a key counts too).
def once(desktop, speech, words, what, times=1):
    hits = [s for s in speech if s.begun and words in s.text]
    if len(hits) != times:
        fail(f"{desktop} heard {what} («{words}») {len(hits)} time(s), expected {times}: " +
             "; ".join(f"{s.begun.time()} «{s.text}»" for s in hits))


once("voter", voter, "票数 1", "the tally")
once("organiser", organiser, "已插入到项目列表中", "the add feedback", times=2)
once("organiser", organiser, "当前在线人数 1", "the online count")
once("organiser", organiser, "投票进行中", "the status at the start")
once("organiser", organiser, "投票已结束", "the status at the end")

# The line of who has voted is polite: told once the status line has been
# heard, which it must not hold up. (Its pace is tested on a fake clock and
# under Wine.)
status = next((s for s in organiser if s.begun and "投票进行中" in s.text), None)
line = next((s for s in organiser if s.begun and "已投票 0人,共1人" in s.text), None)
once("organiser", organiser, "已投票 0人,共1人", "the line of who has voted")
if status and line and line.begun < status.begun:
    fail("organiser: the line of who has voted was heard before the status line")

# Nothing read out that the ear does not need.
for desktop, speech in (("voter", voter), ("organiser", organiser)):
    for line in read(f"speech-{desktop}.txt").splitlines():
        if re.search("(冒号|colon|括号|paren)", line):
            fail(f"{desktop} heard a mark read out: «{line}»")
# Heard: begun (a text Orca queued and cancelled before its sound is not).
address = [s for s in voter if s.begun and "服务器IP地址" in s.text]
if len(address) != 1 or address[0].text.count("服务器IP地址") != 1:
    fail(f"the address field's name was heard {sum(s.text.count('服务器IP地址') for s in address)} times")

sys.exit(1 if failed else 0)
