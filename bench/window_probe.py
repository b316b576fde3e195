#!/usr/bin/python3
"""Times the organiser's window from outside, as a person notices it: a key
that opens the add dialog "增加投票项目", timed to that dialog's MapNotify
on the X server (and Escape, timed to its UnmapNotify). Keys go in through
XTEST, as xdotool sends them. Prints "name value" lines for the load
generator, which runs it.

  window_probe.py add --window W --name NAME --deadline S
      Enter on the main window W opens the dialog; NAME (lower-case letters
      and digits) is typed and Enter adds it. Then at once Escape, and then
      Enter on W and Escape again and again until every answer has been
      quick (under 250 ms) for 1.5 s: from the adding Enter to the end of
      the last slow answer the window did not answer (add_answer_ms); the
      Escape's own answer is add_close_ms.
  window_probe.py silence --window W --deadline S --max-seconds T
      Until SIGTERM (or T seconds): Enter on W opens the dialog, Escape
      closes it, each press timed to its answer. Prints the longest answer
      (silence_max_ms), the median, the number of presses and the time spent
      in answers longer than 250 ms (silence_unanswered_ms).

Every wait is for an X event, with a deadline of S seconds; on a missed
deadline it prints "error ..." and exits with status 1.
"""
import argparse
import select
import signal
import socket
import sys
import time

from Xlib import X, XK, display, error
from Xlib.ext import xtest
from Xlib.support import unix_connect

ADD_TITLE = "增加投票项目"


def abstract_socket(dname, protocol, host, dno):
    """The display's abstract socket, the one of this network namespace.

    python-xlib would take /tmp/.X11-unix/X<n> first, and that file may be
    another namespace's display of the same number; Qt and xdotool (xcb)
    take the abstract socket too.
    """
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(f"\0/tmp/.X11-unix/X{dno}")
    except OSError as e:
        s.close()
        raise error.DisplayConnectionError(dname, str(e))
    return s


unix_connect.get_socket = abstract_socket


class Probe:
    def __init__(self, window_id, deadline):
        self.d = display.Display()
        self.deadline = deadline
        self.root = self.d.screen().root
        # Top-level windows are the root's children (no window manager).
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.main = self.d.create_resource_object("window", window_id)
        try:
            self.main.get_geometry()
        except error.XError:
            self.fail(f"no window {window_id:#x} on this display")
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
        """Waits for the add dialog's MapNotify; returns (window, moment)."""
        until = since + self.deadline
        while (event := self.next_event(until)) is not None:
            if event.type == X.MapNotify and self.title(event.window) == ADD_TITLE:
                return event.window, time.monotonic()
        self.fail(f"{what}: the dialog {ADD_TITLE} did not appear within {self.deadline} s")

    def wait_gone(self, window, since, what):
        until = since + self.deadline
        while (event := self.next_event(until)) is not None:
            if event.type in (X.UnmapNotify, X.DestroyNotify) and event.window.id == window.id:
                return time.monotonic()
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
        """Enter on the main window; returns the dialog and (press, answer) moments."""
        # Closing the dialog leaves the focus on the root window.
        self.focus(self.main)
        pressed = self.press("Return")
        dialog, answered = self.wait_map(pressed, what)
        self.focus(dialog)
        return dialog, (pressed, answered)

    def close_dialog(self, dialog, what):
        pressed = self.press("Escape")
        return pressed, self.wait_gone(dialog, pressed, what)

    def cycle(self, presses):
        """One Enter on the main window and one Escape, each with its moments."""
        dialog, opened = self.open_dialog("open")
        presses.append(opened)
        presses.append(self.close_dialog(dialog, "close"))


# An answer slower than this is the window not answering; a normal one
# (a dialog opened or closed) takes tens of milliseconds even under load.
SLOW = 0.25
# After an add, the window has answered again once its answers have been
# quick for this long.
QUIET = 1.5


def measure_add(probe, name):
    if not name or not all(c.isascii() and (c.islower() or c.isdigit()) for c in name):
        probe.fail("--name takes lower-case letters and digits")
    dialog, _ = probe.open_dialog("open")
    for c in name:
        probe.press(c)
    added = probe.press("Return")
    # Escape at once; then the main window is asked for its dialog again and
    # again. Before, the wait cursor ran queued input from inside the add, so
    # the window answered a key or two and then fell silent for the
    # broadcast: the add's answer is the end of the last slow answer.
    presses = [probe.close_dialog(dialog, "close after the add")]
    closed = presses[0][1]
    while True:
        slow = [answered for pressed, answered in presses if answered - pressed > SLOW]
        again = max(slow, default=closed)
        if time.monotonic() - again >= QUIET:
            break
        if time.monotonic() - added > probe.deadline:
            probe.fail(f"the window did not answer quickly for {QUIET} s within {probe.deadline} s")
        probe.cycle(presses)
    print(f"add_close_ms {1000 * (closed - added):.3f}", flush=True)
    print(f"add_answer_ms {1000 * (again - added):.3f}", flush=True)


def measure_silence(probe, max_seconds):
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    end = time.monotonic() + max_seconds
    presses = []
    # A press already made is always answered and its dialog closed.
    while not stop and time.monotonic() < end:
        probe.cycle(presses)
    if not presses:
        probe.fail("no press made")
    answers = sorted(answered - pressed for pressed, answered in presses)
    print(f"silence_max_ms {1000 * answers[-1]:.3f}", flush=True)
    print(f"silence_median_ms {1000 * answers[len(answers) // 2]:.3f}", flush=True)
    print(f"silence_presses {len(answers)}", flush=True)
    print(f"silence_unanswered_ms {1000 * sum(a for a in answers if a > SLOW):.3f}", flush=True)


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
