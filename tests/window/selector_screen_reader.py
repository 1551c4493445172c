"""The configuration selector as a screen reader finds it over AT-SPI: a combo box named by its
label, the selected configuration as its text and selection, the list's entries with their names
and selected state, all following a key press."""
import os
import sys

import pyatspi

from screen_reader import check, descendants, has_state, press, run_test, wait_for, x_window

APP_DIR, FILES = sys.argv[1], sys.argv[2]
LABEL = "Configuration Selector Menu Bar"

# Stored out of order: the selector lists them sorted without regard to case.
with open(os.path.join(APP_DIR, "Brindlecast.ini"), "w", newline="") as ini:
    for i, (restore, name) in enumerate((("z", "zeta"), ("a", "Alpha"), ("b", "beta"))):
        ini.write("[OPTION%d]\r\nIsDirectory=1\r\nRestorePath=%s\r\nSavePath=%s\r\nOptionName=%s\r\n" %
                  (i, os.path.join(FILES, restore), os.path.join(FILES, name), name))
    ini.write("[Main]\r\nNumberItems=3\r\n")


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, -1)


def entries(combo):
    lists = [c for c in descendants(combo) if c.getRole() == pyatspi.ROLE_LIST]
    if not lists:
        return []
    return [lists[0].getChildAtIndex(i) for i in range(lists[0].childCount)]


def selected_names(combo):
    return [e.name for e in entries(combo) if has_state(e, pyatspi.STATE_SELECTED)]


def run(program):
    combo = wait_for(lambda: next((n for n in descendants(program.app) if n.name == LABEL), None), 20)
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
    check(has_state(combo, pyatspi.STATE_FOCUSABLE), "the selector takes the focus")

    # Every control the keyboard reaches has a name to announce.
    unnamed = [n.getRoleName() for n in descendants(program.app)
               if has_state(n, pyatspi.STATE_FOCUSABLE) and has_state(n, pyatspi.STATE_SHOWING) and not n.name]
    check(not unnamed, "every focusable control has a name, unnamed: %r" % unnamed)

    # The keyboard moves the selection: the reader hears the new configuration.
    main = program.main_window()
    window = x_window(main.name) if main is not None else None
    if not check(window is not None, "the program's window is shown"):
        return
    check(wait_for(lambda: has_state(combo, pyatspi.STATE_FOCUSED)) is not None,
          "the selector has the focus as the window opens")
    for key, expected in (("Down", "beta"), ("End", "zeta"), ("Home", "Alpha")):
        press(window, key)
        check(wait_for(lambda: text_of(combo) == expected),
              "after %s the text is %r, got %r" % (key, expected, text_of(combo)))
        check(wait_for(lambda: selected_names(combo) == [expected]),
              "after %s only %r is selected, got %r" % (key, expected, selected_names(combo)))


if __name__ == "__main__":
    run_test(APP_DIR, run)
