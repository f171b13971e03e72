#!/usr/bin/python3
"""The AT-SPI tree of one application as a screen reader reads it, one object a line, indented
by its depth: role, name, description, the text it holds (a box's value), and the states that
it has of focused, selected and showing.

Usage: atspi-tree.py APPLICATION-NAME
"""
import sys

import pyatspi

SHOWN_STATES = {
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_SELECTED: "selected",
    pyatspi.STATE_SHOWING: "showing",
}


def line(accessible, depth):
    parts = [accessible.getRoleName(), '"%s"' % accessible.name]
    if accessible.description:
        parts.append('desc="%s"' % accessible.description)
    try:
        text = accessible.queryText()
        parts.append('text="%s"' % text.getText(0, text.characterCount))
    except NotImplementedError:
        pass
    states = accessible.getState()
    shown = [word for state, word in SHOWN_STATES.items() if states.contains(state)]
    if shown:
        parts.append("[%s]" % " ".join(shown))
    return "  " * depth + " ".join(parts)


def dump(accessible, depth=0):
    print(line(accessible, depth))
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            dump(child, depth + 1)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    applications = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    found = [a for a in applications if a is not None and a.name == sys.argv[1]]
    if not found:
        sys.exit("no application %r on the accessibility bus" % sys.argv[1])
    for application in found:
        dump(application)


main()
