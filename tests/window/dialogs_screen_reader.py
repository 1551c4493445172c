"""Every window of the program as a screen reader finds it over AT-SPI: the main window, the two
name boxes, the picker, the copy's progress dialog and the message boxes. Each is opened as the
user opens it; every control the keyboard reaches has a role and a name, the fields are related to
the labels that name them, and each window closes again as the user closes it."""
import os
import sys

import pyatspi
from gi.repository import GLib

from screen_reader import (activate, check, descendants, find, focus_window, has_state, press, run_test, texts,
                           wait_for)

APP_DIR, FILES = sys.argv[1], sys.argv[2]
# The title of every message box and of the progress dialog; a message box is named by its kind.
CAPTION = "Brindlecast"
LIVE = os.path.join(FILES, "live")
SAVED = os.path.join(FILES, "saved")
# Enough files that the copy runs for a while and its progress dialog comes up; the test cancels
# it once it has read the dialog, when the copy has not ended by then on a fast machine.
COPY_FILES = 100000

os.makedirs(LIVE)
for i in range(COPY_FILES):
    open(os.path.join(LIVE, "setting%05d.cfg" % i), "w").close()
with open(os.path.join(APP_DIR, "Brindlecast.ini"), "w", newline="") as ini:
    ini.write("[OPTION0]\r\nIsDirectory=1\r\nRestorePath=%s\r\nSavePath=%s\r\nOptionName=Alpha\r\n"
              "[Main]\r\nNumberItems=1\r\n" % (LIVE, SAVED))

# Roles that say nothing of what a control is.
NO_ROLE = {pyatspi.ROLE_INVALID, pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL,
           pyatspi.ROLE_REDUNDANT_OBJECT}


def focusable_controls(window):
    found = []
    for node in descendants(window):
        if has_state(node, pyatspi.STATE_FOCUSABLE) and has_state(node, pyatspi.STATE_SHOWING):
            found.append(node)
    return found


def check_controls(window, what, required=(), labelled=()):
    """Every control of the window the keyboard reaches has a role and a name; the controls of
    `required` (role, name) are among them; the controls of `labelled` (role, name) are related to
    the label of that name."""
    controls = focusable_controls(window)
    check(controls, "%s has controls the keyboard reaches" % what)
    print("%s: %r" % (what, [(c.getRoleName(), c.name) for c in controls]), flush=True)
    for control in controls:
        role, name = control.getRole(), control.name.strip()
        check(role not in NO_ROLE and name,
              "%s: every control the keyboard reaches has a role and a name, got %s %r" %
              (what, control.getRoleName(), control.name))
    present = {(c.getRole(), c.name) for c in controls}
    for role, name in required:
        check((role, name) in present, "%s: a %s named %r, found %r" %
              (what, pyatspi.Role(role), name, sorted((c.getRoleName(), c.name) for c in controls)))
    for role, name in labelled:
        control = find(window, role, name)
        if not check(control is not None, "%s: a %s named %r" % (what, pyatspi.Role(role), name)):
            continue
        labels = [target.name for relation in control.getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        check(name in labels, "%s: %r is labelled by its label, labels %r" % (what, name, labels))


def check_message_box(box, what, buttons):
    """A message box reads as an alert with its text and named buttons."""
    check(box.getRole() == pyatspi.ROLE_ALERT, "%s is an alert, got %s" % (what, box.getRoleName()))
    text = [n.name for n in descendants(box) if n.getRole() == pyatspi.ROLE_LABEL and n.name.strip()]
    check(text, "%s has its text as a label" % what)
    check_controls(box, what, [(pyatspi.ROLE_PUSH_BUTTON, b) for b in buttons])


def button(window, name):
    found = wait_for(lambda: find(window, pyatspi.ROLE_PUSH_BUTTON, name))
    check(found is not None, "the button %r" % name)
    return found


def name_box(program, main, opener, caption):
    """A name box: the field named by the caption, and OK; an empty name gets a message box;
    Escape closes it."""
    box = program.open_window(lambda: activate(button(main, opener), main), caption)
    if box is None:
        return
    check_controls(box, caption, [(pyatspi.ROLE_TEXT, caption), (pyatspi.ROLE_PUSH_BUTTON, "OK")])
    field = find(box, pyatspi.ROLE_TEXT, caption)
    window = focus_window(box)
    check(field is not None and wait_for(lambda: has_state(field, pyatspi.STATE_FOCUSED)) is not None,
          "%s: the field has the focus" % caption)
    message = program.open_window(lambda: activate(button(box, "OK"), box), None, pyatspi.ROLE_ALERT)
    if message is not None:
        check_message_box(message, "the message for an empty name in %s" % caption, ["OK"])
        activate(button(message, "OK"), message, CAPTION)
        program.closes(message, "of the message for an empty name")
    if window is not None:
        press(window, "Escape")
    program.closes(box, caption)


def run(program):
    main = program.main_window()
    if main is None:
        return
    wait_for(lambda: find(main, pyatspi.ROLE_COMBO_BOX))
    check_controls(main, "the main window",
                   [(pyatspi.ROLE_COMBO_BOX, "Configuration Selector Menu Bar"),
                    (pyatspi.ROLE_PUSH_BUTTON, "Choose the source folder or file"),
                    (pyatspi.ROLE_PUSH_BUTTON, "BACKUP"), (pyatspi.ROLE_CHECK_BOX, "Save Settings On Exit")],
                   [(pyatspi.ROLE_COMBO_BOX, "Configuration Selector Menu Bar"), (pyatspi.ROLE_TEXT, "Source Path:")])

    name_box(program, main, "Create New Configuration", "Enter name of new configuration")
    name_box(program, main, "Rename Current Configuration", "Enter new configuration name")

    question = program.open_window(lambda: activate(button(main, "Delete Current Configuration"), main),
                                   None, pyatspi.ROLE_ALERT)
    if question is not None:
        check_message_box(question, "the question before deleting", ["Yes", "No"])
        activate(button(question, "No"), question, CAPTION)
        program.closes(question, "of the question before deleting")

    picker = program.open_window(lambda: activate(button(main, "Choose the source folder or file"), main),
                                 "Select Directory or File")
    if picker is not None:
        check_controls(picker, "the picker", [(pyatspi.ROLE_TREE, "Select Directory or File"),
                                              (pyatspi.ROLE_PUSH_BUTTON, "ACCEPT"),
                                              (pyatspi.ROLE_PUSH_BUTTON, "Cancel")])
        check(wait_for(lambda: find(picker, pyatspi.ROLE_LABEL, LIVE)) is not None,
              "the picker's path text reads the starting path")
        activate(button(picker, "Cancel"), picker)
        program.closes(picker, "of the picker")

    # The copy's progress dialog, read while the copy runs, then cancelled.
    progress = program.open_window(lambda: activate(button(main, "BACKUP"), main), CAPTION)
    if progress is not None and check(progress.getRole() != pyatspi.ROLE_ALERT,
                                      "the progress dialog comes up, not a message: %r" % texts(progress)):
        check(wait_for(lambda: find(progress, pyatspi.ROLE_LABEL) is not None and any(
            n.name.startswith("Backing up ") and "\nCopying file" in n.name for n in descendants(progress))) is not None,
              "the progress dialog reads which pass runs and which file is being copied")
        check_controls(progress, "the progress dialog", [(pyatspi.ROLE_PUSH_BUTTON, "Cancel")])
        # Cancelled, unless the copy ended, and its dialog with it, while the dialog was read.
        outcome = None
        try:
            cancel = find(progress, pyatspi.ROLE_PUSH_BUTTON, "Cancel")
            if cancel is not None and progress in program.shown_windows():
                outcome = program.open_window(lambda: activate(cancel, progress), None, pyatspi.ROLE_ALERT, 60)
            else:
                print("the copy ended before Cancel could be pressed", flush=True)
        except GLib.Error:
            print("the copy ended before Cancel could be pressed", flush=True)
        if outcome is not None:
            print("after the cancelled copy: %r" % texts(outcome), flush=True)
            check_message_box(outcome, "the message after the cancelled copy", ["OK"])
            activate(button(outcome, "OK"), outcome, CAPTION)
            program.closes(outcome, "of the message after the cancelled copy")
        program.closes(progress, "of the progress dialog")


if __name__ == "__main__":
    run_test(APP_DIR, run)
