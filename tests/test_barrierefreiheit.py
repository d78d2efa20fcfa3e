#!/usr/bin/env python3
"""The window as a screen reader meets it.

Starts a display of its own (Xvfb), a D-Bus session bus and the accessibility bus
(AT-SPI, the bus screen readers use on Linux), runs the program there with Qt's
accessibility bridge on, and reads the program's accessibility tree with a real
AT-SPI client (pyatspi), as Orca would. Then does the program's whole work through
accessible actions alone, no mouse and no keys: texts set through the editable-text
interface, buttons pressed through their action, the file dialogs' name field
filled in the same way.

usage: test_barrierefreiheit.py PROGRAM
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

CAPTION = "Tabrino (Array of Record)"
HEADER = ["Kundennummer", "Vorname", "Nachname", "Straße", "Ort"]
BUTTONS = ["Anzeigen", "Sortieren", "Ende", "Speichern", "Laden", "neuer Kunde"]
FIELDS = ["Vorname:", "Nachname:", "Straße, Hnr:", "PLZ, Ort:"]

failures = []


def check(condition, what):
    print(("PASS   " if condition else "FAIL!  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wait_for(condition, seconds=10.0):
    """Polls `condition` until it returns something true; None after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            result = condition()
        except Exception:  # the tree changes under the reader while the program works
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            return None
        pump(0.05)


def pump(seconds):
    """Lets the client's main loop deliver what the program announced (events)."""
    from gi.repository import GLib

    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


# --- the customer file, written here as the program writes it -------------------

def record(number, first, last, street, place):
    def field(text, capacity):
        data = text.encode("cp1252")[:capacity]
        return bytes([len(data)]) + data + bytes(capacity - len(data))

    body = field(first, 10) + field(last, 30) + field(street, 25) + field(place, 5) + bytes(2)
    return body + struct.pack("<i", number)


def customers_in(path):
    """(number, first name, last name, street, place) of every record in the file."""
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) % 80 == 0, "not whole records"
    out = []
    for i in range(0, len(data), 80):
        r = data[i:i + 80]

        def text(offset):
            return r[offset + 1:offset + 1 + r[offset]].decode("cp1252")

        out.append((struct.unpack("<i", r[76:80])[0], text(0), text(11), text(42), text(68)))
    return out


# --- the environment: display, session bus, accessibility bus ---------------------

def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def start_session_bus():
    started = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True)
    out = started.stdout.split()
    if started.returncode != 0 or len(out) < 2:
        raise RuntimeError("no D-Bus session bus (Debian: dbus): " + started.stderr.strip())
    return out[0], int(out[1])


def bus_launcher():
    for folder in ("/usr/libexec", "/usr/lib/at-spi2-core", "/usr/lib/at-spi2"):
        path = os.path.join(folder, "at-spi-bus-launcher")
        if os.access(path, os.X_OK):
            return path
    found = shutil.which("at-spi-bus-launcher")
    if not found:
        raise RuntimeError("at-spi-bus-launcher not found (Debian: at-spi2-core)")
    return found


# --- reading the tree -------------------------------------------------------------

def descendants(acc, without=("table",)):
    """Everything below `acc`, not looking into the roles in `without` (the table's
    cells are read through the table)."""
    out = []
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None:
            continue
        out.append(child)
        if child.getRoleName() not in without:
            out.extend(descendants(child, without))
    return out


def find(root, role, name=None):
    for acc in descendants(root):
        if acc.getRoleName() == role and (name is None or acc.name == name):
            return acc
    return None


def find_all(root, role):
    return [acc for acc in descendants(root) if acc.getRoleName() == role]


def states(acc):
    import pyatspi

    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def press(acc):
    """Presses a button through its accessible action, as a screen reader's user does."""
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            return action.doAction(i)
    return action.doAction(0)


def press_tab(backwards=False):
    """Tab, or Shift+Tab, pressed on the keyboard (synthesised by the accessibility
    registry, as an on-screen keyboard does)."""
    from gi.repository import Atspi

    shift = 1  # ShiftMask
    if backwards:
        Atspi.generate_keyboard_event(shift, None, Atspi.KeySynthType.LOCKMODIFIERS)
    Atspi.generate_keyboard_event(0xff09, None, Atspi.KeySynthType.SYM)  # XK_Tab
    if backwards:
        Atspi.generate_keyboard_event(shift, None, Atspi.KeySynthType.UNLOCKMODIFIERS)


def set_text(acc, text):
    return acc.queryEditableText().setTextContents(text)


def labelled_by(acc):
    import pyatspi

    names = []
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def table_cells(table):
    t = table.queryTable()
    return [[t.getAccessibleAt(r, c).name for c in range(t.nColumns)] for r in range(t.nRows)]


def open_box(app, roles=("dialog", "alert", "file chooser")):
    """The modal box or dialog the program has open: a top-level child of the application."""
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.getRoleName() in roles and "showing" in states(child):
            return child
    return None


def answer_file_dialog(app, button, path, accept_text):
    """Presses `button`, types `path` into the file dialog's name field and accepts it."""
    press(button)
    dialog = wait_for(lambda: open_box(app, ("dialog", "file chooser")))
    if not check(dialog is not None, "the file dialog opens for \"%s\"" % button.name):
        return False
    name_field = wait_for(lambda: next((f for f in find_all(dialog, "text") if "editable" in states(f)
                                        and "showing" in states(f) and f.name.startswith("Dateiname")), None))
    if not check(name_field is not None, "the file dialog's name field is named \"Dateiname:\""):
        return False
    set_text(name_field, path)
    check(wait_for(lambda: text_of(name_field) == path) is not None, "the name field takes the file name")
    accept = wait_for(lambda: next((b for b in find_all(dialog, "push button")
                                    if b.name.replace("&", "") == accept_text and "showing" in states(b)), None))
    if not check(accept is not None, "the file dialog's button \"%s\"" % accept_text):
        return False
    press(accept)
    return check(wait_for(lambda: open_box(app, ("dialog", "file chooser")) is None) is not None,
                 "the file dialog closes on \"%s\"" % accept_text)


def read_box(app):
    """Role, message texts and button names of the open message box."""
    box = wait_for(lambda: open_box(app, ("dialog", "alert")))
    if box is None:
        return None, None, [], []
    texts = [acc.name for acc in find_all(box, "label") if acc.name]
    buttons = [acc for acc in find_all(box, "push button") if "showing" in states(acc)]
    return box, box.getRoleName(), texts, buttons


def window_id(display, window_name):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display)).stdout
    for line in tree.splitlines():
        if '"%s"' % window_name in line:
            return line.split()[0]
    return None


def window_property(display, window_name, prop):
    wid = window_id(display, window_name)
    if not wid:
        return ""
    return subprocess.run(["xprop", "-id", wid, prop], capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display)).stdout.strip()


def give_focus(display, window_name):
    """What a window manager does with a new window: gives it the keyboard focus.
    This display has no window manager, so the test does it (XSetInputFocus)."""
    import ctypes
    import ctypes.util

    wid = window_id(display, window_name)
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection or not wid:
        return False
    x11.XSetInputFocus(connection, int(wid, 16), 2, 0)  # RevertToParent, CurrentTime
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)
    return True


# --- the test ---------------------------------------------------------------------

def run(program, work, display):
    import pyatspi
    from gi.repository import Atspi

    announced = []

    def on_event(event):
        try:
            announced.append((event.type, event.source.getRoleName() if event.source else "", event.source.name
                              if event.source else ""))
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(on_event, "window:create", "window:activate",
                                           "object:state-changed:showing", "object:announcement")

    # What a screen reader reads when the focus moves: the object of the last focus event.
    focus_events = []

    def on_focus(event):
        try:
            if event.detail1 == 1:
                focus_events.append((event.source.getRoleName(), event.source.name))
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

    # A file from elsewhere: numbers out of order, umlauts, a negative number.
    foreign = os.path.join(work, "fremd.kdn")
    with open(foreign, "wb") as f:
        f.write(record(7, "Jürgen", "Weiß", "Schloßallee 3", "12345"))
        f.write(record(-1, "Ömer", "Öztürk", "Bäckerstraße 9", "99999"))
    saved = os.path.join(work, "gespeichert.kdn")

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb",
               DISPLAY=display)
    env.pop("QT_SCALE_FACTOR", None)
    log = open(os.path.join(work, "programm.log"), "w")
    proc = subprocess.Popen([program], cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT)
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for(lambda: next((desktop.getChildAtIndex(i) for i in range(desktop.childCount)
                                     if desktop.getChildAtIndex(i) is not None
                                     and desktop.getChildAtIndex(i).name == "kunden"), None), 30)
        if not check(app is not None, "the program is on the accessibility bus as \"kunden\""):
            return
        # Read what the program says now, not what the client kept of it.
        app.set_cache_mask(Atspi.Cache.NONE)

        # The main window: a frame named by its caption.
        frame = wait_for(lambda: next((app.getChildAtIndex(i) for i in range(app.childCount)
                                       if app.getChildAtIndex(i).name == CAPTION), None))
        check(frame is not None and frame.getRoleName() == "frame",
              "main window: role frame, named \"%s\" (role %s)" % (CAPTION, frame.getRoleName() if frame else None))
        if frame is None:
            return

        # Taskbars and window lists: icon name and window class.
        check('"kunden"' in window_property(display, CAPTION, "_NET_WM_ICON_NAME"),
              "icon name (_NET_WM_ICON_NAME) is the application title \"kunden\"")
        check(window_property(display, CAPTION, "WM_CLASS").endswith('"kunden"'),
              "window class (WM_CLASS) is \"kunden\": %s" % window_property(display, CAPTION, "WM_CLASS"))

        check(give_focus(display, CAPTION), "the window gets the keyboard focus")

        # Seven push buttons named by their texts.
        buttons = [b.name for b in find_all(frame, "push button")]
        check(sorted(buttons) == sorted(BUTTONS + ["Speichern"]), "seven push buttons by their texts: %s" % buttons)
        # The two named "Speichern" told apart by their descriptions.
        descriptions = [b.description for b in find_all(frame, "push button") if b.name == "Speichern"]
        check(len(descriptions) == 2 and all(descriptions) and descriptions[0] != descriptions[1],
              "the two \"Speichern\" have descriptions of their own: %s" % descriptions)
        # The window's own commands, outside the panel.
        button = {b.name: b for b in descendants(frame, ("table", "panel", "frame")) if b.getRoleName() == "push button"}
        check(sorted(button) == sorted(BUTTONS), "six commands outside the panel: %s" % sorted(button))

        # The table.
        table = find(frame, "table", "Kundentabelle")
        if not check(table is not None, "a table named \"Kundentabelle\""):
            return
        t = table.queryTable()
        check(t.nColumns == 5, "the table has 5 columns")
        check([t.getColumnHeader(c).name for c in range(t.nColumns)] == HEADER,
              "column headers: %s" % [t.getColumnHeader(c).name for c in range(t.nColumns)])
        check(t.nRows == 1 and table_cells(table) == [[""] * 5], "at start one empty row: %s" % table_cells(table))
        check(wait_for(lambda: "focused" in states(t.getAccessibleAt(0, 0))) is not None,
              "the current cell is reported focused while the table has the focus")

        # The panel: hidden, then shown by "neuer Kunde".
        panel = next((acc for acc in descendants(frame) if acc.name == "Neuen Kunden anlegen"), None)
        if not check(panel is not None, "the new-customer panel is named \"Neuen Kunden anlegen\""):
            return
        check(panel.getRoleName() == "panel", "the panel's role is panel (%s)" % panel.getRoleName())
        check("showing" not in states(panel), "the panel is not showing while hidden")
        neuer_kunde = button["neuer Kunde"]
        # The focus on a button: the cell is no longer the focused object.
        neuer_kunde.queryComponent().grabFocus()
        check(wait_for(lambda: "focused" in states(neuer_kunde)) is not None, "the focus moves to \"neuer Kunde\"")
        check(wait_for(lambda: all("focused" not in states(t.getAccessibleAt(0, c)) for c in range(5))) is not None,
              "no cell is reported focused while a button has the focus")

        # The focus back to the table by Tab (from "neuer Kunde", the last before it)
        # and by Shift+Tab (from "Anzeigen", the first after it): the last focus event
        # names the current cell, not the table.
        for start, keys in ((neuer_kunde, "Tab"), (button["Anzeigen"], "Umschalt+Tab")):
            start.queryComponent().grabFocus()
            wait_for(lambda: "focused" in states(start))
            pump(0.3)
            focus_events.clear()
            press_tab(backwards=keys != "Tab")
            wait_for(lambda: "focused" in states(t.getAccessibleAt(0, 0)), 5)
            pump(0.5)
            check(focus_events[-1:] == [("table cell", "")],
                  "%s into the table: the last focus event is the current cell: %s" % (keys, focus_events))

        # "Anzeigen" on the empty list: the header row alone, its texts still there.
        press(button["Anzeigen"])
        check(wait_for(lambda: table.queryTable().nRows == 0) is not None, "\"Anzeigen\" of the empty list: no rows")
        # Without a row the table interface has no cell to ask for its header, but the
        # header cells are the table's children.
        headers = [a.name for a in (table.getChildAtIndex(i) for i in range(table.childCount))
                   if a is not None and a.getRoleName() == "table column header"]
        check(headers == HEADER, "the header row stays, readable: %s" % headers)

        press(neuer_kunde)
        check(wait_for(lambda: "showing" in states(panel)) is not None, "the panel shows after \"neuer Kunde\"")

        fields = [f for f in find_all(panel, "text")]
        check([f.name for f in fields] == FIELDS, "the four fields named by their labels: %s" % [f.name for f in fields])
        for f, label in zip(fields, FIELDS):
            check(f.name == label or label in labelled_by(f), "field \"%s\" labelled by its label" % label)
            check(text_of(f) == "Edit1", "field \"%s\" reads its text: %r" % (label, text_of(f)))

        # A customer entered through the editable text alone.
        new = ["Änne", "Müller", "Hauptstraße 5", "10115 Berlin"]
        for f, text in zip(fields, new):
            set_text(f, text)
        check(wait_for(lambda: [text_of(f) for f in fields] == new) is not None,
              "the fields take texts set through the editable-text interface")
        panel_save = next(b for b in find_all(panel, "push button") if b.name == "Speichern")
        press(panel_save)
        check(wait_for(lambda: "showing" not in states(panel)) is not None, "the panel's \"Speichern\" hides it")
        check(wait_for(lambda: table_cells(table) == [["0", "Änne", "Müller", "Hauptstraße 5", "10115"]]) is not None,
              "the table shows the new customer: %s" % table_cells(table))

        # Loading the foreign file through the open dialog.
        answer_file_dialog(app, button["Laden"], foreign, "Öffnen")
        expected = [["7", "Jürgen", "Weiß", "Schloßallee 3", "12345"], ["-1", "Ömer", "Öztürk", "Bäckerstraße 9", "99999"]]
        check(wait_for(lambda: table_cells(table) == expected) is not None,
              "after \"Laden\" the table reads every cell as shown, umlauts and -1 too: %s" % table_cells(table))
        check(table.queryTable().nRows == 2, "row count 2 after loading")

        # A second customer, then "Sortieren".
        press(neuer_kunde)
        wait_for(lambda: "showing" in states(panel))
        for f, text in zip(fields, ["Bo", "Berg", "Weg 1", "20095"]):
            set_text(f, text)
        wait_for(lambda: text_of(fields[0]) == "Bo")
        press(panel_save)
        wait_for(lambda: table.queryTable().nRows == 3)
        press(button["Sortieren"])
        check(wait_for(lambda: [row[0] for row in table_cells(table)] == ["-1", "2", "7"]) is not None,
              "\"Sortieren\" orders the rows by number: %s" % [row[0] for row in table_cells(table)])

        # Saving through the save dialog.
        answer_file_dialog(app, button["Speichern"], saved, "Speichern")
        on_disk = wait_for(lambda: os.path.exists(saved) and customers_in(saved))
        check(on_disk == [(-1, "Ömer", "Öztürk", "Bäckerstraße 9", "99999"), (2, "Bo", "Berg", "Weg 1", "20095"),
                          (7, "Jürgen", "Weiß", "Schloßallee 3", "12345")],
              "the saved file holds the sorted list: %s" % (on_disk,))

        # Loading what was saved gives the same table.
        shown = table_cells(table)
        press(neuer_kunde)
        answer_file_dialog(app, button["Laden"], saved, "Öffnen")
        check(wait_for(lambda: table_cells(table) == shown) is not None, "loading the saved file shows the same rows")

        # The error box: an alert or dialog, its message and button readable, announced.
        announced.clear()
        answer_file_dialog(app, button["Laden"], os.path.join(work, "fehlt.kdn"), "Öffnen")
        box, role, texts, box_buttons = read_box(app)
        check(role in ("alert", "dialog"), "the error box is an alert or dialog (role %s)" % role)
        check("Datei nicht gefunden." in texts, "the error box's message is readable: %s" % texts)
        check([b.name for b in box_buttons] == ["OK"], "the error box's button \"OK\": %s" % [b.name for b in box_buttons])
        check(wait_for(lambda: any(e == "window:activate" and (r, n) == (role, box.name) for e, r, n in announced), 5)
              is not None,
              "the error box is announced when it opens: %s" % [a for a in announced if a[0] == "window:activate"])
        if box_buttons:
            press(box_buttons[0])
        check(wait_for(lambda: open_box(app, ("dialog", "alert")) is None) is not None, "\"OK\" closes the error box")
        check(table_cells(table) == shown, "the failed load left the table as it was")

        # The exit question: "Nein" goes on, "Ja" ends the program.
        for answer in ("Nein", "Ja"):
            announced.clear()
            press(button["Ende"])
            box, role, texts, box_buttons = read_box(app)
            check(box is not None and wait_for(lambda: any(e == "window:activate" and (r, n) == (role, box.name)
                                                           for e, r, n in announced), 5) is not None,
                  "the exit question is announced when it opens")
            check(role in ("alert", "dialog"), "the exit question is an alert or dialog (role %s)" % role)
            check("Wirklich beenden?" in texts, "the exit question's text is readable: %s" % texts)
            check(sorted(b.name for b in box_buttons) == ["Ja", "Nein"],
                  "the exit question's buttons \"Ja\" and \"Nein\": %s" % [b.name for b in box_buttons])
            chosen = next((b for b in box_buttons if b.name == answer), None)
            if chosen is None:
                return
            press(chosen)
            if answer == "Nein":
                check(wait_for(lambda: open_box(app, ("dialog", "alert")) is None) is not None and proc.poll() is None,
                      "\"Nein\" closes the question and the program goes on")
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            pass
        check(proc.poll() == 0, "\"Ja\" ends the program (exit status %s)" % proc.poll())
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        log.close()


def names_under_another_file_name(program, work, display):
    """Taskbars list the window by its icon name, the application title from the
    program file's name; the window class stays "kunden" whatever the file is
    called, so that the menu entry (StartupWMClass=kunden) still finds it."""
    copy = os.path.join(work, "KUNDEN.EXE")
    shutil.copy2(program, copy)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=display)
    proc = subprocess.Popen([copy], cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: window_id(display, CAPTION), 20)
        icon = wait_for(lambda: window_property(display, CAPTION, "_NET_WM_ICON_NAME"), 5) or ""
        check(icon.endswith('= "Kunden"'), "program file KUNDEN.EXE: icon name \"Kunden\" (%s)" % icon)
        wm_class = window_property(display, CAPTION, "WM_CLASS")
        check(wm_class.endswith(', "kunden"'), "program file KUNDEN.EXE: window class \"kunden\" (%s)" % wm_class)
    finally:
        proc.kill()
        proc.wait()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="kunden-atspi-")
    # Nothing of the developer's own: settings, runtime files and Qt's dialog
    # memory all go to the temporary folder.
    os.environ["HOME"] = work
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    os.environ["XDG_RUNTIME_DIR"] = os.path.join(work, "laufzeit")
    os.makedirs(os.environ["XDG_RUNTIME_DIR"], mode=0o700)
    os.environ.pop("QT_QPA_PLATFORM", None)
    os.environ["LANG"] = "C.UTF-8"
    helpers = []
    bus_pid = None
    try:
        xvfb, display = start_display()
        helpers.append(xvfb)
        os.environ["DISPLAY"] = display
        address, bus_pid = start_session_bus()
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        launcher = subprocess.Popen([bus_launcher(), "--launch-immediately"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        helpers.append(launcher)
        # The client asks the session bus for the accessibility bus: wait until it is there.
        ready = wait_for(lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            capture_output=True).returncode == 0, 15) if shutil.which("dbus-send") else time.sleep(1) or True
        if not check(bool(ready), "the accessibility bus is up"):
            return 1
        import gi

        gi.require_version("Atspi", "2.0")
        run(program, work, display)
        names_under_another_file_name(program, work, display)
    finally:
        for helper in reversed(helpers):
            helper.terminate()
            try:
                helper.wait(5)
            except subprocess.TimeoutExpired:
                helper.kill()
        if bus_pid:
            try:
                os.kill(bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if failures:
            log = os.path.join(work, "programm.log")
            if os.path.exists(log):
                print("--- the program's output ---\n" + open(log, errors="replace").read())
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
