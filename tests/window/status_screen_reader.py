"""What a screen reader hears after an operation: the line under the selector is a status bar that
says what RESTORE did, spoken as its name changes, with its Undo a link; the path displays give
their whole paths. With BRINDLECAST_SHOTS set to a folder, pictures of the screen go there."""
import os
import sys
import time

import pyatspi

from screen_reader import activate, check, descendants, has_state, pump, run_test, wait_for

APP_DIR, FILES = sys.argv[1], sys.argv[2]
SHOTS = os.environ.get("BRINDLECAST_SHOTS")
NAME = "Competitive"
LIVE = os.path.join(FILES, "a rather long folder name for the live settings", "of the game", "cfg")
SAVE = os.path.join(FILES, "saves", NAME)

for folder, text in ((LIVE, "mine"), (SAVE, "saved")):
    os.makedirs(folder)
    with open(os.path.join(folder, "config.cfg"), "w") as f:
        f.write(text)
with open(os.path.join(APP_DIR, "Brindlecast.ini"), "w", newline="") as ini:
    ini.write("[OPTION0]\r\nIsDirectory=1\r\nRestorePath=%s\r\nSavePath=%s\r\nOptionName=%s\r\n" % (LIVE, SAVE, NAME))
    ini.write("[Main]\r\nNumberItems=1\r\n")


def shoot(name):
    """The whole screen as a PNG, through GDK (no other tool needed)."""
    if not SHOTS:
        return
    pump()
    time.sleep(0.5)   # let the window draw what it was just told
    import gi
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    root = Gdk.get_default_root_window()
    picture = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
    check(picture is not None and picture.savev(os.path.join(SHOTS, name), "png", [], []),
          "a picture of the screen in %s" % name)


class NameChanges:
    def __init__(self):
        self.names = []
        pyatspi.Registry.registerEventListener(self._heard, "object:property-change:accessible-name")

    def _heard(self, event):
        try:
            if event.source.getRole() == pyatspi.ROLE_STATUS_BAR:
                self.names.append(event.source.name)
        except Exception:
            pass


def shown(program, role, name=None, prefix=None):
    return next((n for n in descendants(program.app)
                 if n.getRole() == role and has_state(n, pyatspi.STATE_SHOWING)
                 and (name is None or n.name == name) and (prefix is None or n.name.startswith(prefix))), None)


def run(program):
    main = program.main_window()
    if main is None:
        return
    check(shown(program, pyatspi.ROLE_STATUS_BAR) is None, "no status line before any operation")
    source = wait_for(lambda: shown(program, pyatspi.ROLE_TEXT, "Source Path:"))
    if check(source is not None, "the source path field, named by its label"):
        check(source.description == LIVE, "the source field describes its whole path, got %r" % source.description)
    shoot("main-window-before.png")

    heard = NameChanges()
    restore = wait_for(lambda: shown(program, pyatspi.ROLE_PUSH_BUTTON, "RESTORE"))
    if not check(restore is not None, "the RESTORE button"):
        return
    activate(restore, main)
    status = wait_for(lambda: shown(program, pyatspi.ROLE_STATUS_BAR, prefix="Restored %s into " % NAME))
    if not check(status is not None, "a status bar says what RESTORE did"):
        return
    whole = "Restored %s into %s \u2014 Undo" % (NAME, LIVE)
    check(status.name == whole, "the status bar's name is the whole line, got %r" % status.name)
    check(wait_for(lambda: whole in heard.names) is not None,
          "the new line is announced as the status bar's name changes, heard %r" % heard.names)
    # A link to look at; to a screen reader the button it is, since it acts rather than leads away.
    link = shown(program, pyatspi.ROLE_PUSH_BUTTON, "Undo")
    check(link is not None and has_state(link, pyatspi.STATE_FOCUSABLE), "its Undo is a button the keyboard reaches")
    with open(os.path.join(LIVE, "config.cfg")) as f:
        check(f.read() == "saved", "RESTORE wrote the saved settings")
    shoot("main-window-after-restore.png")


if __name__ == "__main__":
    run_test(APP_DIR, run)
