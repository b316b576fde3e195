#!/usr/bin/python3
# A round done only through AT-SPI, as a screen reader's user does it: every
# control is found by its accessible name (a field by the name of its label),
# pressed through its action and read through what it tells. What Orca speaks
# of it is tests/e2e/orca_round.sh's; this checks what every screen reader
# gets: the names, the events and what they carry. Run by
# tests/e2e/atspi_round.sh with TesselServer and TesselClient already on
# screen and assistive technology enabled on the session's bus.
#
# Every event heard from the two programs goes to the events file, in order;
# the round fails when an expected one does not come in time.
#
# Arguments: <events file> <item 1> <item 2> <the organiser's OK button> <the voter's OK button>
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

EVENTS_FILE, FIRST, SECOND, SERVER_OK, CLIENT_OK = sys.argv[1:6]
SERVER_APP, CLIENT_APP = "TesselServer", "TesselClient"
WAIT = 20  # seconds for anything to happen on a loaded machine

heard = []  # (app, kind, role, text), in order
log = open(EVENTS_FILE, "w", buffering=1)
start = time.monotonic()


def fail(why):
    log.write(f"FAIL: {why}\n")
    print(f"FAIL: {why}", file=sys.stderr)
    sys.exit(1)


def note(line):
    log.write(f"{time.monotonic() - start:8.3f} {line}\n")


def on_event(event):
    try:
        app = event.host_application.name
    except Exception:
        return
    if app not in (SERVER_APP, CLIENT_APP):
        return
    kind = event.type
    role = event.source.getRoleName()
    if kind.startswith("object:text-changed"):
        text = str(event.any_data)  # the text itself travels with the event
    elif kind.startswith("object:property-change:accessible-name"):
        # The new name travels with the event; asking the program for it later
        # would pass where a screen reader hears nothing.
        text = event.any_data if isinstance(event.any_data, str) else None
    elif kind.startswith("object:children-changed") or kind.startswith("object:row-"):
        child = event.any_data
        text = child.name if isinstance(child, pyatspi.Accessible) and child is not None else ""
    elif kind.startswith("window:"):
        text = str(event.any_data)
    else:
        text = event.source.name
    heard.append((app, kind, role, text))
    note(f"{app} {kind} {role} {text!r}")


for kind in ("object:property-change:accessible-name", "object:text-changed:insert",
             "object:children-changed", "object:row-inserted", "object:row-deleted",
             "object:model-changed", "window:create", "window:activate"):
    pyatspi.Registry.registerEventListener(on_event, kind)

context = GLib.MainContext.default()


def pump():
    while context.pending():
        context.iteration(False)


def wait_for(what, test, seconds=WAIT):
    deadline = time.monotonic() + seconds
    while True:
        pump()
        result = test()
        if result:
            return result
        if time.monotonic() > deadline:
            fail(f"{what}: not within {seconds} s")
        time.sleep(0.02)


def application(name):
    def find():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        return None
    return wait_for(f"the program {name} on the accessibility bus", find)


def top_window(app, name):
    def find():
        for window in app:
            if window is not None and window.name == name and \
                    window.getState().contains(pyatspi.STATE_SHOWING):
                return window
        return None
    return wait_for(f"the window «{name}» of {app.name}", find)


def control(root, name, role):
    def find():
        return pyatspi.findDescendant(
            root, lambda a: a is not None and a.name == name and a.getRoleName() == role)
    return wait_for(f"a {role} named «{name}» in «{root.name}»", find)


def field_labelled(root, label_text):
    """The control whose label reads `label_text` (its labelled-by relation)."""
    def find():
        for acc in pyatspi.findAllDescendants(root, lambda a: a is not None):
            for relation in acc.getRelationSet():
                if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
                    continue
                for i in range(relation.getNTargets()):
                    if relation.getTarget(i).name == label_text:
                        return acc
        return None
    return wait_for(f"a field labelled «{label_text}» in «{root.name}»", find)


def press(acc):
    if not acc.getState().contains(pyatspi.STATE_ENABLED):
        fail(f"«{acc.name}» cannot be pressed: it is disabled")
    acc.queryAction().doAction(0)


def hear(what, test, seconds=WAIT):
    """Waits for an event heard from now on that passes `test`."""
    mark = len(heard)
    def found():
        for event in heard[mark:]:
            if test(*event):
                return event
        return None
    event = wait_for(f"heard {what}", found, seconds)
    note(f"-- heard {what}")
    return event


def since(mark, test):
    return [event for event in heard[mark:] if test(*event)]


def box_text(box):
    labels = pyatspi.findAllDescendants(
        box, lambda a: a is not None and a.getRoleName() == "label" and a.name)
    return "\n".join(label.name for label in labels)


def answer_box(app, caption, expected):
    box = top_window(app, caption)
    text = wait_for(f"the text of «{caption}»", lambda: box_text(box))
    if expected not in text:
        fail(f"«{caption}» says «{text}», expected «{expected}»")
    note(f"-- read «{caption}»: {text!r}")
    press(control(box, SERVER_OK if app.name == SERVER_APP else CLIENT_OK, "push button"))
    return text


server_app = application(SERVER_APP)
client_app = application(CLIENT_APP)
server = top_window(server_app, "小型网络Tessel服务端软件")
client = top_window(client_app, "小型网络Tessel客户端")

# The organiser adds two items through the dialog's named field.
press(control(server, "添加一个投票", "push button"))
add = top_window(server_app, "增加投票项目")
name_field = field_labelled(add, "输入新投票的项目名称")
if name_field.name != "输入新投票的项目名称":
    fail(f"the name field is called «{name_field.name}»")
add_button = control(add, "增加此项目", "push button")
for item in (FIRST, SECOND):
    name_field.queryEditableText().setTextContents(item)
    press(add_button)
    wait_for(f"{item} in the organiser's list", lambda: pyatspi.findDescendant(
        server, lambda a: a is not None and a.getRoleName() == "table cell" and a.name == item))
    wait_for("the add dialog to answer again",
             lambda: name_field.queryText().characterCount == 0)

# Escape closes the dialog, as the keyboard does it: pressed on the keyboard
# once the dialog has the focus. (Chained to the search, xdotool sends the key
# to the window itself, and fails when the press has closed the window
# before the release goes.)
dialog = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^增加投票项目$"],
                        check=True, timeout=10, capture_output=True, text=True).stdout.split()[0]
subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=True, timeout=10)
subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
wait_for("the add dialog to close", lambda: not any(
    w is not None and w.name == "增加投票项目" and w.getState().contains(pyatspi.STATE_SHOWING)
    for w in server_app))

# The disabled port field cannot be reached: neither focused nor edited.
port = field_labelled(client, "端口号")
states = port.getState()
if states.contains(pyatspi.STATE_FOCUSABLE) or states.contains(pyatspi.STATE_EDITABLE):
    fail("the disabled port field is still focusable or editable: " +
         " ".join(pyatspi.stateToString(state) for state in states.getStates()))
try:
    port.queryEditableText().setTextContents("1")
except NotImplementedError:
    pass  # no editing offered at all
pump()
if port.queryText().getText(0, -1) != "8888":
    fail(f"the disabled port field was edited: «{port.queryText().getText(0, -1)}»")

# The voter finds the address field by its label and types the address. The
# control around the fields has no name of its own: it would be read twice.
address = field_labelled(client, "服务器IP地址")
if address.name != "服务器IP地址" or address.parent.name:
    fail(f"the address field is called «{address.name}» in a control called «{address.parent.name}»")
fields = [a for a in address.parent if a is not None and a.getRoleName() == "text"]
if len(fields) != 4:
    fail(f"the address control has {len(fields)} fields")
for field, part in zip(fields, "127.0.0.1".split(".")):
    field.queryEditableText().setTextContents(part)
mark = len(heard)
press(control(client, "连接", "push button"))
answer_box(client_app, "提示", "连接成功!")

# The list arrives: its rows are announced.
table = control(client, "已连接,等待投票项目", "table")  # its name for the ear
wait_for("the items in the voter's list", lambda: {c.name for c in pyatspi.findAllDescendants(
    table, lambda a: a is not None and a.getRoleName() == "table cell")} >= {FIRST, SECOND})
if not since(mark, lambda app, kind, role, text: app == CLIENT_APP and role == "table" and
             (kind.startswith("object:row-inserted") or kind.startswith("object:children-changed"))):
    fail("the voter's list got its rows without a word")

# The round: each countdown step (its digit) and the open round are the
# list's new name.
press(control(server, "开始投票", "push button"))
for n in (5, 4, 3, 2, 1):
    hear(f"the countdown «{n}»", lambda app, kind, role, text, n=n: app == CLIENT_APP and
         role == "table" and kind.startswith("object:property-change:accessible-name") and
         text == str(n))
hear("the open heading", lambda app, kind, role, text: app == CLIENT_APP and role == "table" and
     text == "投票已经开始")

# The voter selects the first item's row by its name and votes.
table = control(client, "投票已经开始", "table")
cells = pyatspi.findAllDescendants(table, lambda a: a is not None and a.getRoleName() == "table cell")
choice = [i for i, cell in enumerate(cells) if cell.name == FIRST]
if not choice:
    fail(f"no row «{FIRST}» in the voter's list")
table.queryTable().addRowSelection(choice[0])
wait_for(f"the row «{FIRST}» selected",
         lambda: cells[choice[0]].getState().contains(pyatspi.STATE_SELECTED))
mark = len(heard)
press(control(client, "投票", "push button"))

# The results: the heading and the result rows arrive, the organiser reads the
# box. (How they are read out together is the Orca test's.)
results = [f"{FIRST} (票数:1)", f"{SECOND} (票数:0)"]
table = control(client, f"结果 {FIRST} 票数 1 {SECOND} 票数 0", "table")
wait_for("the result rows in the voter's list", lambda: {c.name for c in pyatspi.findAllDescendants(
    table, lambda a: a is not None and a.getRoleName() == "table cell")} >= set(results))
if not since(mark, lambda app, kind, role, text: app == CLIENT_APP and role == "table" and
             (kind.startswith("object:row-inserted") or kind.startswith("object:children-changed"))):
    fail("the result rows came without a word")
# The box's text named for the ear: the marks left out, the lines kept.
answer_box(server_app, "结果如下", f"{SECOND} 票数 0\n{FIRST} 票数 1")
note("PASS")
