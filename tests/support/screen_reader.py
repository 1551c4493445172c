"""What the screen-reader tests share: the program started on the test's accessibility bus, its
objects found and read over AT-SPI, the events a screen reader would hear, and keys pressed
through the X server. Every wait is bounded."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return condition


def pump():
    """Delivers the events that have come in over the bus."""
    context = GLib.MainContext.default()
    for _ in range(200):
        if not context.iteration(False):
            break


def wait_for(probe, seconds=15.0):
    """The first true value of probe() within the time, else None."""
    end = time.monotonic() + seconds
    while True:
        pump()
        try:
            value = probe()
        except Exception:  # an object may go or come while a window builds
            value = None
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(0.05)


def descendants(node, depth=0):
    if depth > 40:
        return
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(min(count, 500)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def states(node):
    try:
        return node.getState()
    except Exception:
        return None


def has_state(node, state):
    found = states(node)
    return found is not None and found.contains(state)


def find(root, role=None, name=None):
    for node in descendants(root):
        try:
            if (role is None or node.getRole() == role) and (name is None or node.name == name):
                return node
        except Exception:
            continue
    return None


def texts(node):
    """The names of a window's labels, to tell what an unexpected window says."""
    return [n.name for n in descendants(node) if n.getRole() == pyatspi.ROLE_LABEL and n.name]


class Program:
    """The program, started from its folder once the bus and its registry are up (a bridge that
    starts while the registry is still being activated never registers), and stopped at the end."""

    def __init__(self, app_dir):
        self.desktop = pyatspi.Registry.getDesktop(0)
        wait_for(lambda: self.desktop.childCount >= 0, 10)
        self.process = subprocess.Popen(["./Brindlecast"], cwd=app_dir)
        self.app = wait_for(self._application, 30)

    def _application(self):
        for i in range(self.desktop.childCount):
            app = self.desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def shown_windows(self):
        """The program's shown top-level windows."""
        shown = []
        for i in range(self.app.childCount):
            window = self.app.getChildAtIndex(i)
            if window is not None and has_state(window, pyatspi.STATE_SHOWING):
                shown.append(window)
        return shown

    def open_window(self, action, name, role=None, seconds=20.0):
        """Runs action (a key or a button press) and returns the window it brings up, which has to
        have that name (any with None) and role (any with None); any other window that comes up
        instead fails the test at once, with its text."""
        before = self.shown_windows() if self.app is not None else []
        action()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            pump()
            try:
                new = [w for w in self.shown_windows() if w not in before]
                for window in new:
                    if (name is None or window.name == name) and (role is None or window.getRole() == role):
                        return window
                if new:
                    check(False, "expected the window %r, an unexpected window came up: %s" %
                          (name, "; ".join("%s (%s): %s" % (w.name, w.getRoleName(), texts(w)) for w in new)))
                    return None
            except Exception:
                pass
            time.sleep(0.05)
        check(False, "the window %r comes up" % name)
        return None

    def main_window(self, name="Brindlecast", seconds=30.0):
        window = wait_for(lambda: next((w for w in self.shown_windows() if w.name == name), None), seconds)
        check(window is not None, "the main window %r is shown" % name)
        return window

    def closes(self, window, what, seconds=20.0):
        return check(wait_for(lambda: window not in self.shown_windows(), seconds) is not None,
                     "the window %s closes" % what)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)


def x_window(name):
    """The X window of a shown top-level window of that title: the newest of them, as a message box
    has the main window's title and comes up after it."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % name],
                           capture_output=True, text=True, timeout=30).stdout.split()
    return max(found, key=int) if found else None


def press(window, key):
    """A real key press in the X window, as the user makes it."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", key], timeout=30, check=True)


def focus_window(top_level, title=None):
    """Gives the keyboard to a top-level window (there is no window manager to do it), by its
    title, which is its accessible name unless told (a message box is named by its kind)."""
    window = x_window(title or top_level.name)
    if check(window is not None, "the window %r is an X window" % (title or top_level.name)):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=30, check=True)
    return window


def activate(control, top_level, title=None):
    """Presses a button as a keyboard user does: the focus to it, then Space. (Its action would do
    the same without the keyboard, but a modal dialog it opens would run inside the bus's own call
    and leave the program deaf to the bus until it closes.)"""
    window = focus_window(top_level, title)
    if window is None:
        return
    control.queryComponent().grabFocus()
    check(wait_for(lambda: has_state(control, pyatspi.STATE_FOCUSED), 10) is not None,
          "the button %r takes the focus" % control.name)
    press(window, "space")


class EventLog:
    """The events a screen reader hears: focus moves, active descendants and state changes, each
    kept with its source's role and name as they were when it came in."""

    KINDS = ("object:state-changed", "object:active-descendant-changed", "focus:")

    def __init__(self):
        self.events = []
        self._listener = self._heard
        pyatspi.Registry.registerEventListener(self._listener, *self.KINDS)

    def _heard(self, event):
        entry = {"type": event.type, "detail1": event.detail1, "name": None, "role": None, "data": None}
        try:
            entry["name"] = event.source.name
            entry["role"] = event.source.getRole()
        except Exception:
            pass
        try:
            if isinstance(event.any_data, pyatspi.Accessible):
                entry["data"] = event.any_data.name
        except Exception:
            pass
        self.events.append(entry)

    def clear(self):
        pump()
        self.events = []

    def heard(self, predicate):
        return any(predicate(e) for e in self.events)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._listener, *self.KINDS)


def finish():
    if failures:
        print("%d failed" % len(failures))
        sys.exit(1)
    print("all passed")


def run_test(app_dir, run):
    """Starts the program from its folder, runs run(program) once it is on the bus, stops it
    whatever happened, and ends the test with its outcome."""
    program = Program(app_dir)
    try:
        if check(program.app is not None, "the program appears on the accessibility bus"):
            run(program)
    finally:
        program.stop()
    finish()
