#!/usr/bin/python3
"""Times the organiser's window from outside, as a person notices it: a key
that opens the add dialog "增加投票项目", timed to that dialog's MapNotify
on the X server (and Escape, timed to its UnmapNotify). Keys go in through
XTEST, as xdotool sends them. Prints "name value" lines for the load
generator, which runs it.

  window_probe.py add --window W --name NAME --deadline S
      Enter on the main window W opens the dialog; NAME (lower-case letters
      and digits) is typed and Enter adds it. Then at once Escape, and once
      the dialog is gone Enter on W again: from the adding Enter to the map
      of that dialog the window did not answer (add_answer_ms). Escape
      closes it again.
  window_probe.py silence --window W --deadline S --max-seconds T
      Until SIGTERM (or T seconds): Enter on W opens the dialog, Escape
      closes it, each press timed to its answer. Prints the longest answer
      (silence_max_ms), the number of presses and the time spent in answers
      longer than 200 ms (silence_unanswered_ms).

Every wait is for an X event, with a deadline of S seconds; on a missed
deadline it prints "error ..." and exits with status 1.
"""
import argparse
import select
import signal
import sys
import time

from Xlib import X, XK, display, error
from Xlib.ext import xtest

ADD_TITLE = "增加投票项目"


class Probe:
    def __init__(self, window_id, deadline):
        self.d = display.Display()
        self.deadline = deadline
        self.root = self.d.screen().root
        # Top-level windows are the root's children (no window manager).
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.main = self.d.create_resource_object("window", window_id)
        self.net_wm_name = self.d.intern_atom("_NET_WM_NAME")
        self.utf8 = self.d.intern_atom("UTF8_STRING")
        self.d.sync()

    def fail(self, what):
        print(f"error {what}", flush=True)
        sys.exit(1)

    def title(self, window):
        try:
            prop = window.get_full_property(self.net_wm_name, self.utf8)
        except error.XError:
            return ""  # gone already
        if prop is None:
            return ""
        value = prop.value
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)

    def next_event(self, until):
        while True:
            if self.d.pending_events():
                return self.d.next_event()
            left = until - time.monotonic()
            if left <= 0:
                return None
            select.select([self.d], [], [], left)

    def wait_map(self, since, what):
        """Waits for the add dialog's MapNotify; returns (window, seconds since `since`)."""
        until = since + self.deadline
        while (event := self.next_event(until)) is not None:
            if event.type == X.MapNotify and self.title(event.window) == ADD_TITLE:
                return event.window, time.monotonic() - since
        self.fail(f"{what}: the dialog {ADD_TITLE} did not appear within {self.deadline} s")

    def wait_gone(self, window, since, what):
        until = since + self.deadline
        while (event := self.next_event(until)) is not None:
            if event.type in (X.UnmapNotify, X.DestroyNotify) and event.window.id == window.id:
                return time.monotonic() - since
        self.fail(f"{what}: the dialog {ADD_TITLE} did not close within {self.deadline} s")

    def focus(self, window):
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()

    def press(self, key):
        """Presses and releases `key` (a keysym name); returns the time of the press."""
        code = self.d.keysym_to_keycode(XK.string_to_keysym(key))
        if code == 0:
            self.fail(f"no key for {key}")
        at = time.monotonic()
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()
        return at

    def open_dialog(self, what):
        self.focus(self.main)
        dialog, answer = self.wait_map(self.press("Return"), what)
        self.focus(dialog)
        return dialog, answer

    def close_dialog(self, dialog, what):
        return self.wait_gone(dialog, self.press("Escape"), what)


def measure_add(probe, name):
    if not name or not all(c.isascii() and (c.islower() or c.isdigit()) for c in name):
        probe.fail("--name takes lower-case letters and digits")
    dialog, _ = probe.open_dialog("open")
    for c in name:
        probe.press(c)
    added = probe.press("Return")
    # The Escape waits behind the add. The dialog's close is not yet the
    # window answering (a handler may run it from inside the add); the next
    # dialog opened from the main window is.
    probe.close_dialog(dialog, "close after the add")
    closed = time.monotonic() - added
    probe.focus(probe.main)
    probe.press("Return")
    dialog, answer = probe.wait_map(added, "reopen after the add")
    probe.focus(dialog)
    probe.close_dialog(dialog, "close")
    print(f"add_close_ms {1000 * closed:.3f}", flush=True)
    print(f"add_answer_ms {1000 * answer:.3f}", flush=True)


def measure_silence(probe, max_seconds):
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    end = time.monotonic() + max_seconds
    answers = []
    # A press already made is always answered and its dialog closed.
    while not stop and time.monotonic() < end:
        dialog, opened = probe.open_dialog("open")
        answers.append(opened)
        answers.append(probe.close_dialog(dialog, "close"))
    if not answers:
        probe.fail("no press made")
    print(f"silence_max_ms {1000 * max(answers):.3f}", flush=True)
    print(f"silence_presses {len(answers)}", flush=True)
    print(f"silence_unanswered_ms {1000 * sum(a for a in answers if a > 0.2):.3f}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["add", "silence"])
    parser.add_argument("--window", type=lambda s: int(s, 0), required=True)
    parser.add_argument("--deadline", type=float, default=60)
    parser.add_argument("--name", default="a")
    parser.add_argument("--max-seconds", type=float, default=600)
    args = parser.parse_args()
    probe = Probe(args.window, args.deadline)
    if args.mode == "add":
        measure_add(probe, args.name)
    else:
        measure_silence(probe, args.max_seconds)


if __name__ == "__main__":
    main()
