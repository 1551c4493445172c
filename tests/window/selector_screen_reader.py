"""The configuration selector as a screen reader finds it over AT-SPI: a combo box named by its
label, the selected configuration as its text and selection, the list's entries with their names
and selected state, all following a key press. Every wait is bounded."""
import os
import subprocess
import sys
import time

import pyatspi

APP_DIR = sys.argv[1]
LABEL = "Configuration Selector Menu Bar"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return condition


def wait_for(probe, seconds=15.0):
    """The first true value of probe() within the time, else None."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = probe()
        except Exception:  # an object may go or come while the window builds
            value = None
        if value:
            return value
        time.sleep(0.1)
    return None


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


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, -1)


def entries(combo):
    lists = [c for c in descendants(combo) if c.getRole() == pyatspi.ROLE_LIST]
    if not lists:
        return []
    return [lists[0].getChildAtIndex(i) for i in range(lists[0].childCount)]


def selected_names(combo):
    return [e.name for e in entries(combo) if e.getState().contains(pyatspi.STATE_SELECTED)]


def main():
    # The bus and its registry are up before the program starts, as on a desktop with a screen
    # reader: a bridge that starts while the registry is still being activated never registers.
    desktop = pyatspi.Registry.getDesktop(0)
    wait_for(lambda: desktop.childCount >= 0, 10)
    program = subprocess.Popen(["./Brindlecast"], cwd=APP_DIR)
    try:
        run(program.pid)
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait(timeout=10)
    if failures:
        print("%d failed" % len(failures))
        sys.exit(1)
    print("all passed")


def run(pid):
    desktop = pyatspi.Registry.getDesktop(0)

    def application():
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    app = wait_for(application, 30)
    if not check(app is not None, "the program appears on the accessibility bus"):
        return

    def selector():
        for node in descendants(app):
            if node.name == LABEL:
                return node
        return None

    combo = wait_for(selector, 20)
    if not check(combo is not None, "a control named %r" % LABEL):
        return
    check(combo.getRole() == pyatspi.ROLE_COMBO_BOX,
          "the selector's role is combo box, not %s" % combo.getRoleName())
    check(wait_for(lambda: text_of(combo) == "Alpha"), "the selector's text is the selected configuration")
    names = [e.name for e in entries(combo)]
    check(names == ["Alpha", "beta", "zeta"], "the list's entries in order, got %r" % names)
    check(selected_names(combo) == ["Alpha"], "only the selected entry is selected, got %r" % selected_names(combo))
    selection = combo.querySelection()
    check(selection.nSelectedChildren == 1 and selection.getSelectedChild(0).name == "Alpha",
          "the combo box's selection is the selected configuration")
    check(combo.getState().contains(pyatspi.STATE_FOCUSABLE), "the selector takes the focus")

    # Every control the keyboard reaches has a name to announce.
    unnamed = [n.getRoleName() for n in descendants(app)
               if n.getState().contains(pyatspi.STATE_FOCUSABLE) and n.getState().contains(pyatspi.STATE_SHOWING)
               and not n.name]
    check(not unnamed, "every focusable control has a name, unnamed: %r" % unnamed)

    # The keyboard moves the selection: the reader hears the new configuration.
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)],
                            capture_output=True, text=True, timeout=30).stdout.split()
    if not check(bool(window), "the program's window is shown"):
        return
    check(wait_for(lambda: combo.getState().contains(pyatspi.STATE_FOCUSED)) is not None,
          "the selector has the focus as the window opens")
    for key, expected in (("Down", "beta"), ("End", "zeta"), ("Home", "Alpha")):
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0], "key", key], timeout=30, check=True)
        check(wait_for(lambda: text_of(combo) == expected),
              "after %s the text is %r, got %r" % (key, expected, text_of(combo)))
        check(wait_for(lambda: selected_names(combo) == [expected]),
              "after %s only %r is selected, got %r" % (key, expected, selected_names(combo)))


if __name__ == "__main__":
    main()
