"""The picker's tree as a screen reader finds it over AT-SPI: a tree whose item is the selected
node, with the node's name and whether it can expand and is expanded, following the keyboard as
the user moves through the tree and expands and collapses folders, each change announced by an
event. Opened from the main window's ". . ." button, as the user opens it."""
import os
import sys

import pyatspi

from screen_reader import (EventLog, activate, check, descendants, find, has_state, press, run_test, wait_for,
                           x_window)

APP_DIR, FILES = sys.argv[1], sys.argv[2]
PICKER = "Select Directory or File"
TREE = os.path.join(FILES, "tree")
START = os.path.join(TREE, "alpha")

# The starting folder holds an empty folder (which turns out to have nothing to expand), a folder
# with a file, and a file: sub-folders first, then files, each in name order.
for folder in ("empty", "inner"):
    os.makedirs(os.path.join(START, folder))
for name in ("inner/deep.txt", "zz.txt"):
    open(os.path.join(START, name), "w").close()
with open(os.path.join(APP_DIR, "Brindlecast.ini"), "w", newline="") as ini:
    ini.write("[OPTION0]\r\nIsDirectory=1\r\nRestorePath=%s\r\nSavePath=%s\r\nOptionName=Alpha\r\n"
              "[Main]\r\nNumberItems=1\r\n" % (START, os.path.join(FILES, "saved")))

# Each key, then what the reader hears: the node's name, its level below the starting folder's,
# whether it can expand, whether it is expanded, and the event that tells of it ("move" for another
# node).
STEPS = [
    ("Left", "alpha", 0, True, False, ("expanded", False)),
    ("KP_Add", "alpha", 0, True, True, ("expanded", True)),
    ("Down", "empty", 1, True, False, "move"),
    ("KP_Add", "empty", 1, False, False, ("expandable", False)),  # nothing in it: no longer expandable
    ("Down", "inner", 1, True, False, "move"),
    ("KP_Add", "inner", 1, True, True, ("expanded", True)),
    ("Down", "deep.txt", 2, False, False, "move"),
    ("Up", "inner", 1, True, True, "move"),
    ("Left", "inner", 1, True, False, ("expanded", False)),
    ("Down", "zz.txt", 1, False, False, "move"),
]


def level_of(tree):
    """The level a reader announces for the tree's item, None when it gives none."""
    item = item_of(tree)
    for attribute in (item.getAttributes() if item is not None else []):
        key, _, value = attribute.partition(":")
        if key == "level" and value.isdigit():
            return int(value)
    return None


def item_of(tree):
    return tree.getChildAtIndex(0) if tree.childCount == 1 else None


def reads(tree, name, expandable, expanded):
    """What the tree's item says, when it says what is expected."""
    item = item_of(tree)
    if item is None or item.getRole() != pyatspi.ROLE_TREE_ITEM or item.name != name:
        return False
    return (has_state(item, pyatspi.STATE_EXPANDABLE) == expandable
            and has_state(item, pyatspi.STATE_EXPANDED) == expanded
            and has_state(item, pyatspi.STATE_SELECTED) and has_state(item, pyatspi.STATE_FOCUSED))


def describe(tree):
    item = item_of(tree)
    if item is None:
        return "no item (%d children, tree role %s)" % (tree.childCount, tree.getRoleName())
    wanted = (pyatspi.STATE_EXPANDABLE, pyatspi.STATE_EXPANDED, pyatspi.STATE_SELECTED, pyatspi.STATE_FOCUSED)
    return "%s %r %s" % (item.getRoleName(), item.name,
                         [pyatspi.stateToString(s) for s in wanted if has_state(item, s)])


def announced(log, name, event):
    if event == "move":
        return log.heard(lambda e: (e["type"] == "object:active-descendant-changed" and e["data"] == name)
                         or (e["type"] == "object:state-changed:focused" and e["detail1"] == 1
                             and e["name"] == name and e["role"] == pyatspi.ROLE_TREE_ITEM))
    state, value = event
    return log.heard(lambda e: e["type"] == "object:state-changed:" + state and e["detail1"] == int(value)
                     and e["name"] == name and e["role"] == pyatspi.ROLE_TREE_ITEM)


def run(program):
    main = program.main_window()
    if main is None:
        return
    choose = wait_for(lambda: find(main, pyatspi.ROLE_PUSH_BUTTON, "Choose the source folder or file"))
    if not check(choose is not None, "the main window's button that opens the picker"):
        return
    log = EventLog()
    picker = program.open_window(lambda: activate(choose, main), PICKER)
    if picker is None:
        return

    tree = wait_for(lambda: find(picker, pyatspi.ROLE_TREE))
    if not check(tree is not None, "the picker holds a control of role tree, found %r" %
                 sorted({n.getRoleName() for n in descendants(picker)})):
        return
    check(tree.name == PICKER, "the tree is named %r, got %r" % (PICKER, tree.name))
    check(wait_for(lambda: has_state(tree, pyatspi.STATE_FOCUSED)) is not None, "the tree has the focus")
    check(wait_for(lambda: reads(tree, "alpha", True, True)) is not None,
          "the starting folder's node is the tree's item, expanded: %s" % describe(tree))
    check(wait_for(lambda: announced(log, "alpha", "move"), 5) is not None,
          "the starting folder's node is announced as the picker opens, heard %r" % log.events)
    selection = tree.querySelection()
    check(selection.nSelectedChildren == 1 and selection.getSelectedChild(0).name == "alpha",
          "the tree's selection is the starting folder's node")
    start_level = level_of(tree)
    check(start_level is not None and start_level > 1, "the starting folder's node tells its level, got %r" % start_level)
    path_text = wait_for(lambda: find(picker, pyatspi.ROLE_LABEL, START))
    if not check(path_text is not None, "the path text shows the starting path"):
        return

    window = x_window(PICKER)
    if not check(window is not None, "the picker's window is shown"):
        return
    for key, name, depth, expandable, expanded, event in STEPS:
        log.clear()
        press(window, key)
        check(wait_for(lambda: reads(tree, name, expandable, expanded)) is not None,
              "after %s the reader reads %r%s%s, got %s" % (key, name, ", expandable" if expandable else "",
                                                           ", expanded" if expanded else "", describe(tree)))
        check(wait_for(lambda: announced(log, name, event), 5) is not None,
              "after %s %s is announced for %r, heard %r" % (key, event, name, log.events))
        print("%s: %s" % (key, describe(tree)), flush=True)
        if start_level is not None:
            check(level_of(tree) == start_level + depth,
                  "after %s the level is %d, got %r" % (key, start_level + depth, level_of(tree)))
        if event == "move":
            # The tree itself says where it is: the path text follows the selected node.
            check(wait_for(lambda: path_text.name.endswith("/" + name)) is not None,
                  "after %s the path text ends in %r, got %r" % (key, name, path_text.name))
    log.close()

    cancel = find(picker, pyatspi.ROLE_PUSH_BUTTON, "Cancel")
    if check(cancel is not None, "the picker's Cancel button"):
        activate(cancel, picker)
        program.closes(picker, PICKER)


if __name__ == "__main__":
    run_test(APP_DIR, run)
