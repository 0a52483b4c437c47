#!/usr/bin/env python3
"""The first click on a choice of the Scan Options dialog changes it: the dialog keeps its size and
place from the press to the release, so the release lands on the box that was pressed. Pressed
and released as a user would, through the X server, in the real window (WebKit lays the dialog
out as no other engine does).

    scan_options_press.py <corvane-automation>   (inside a virtual display)
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Session  # noqa: E402

DIALOG_BOX = """
const box = document.querySelector("dialog.scan-options[open]")?.getBoundingClientRect();
return box ? [box.x, box.y, box.width, box.height] : null;
"""
FIRST_CHOICE = """
const box = document.querySelector("dialog.scan-options .scan-choice input").getBoundingClientRect();
return [box.x + box.width / 2, box.y + box.height / 2, innerWidth, innerHeight];
"""
CHOICES = 'return [...document.querySelectorAll("dialog.scan-options .scan-choice input")].map((box) => box.checked);'


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout


def wait_for(session, script, what):
    for _ in range(200):
        if session.execute(script):
            return
        time.sleep(0.1)
    raise TimeoutError(what)


def main():
    app = sys.argv[1]
    with Session(app) as session:
        wait_for(session, "return document.querySelector('.options-action') !== null;", "the Scan Options button")
        session.execute("document.querySelector('.options-action').click();")
        wait_for(session, "return document.querySelector('dialog.scan-options[open]') !== null;", "the dialog")
        # The window shows the page alone, so the page's point (x, y) is the window's (x, y) plus
        # whatever the window draws around the page.
        window = xdotool("search", "--onlyvisible", "--name", "^Corvane$").split()[0]
        geometry = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).split())
        x, y, page_width, page_height = session.execute(FIRST_CHOICE)
        left = int(geometry["X"]) + (int(geometry["WIDTH"]) - page_width) // 2
        top = int(geometry["Y"]) + int(geometry["HEIGHT"]) - page_height
        before = session.execute(CHOICES)
        opened = session.execute(DIALOG_BOX)

        xdotool("mousemove", "--sync", str(left + round(x)), str(top + round(y)))
        xdotool("mousedown", "1")
        time.sleep(0.3)
        pressed = session.execute(DIALOG_BOX)
        xdotool("mouseup", "1")
        time.sleep(0.3)
        released = session.execute(DIALOG_BOX)
        after = session.execute(CHOICES)

    failures = []
    if not opened == pressed == released:
        failures.append(f"the dialog moved: {opened} when opened, {pressed} pressed, {released} released")
    if after[0] == before[0] or after[1:] != before[1:]:
        failures.append(f"the first click did not change the first choice alone: {before} before, {after} after")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"the dialog stayed at {opened}; the first click changed the first choice")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
