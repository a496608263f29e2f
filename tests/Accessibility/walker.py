#!/usr/bin/env python3
"""Reads a running orlen-player as a screen reader does: walks the AT-SPI tree
of its windows and checks it.

  walker.py PLAYER_PID SCREEN

SCREEN is "home" (the main window with its sidebar) or "settings:PANE" (the
Settings window, showing PANE). Fails (exit 1) when a focusable element has
no name, when a name is a GObject type name, or when a label the screen
must carry is missing or sits on an element of another role."""

import re
import subprocess
import sys
import time

import pyatspi

# What GTK falls back to when a widget has no accessible label: its widget name,
# which is its type name unless set.
TYPE_NAME = re.compile(r"^(gtkmm__)?(Gtk|Gdk|Adw|Orlen|QX)[A-Z][A-Za-z0-9]*$|^gtkmm__CustomObject_\w+$")

# The labels each screen must carry: (role, name, states the element must have).
HOME = [
    (pyatspi.ROLE_PUSH_BUTTON, "Close the sidebar", set()),
    (pyatspi.ROLE_PUSH_BUTTON, "Orlen menu", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_TEXT, "Search all libraries", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_PUSH_BUTTON, "TV Channels, expanded", {pyatspi.STATE_FOCUSABLE, pyatspi.STATE_EXPANDED}),
    (pyatspi.ROLE_PUSH_BUTTON, "Open Netflix", set()),
    (pyatspi.ROLE_PUSH_BUTTON, "Add a service", {pyatspi.STATE_FOCUSABLE}),
]

SETTINGS = [
    (pyatspi.ROLE_TEXT, "Search settings", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_LIST_ITEM, "Navigation", {pyatspi.STATE_FOCUSABLE, pyatspi.STATE_SELECTED}),
    (pyatspi.ROLE_LIST_ITEM, "Appearance", {pyatspi.STATE_FOCUSABLE}),
]

# GTK's own inner pieces, named by GTK 4.8 after their type; the program has no
# hold on them (a scroll bar's slider, the tooltip window, the menu bar, an
# expander's arrow).
GTK_OWN = {"GtkScrollbar", "GtkRange", "GtkTooltipWindow", "GtkPopoverMenuBar", "GtkBuiltinIcon"}

CEILING = 120  # seconds: a loaded machine may take long to show a window


def log(*args):
    print(*args, flush=True)


def find_app(pid):
    deadline = time.monotonic() + CEILING
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    raise SystemExit(f"FAILED: no accessible application for pid {pid}")


def walk(node, out, depth=0):
    if node is None or depth > 200:
        return
    out.append(node)
    try:
        children = list(node)
    except Exception:
        return
    for child in children:
        walk(child, out, depth + 1)


def states(node):
    try:
        return set(node.getState().getStates())
    except Exception:
        return set()


def describe(node):
    try:
        path = []
        n = node
        while n is not None and len(path) < 6:
            path.append(f"{n.getRoleName()}:{n.name!r}")
            n = n.parent
        return " < ".join(path)
    except Exception:
        return repr(node)


def check(window, expected):
    nodes = []
    walk(window, nodes)
    faults = []
    for node in nodes:
        try:
            name, role = node.name or "", node.getRole()
        except Exception:
            continue
        st = states(node)
        if not st & {pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE}:
            continue
        if TYPE_NAME.match(name) and name not in GTK_OWN:
            faults.append(f"type name as a name: {describe(node)}")
        elif pyatspi.STATE_FOCUSABLE in st and not name.strip() and role not in (
                pyatspi.ROLE_SCROLL_PANE, pyatspi.ROLE_VIEWPORT):
            faults.append(f"focusable with no name: {describe(node)}")
    for role, name, must in expected:
        hits = [n for n in nodes if (n.name or "") == name]
        if not hits:
            faults.append(f"missing: {name!r}")
            continue
        good = [n for n in hits if n.getRole() == role and must <= states(n)]
        if not good:
            faults.append(f"{name!r} has the wrong role or states: " + "; ".join(
                f"{n.getRoleName()} {sorted(str(s) for s in states(n))}" for n in hits))
    return nodes, faults


def window_named(app, title, ask=None):
    """The showing window `title`; `ask` (if given) asks for it again every few seconds."""
    deadline = time.monotonic() + CEILING
    asked = 0.0
    while time.monotonic() < deadline:
        if ask and time.monotonic() - asked > 3:
            ask()
            asked = time.monotonic()
        for w in app:
            if w is not None and (w.name or "") == title and pyatspi.STATE_SHOWING in states(w):
                return w
        time.sleep(0.2)
    raise SystemExit(f"FAILED: no window {title!r}; have " + ", ".join(repr(w.name) for w in app))


def actions(node):
    try:
        a = node.queryAction()
        return [a.getName(i) for i in range(a.nActions)]
    except Exception:
        return []


def check_home(window):
    nodes, faults = check(window, HOME)
    # The sidebar's channel rows: buttons a screen reader can press, one for each channel row.
    rows = [n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and "row.activate" in actions(n)]
    names = {n.name for n in rows}
    for must in ("Home", "Netflix", "Disney+", "Spotify"):
        if must not in names:
            faults.append(f"no sidebar row {must!r} with the activate action; rows: {sorted(names)}")
    for n in rows:
        if pyatspi.STATE_FOCUSABLE not in states(n):
            faults.append(f"sidebar row {n.name!r} is not focusable")
    lit = [n.name for n in rows if pyatspi.STATE_SELECTED in states(n)]
    if lit != ["Home"]:
        faults.append(f"the selected sidebar rows are {lit}, not only Home")
    return nodes, faults


def check_settings(app):
    window_named(app, "Orlen")
    # Ctrl+, in the main window, once the window manager has given it the focus; a
    # window that was not ready yet for the key is asked again.
    def ask():
        subprocess.run(["xdotool", "search", "--name", "^Orlen$", "windowactivate", "--sync"], check=False,
                       capture_output=True, timeout=60)
        # Typed, not sent to a window: the toolkit does not take keys sent to a window.
        subprocess.run(["xdotool", "key", "ctrl+comma"], check=False, capture_output=True, timeout=60)
    window = window_named(app, "Settings", ask)
    nodes, faults = check(window, SETTINGS)
    lists = [n for n in nodes if n.getRole() == pyatspi.ROLE_LIST and n.name == "Settings sections"]
    if len(lists) != 1:
        return nodes, faults + [f"{len(lists)} lists named 'Settings sections'"]
    sections = lists[0]
    panes = [c.name for c in sections if c is not None and c.getRole() == pyatspi.ROLE_LIST_ITEM]
    if len(panes) < 5:
        faults.append(f"only {panes} in the Settings sections")
    walked = len(nodes)
    for i, pane in enumerate(panes):
        sections.querySelection().selectChild(i)
        deadline = time.monotonic() + CEILING
        # The pane shows when its row is the selected one and its heading is read.
        while time.monotonic() < deadline:
            selected = [c.name for c in sections if pyatspi.STATE_SELECTED in states(c)]
            if selected == [pane]:
                break
            time.sleep(0.1)
        else:
            faults.append(f"selecting {pane!r} did not select it")
            continue
        pane_nodes, pane_faults = check(window, [])
        walked += len(pane_nodes)
        faults += [f"{pane}: {f}" for f in pane_faults]
        log(f"settings pane {pane!r}: {len(pane_nodes)} nodes")
    return walked, faults


def main():
    pid, screen = int(sys.argv[1]), sys.argv[2]
    app = find_app(pid)
    if screen == "dump":
        for w in app:
            nodes = []
            walk(w, nodes)
            for n in nodes:
                log(n.getRoleName(), repr(n.name), sorted(str(s) for s in states(n)), actions(n))
        return 0
    if screen == "home":
        nodes, faults = check_home(window_named(app, "Orlen"))
        log(f"home: {len(nodes)} nodes")
    elif screen == "settings":
        nodes, faults = check_settings(app)
    else:
        raise SystemExit(f"unknown screen {screen}")
    for f in faults:
        log("FAULT:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
