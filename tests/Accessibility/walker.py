#!/usr/bin/env python3
"""Reads a running orlen-player as a screen reader does: walks the AT-SPI tree
of its windows and checks it.

  walker.py PLAYER_PID SCREEN

SCREEN is "home" (the main window with its sidebar, and the grid's cursor and
keyboard focus as one mark), "rowmenus" (a
channel row's and a section header's menus), "picker" (the service picker),
"strip" (the sidebar closed to its icon strip), "wizard" (the permission
window the Remote pane opens), "waiting:LOG" and "asked:LOG" (the permission
window alone after the remote's "Allow", its password prompt a stand-in held
open or closed by the person, which notes in LOG what it was asked to run), "libraryitems" (a library of generated
media), "music" (a song of it playing), "channel:ADDRESS" (a channel of
the page at ADDRESS), "musictransport" (the transport of an album of the
Dropbox music store playing), "channelerror:ADDRESS" (the error card of a channel
whose page does not arrive), "settings" (the
Settings window, each pane in turn), "comingsoon" (Coming Soon in each of its
five layouts), "library" (the Library rows, an empty library), "menu" (the
Orlen menu, run from the reader), "quickplayer:CLIP" (the Quick Player
over the clip CLIP), "pairing"
(the Apple TV Remote window) or "alert" (a notice
card over the main window). Fails (exit 1) when a focusable element has no
name, when a name is a GObject type name or a widget name, or when a label
the screen must carry is missing or sits on an element of another role.

For looking around by hand: "dump" prints every element of every window,
and "explore:STEP,STEP..." (or STEP|STEP...) runs the steps (row=NAME presses a sidebar row,
menu=NAME opens its menu, press=NAME and click=NAME press a button,
do=NAME:ACTION runs an element's action,
action=NAME:PARAMETER runs an application action, scene=ID opens a window)
and then prints them."""

import re
import subprocess
import sys
import time

import pyatspi

# A call to the player waits up to 30 s for its answer (the library's own
# ceiling is 0.8 s): a player on a loaded machine, or one recording whole
# allocation stacks in the sanitizer tree, answers late but answers.
pyatspi.setTimeout(30000, 60000)

# What GTK falls back to when a widget has no accessible label: its widget name,
# which is its type name unless set.
TYPE_NAME = re.compile(r"^(gtkmm__)?(Gtk|Gdk|Adw|Orlen|QX|WebKit)[A-Z][A-Za-z0-9]*$|^gtkmm__CustomObject_\w+$")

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

# What GTK falls back to when a widget has a widget name of its own but no
# label: the name, an identifier such as "comingsoon.day.2026-03-04".
WIDGET_NAME = re.compile(r"^[a-z][a-z0-9]*([.-][a-z0-9]+)+$")

# GTK's own inner pieces, named by GTK 4.8 after their type; the program has no
# hold on them (a scroll bar's slider, the tooltip window, the menu bar, an
# expander's arrow, a popover's inner box).
GTK_OWN = {"GtkScrollbar", "GtkRange", "GtkTooltipWindow", "GtkPopoverMenuBar", "GtkBuiltinIcon", "GtkPopoverContent"}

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


def named(node):
    try:
        return node.name or ""
    except Exception:  # gone while it was read
        return ""


def role(node):
    try:
        return node.getRole()
    except Exception:
        return None


def role_name(node):
    try:
        return node.getRoleName()
    except Exception:  # gone while it was read
        return "(gone)"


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
            path.append(f"{role_name(n)}:{named(n)!r}")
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
        elif WIDGET_NAME.match(name):
            faults.append(f"widget name as a name: {describe(node)}")
        elif pyatspi.STATE_FOCUSABLE in st and not name.strip() and role not in (
                pyatspi.ROLE_SCROLL_PANE, pyatspi.ROLE_VIEWPORT):
            faults.append(f"focusable with no name: {describe(node)}")
    for role, name, must in expected:
        # Read guarded: an element the program let go of since the walk reads as nothing.
        hits = [n for n in nodes if named(n) == name]
        if not hits:
            faults.append(f"missing: {name!r}")
            continue
        good = [n for n in hits if role_is(n, role) and must <= states(n)]
        if not good:
            faults.append(f"{name!r} has the wrong role or states: " + "; ".join(
                f"{role_name(n)} {sorted(str(s) for s in states(n))}" for n in hits))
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
    # One element per tile, a button read as "Open" and its channel.
    tiles = {}
    for n in nodes:
        if named(n).startswith("Open ") and states(n) & {pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE}:
            tiles.setdefault(named(n), []).append(role_name(n))
    if len(tiles) < 10:
        faults.append(f"only {len(tiles)} tiles read: {sorted(tiles)}")
    for name, roles in tiles.items():
        if roles != ["push button"]:
            faults.append(f"the tile {name!r} is read as {roles}, not as one button")
    lit = [n.name for n in rows if pyatspi.STATE_SELECTED in states(n)]
    if lit != ["Home"]:
        faults.append(f"the selected sidebar rows are {lit}, not only Home")
    return nodes, faults


def focused_tile(window):
    """The name of the home tile a screen reader is told has the focus, if one has it."""
    nodes = []
    walk(window, nodes)
    hits = [named(n) for n in nodes if named(n).startswith("Open ") and pyatspi.STATE_FOCUSED in states(n)]
    return hits[0] if len(hits) == 1 else (hits or None)


def wait_focused_tile(window, want):
    deadline = time.monotonic() + CEILING
    now = None
    while time.monotonic() < deadline:
        now = focused_tile(window)
        if now == want:
            return None
        time.sleep(0.2)
    return f"the focus is on {now!r}, not on {want!r}"


def check_home_walk(app):
    window = window_named(app, "Orlen")
    # Read once home has settled: a launch still making its rows and tiles lets some go.
    settle(window)
    nodes, faults = check_home(window)
    return nodes, faults + check_home_mark(app, window)


def check_home_mark(app, window):
    """The grid's cursor and the keyboard focus are one mark a screen reader
    follows: the menu's "Cursor Into the Channels" puts the focus on the first
    tile, Right moves it to the next, Tab to the one after."""
    nodes = []
    walk(window, nodes)
    tiles = [named(n) for n in nodes if named(n).startswith("Open ") and role(n) == pyatspi.ROLE_PUSH_BUTTON
             and states(n) & {pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE}]
    faults = [f"the tile {t!r} is not focusable" for t in tiles
              if not any(named(n) == t and pyatspi.STATE_FOCUSABLE in states(n) for n in nodes)]
    if len(tiles) < 3:
        return faults + [f"only {len(tiles)} tiles showing"]
    subprocess.run(["xdotool", "search", "--name", "^Orlen$", "windowactivate", "--sync"], check=False,
                   capture_output=True, timeout=60)
    app_action(app.get_process_id(), "menu", "perform:focusChannels")
    for want, keys in ((tiles[0], None), (tiles[1], "Right"), (tiles[2], "Tab")):
        if keys:
            # Typed, not sent to a window: the toolkit does not take keys sent to a window.
            subprocess.run(["xdotool", "key", keys], check=False, capture_output=True, timeout=60)
        fault = wait_focused_tile(window, want)
        if fault:
            return faults + [f"after {keys or 'Cursor Into the Channels'}: {fault}"]
        log(f"home: {keys or 'Cursor Into the Channels'} -> {want} focused")
    return faults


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


def dump(app):
    for w in app:
        nodes = []
        walk(w, nodes)
        for n in nodes:
            st = sorted(str(s).split("ATSPI_STATE_")[-1].split(" ")[0] for s in states(n))
            log(role_name(n), repr(named(n)), st, actions(n))


def find(root, name, role=None, action=None):
    """The first showing element under `root` named `name` (of `role`, with
    `action`), once it is there."""
    deadline = time.monotonic() + CEILING
    while time.monotonic() < deadline:
        nodes = []
        walk(root, nodes)
        for n in nodes:
            try:
                if (n.name or "") != name or (role is not None and n.getRole() != role):
                    continue
                if action is not None and action not in actions(n):
                    continue
                if pyatspi.STATE_SHOWING in states(n) or pyatspi.STATE_VISIBLE in states(n):
                    return n
            except Exception:
                pass
        time.sleep(0.2)
    raise SystemExit(f"FAILED: no {name!r} to be found")


def press(node, action):
    """Runs `action` on `node` as a screen reader's command does."""
    names = actions(node)
    if action not in names:
        raise SystemExit(f"FAILED: {node.name!r} has no action {action!r}: {names}")
    node.queryAction().doAction(names.index(action))


def app_bus_name(pid):
    """The application's name on the session bus, as its process owns it."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    names = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                          None, None, Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    for n in names:
        if not n.startswith("com.marivone.orlen"):
            continue
        try:
            owner = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetConnectionUnixProcessID", GLib.Variant("(s)", (n,)), None,
                                  Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        except Exception:
            continue
        if owner == pid:
            return bus, n, "/" + n.replace(".", "/").replace("-", "_")
    raise SystemExit(f"FAILED: no bus name of pid {pid}")


def send(bus, name, path, interface, method, body):
    """A call not waited for: one that opens a modal card answers once the card closes."""
    from gi.repository import Gio
    message = Gio.DBusMessage.new_method_call(name, path, interface, method)
    message.set_body(body)
    message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
    bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
    bus.flush_sync(None)


def open_file(pid, path):
    """Hands `path` to the running application, as a second launch with the file does."""
    from gi.repository import GLib
    bus, name, object_path = app_bus_name(pid)
    send(bus, name, object_path, "org.gtk.Application", "Open",
         GLib.Variant("(assa{sv})", (["file://" + path], "", {})))


def app_action(pid, name, parameter=None):
    """Activates the application's action `name`, as the desktop's own launchers do."""
    from gi.repository import GLib
    bus, bus_name, path = app_bus_name(pid)
    args = [GLib.Variant("s", parameter)] if parameter is not None else []
    send(bus, bus_name, path, "org.gtk.Actions", "Activate", GLib.Variant("(sava{sv})", (name, args, {})))


# The five layouts of Coming Soon, as their capsules read.
LAYOUTS = ["Month grid", "Show board", "Agenda", "Poster timeline", "Shelves"]
COMING_SOON = [
    (pyatspi.ROLE_PUSH_BUTTON, "Channels", set()),
    (pyatspi.ROLE_PUSH_BUTTON, "Everything", {pyatspi.STATE_SELECTED}),
    (pyatspi.ROLE_PUSH_BUTTON, "Episodes", set()),
    (pyatspi.ROLE_PUSH_BUTTON, "Films", set()),
] + [(pyatspi.ROLE_PUSH_BUTTON, name, set()) for name in LAYOUTS]


# A month grid's day, as a screen reader says it: the long date, then what
# the day holds or "nothing".
SPOKEN_DAY = re.compile(r"^(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), [A-Z][a-z]{2} \d{1,2}, "
                        r"(nothing|\d+ (episode|film)s?(, \d+ films?)?)$")
MORE_EPISODES = re.compile(r"^\d+ more episodes on [A-Z][a-z]+day, [A-Z][a-z]{2} \d{1,2}$")


def outline(window):
    nodes = []
    walk(window, nodes)
    return [(role(n), named(n)) for n in nodes]


def settle(window):
    last, deadline = None, time.monotonic() + CEILING
    while time.monotonic() < deadline:
        now = outline(window)
        if now == last:
            return
        last = now
        time.sleep(0.2)


def pressable(nodes):
    """The buttons a screen reader cannot press: those without an action."""
    return [n for n in nodes if role(n) == pyatspi.ROLE_PUSH_BUTTON and not actions(n)]


def check_coming_soon(app):
    window = window_named(app, "Orlen")
    press(find(window, "Coming soon", pyatspi.ROLE_PUSH_BUTTON, "row.activate"), "row.activate")
    find(window, "Shelves", pyatspi.ROLE_PUSH_BUTTON)
    walked, faults = 0, []
    for layout in LAYOUTS:
        press(find(window, layout, pyatspi.ROLE_PUSH_BUTTON, "button.activate"), "button.activate")
        deadline = time.monotonic() + CEILING
        while time.monotonic() < deadline:
            capsule = find(window, layout, pyatspi.ROLE_PUSH_BUTTON, "button.activate")
            if pyatspi.STATE_SELECTED in states(capsule):
                break
            time.sleep(0.2)
        else:
            faults.append(f"pressing the {layout!r} capsule did not select it")
            continue
        # The page is built again for the layout: read it once it has settled,
        # when two readings of the window a moment apart name the same things.
        settle(window)
        nodes, layout_faults = check(window, COMING_SOON)
        layout_faults += [f"a button without an action: {describe(n)}" for n in pressable(nodes)]
        if layout == "Month grid":
            days = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and SPOKEN_DAY.match(n.name or "")
                    and "button.activate" in actions(n)]
            if len(days) < 28:
                layout_faults.append(f"only {len(days)} day cells read by their date: {days}")
            if not any("nothing" in d for d in days) or all("nothing" in d for d in days):
                layout_faults.append(f"the day cells do not say what they hold: {days}")
            if not any(MORE_EPISODES.match(n.name or "") for n in nodes):
                layout_faults.append("no day's more-episodes link read as such")
        walked += len(nodes)
        faults += [f"{layout}: {f}" for f in layout_faults]
        log(f"coming soon, {layout}: {len(nodes)} nodes")
    return walked, faults


PAIRING = [
    (pyatspi.ROLE_PUSH_BUTTON, "Pair with This Computer\u2026", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_PUSH_BUTTON, "Give Back to Apple TV\u2026", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_PUSH_BUTTON, "More Remote Settings\u2026", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_PUSH_BUTTON, "Record What the Remote Sends", {pyatspi.STATE_FOCUSABLE}),
]


def check_pairing(app):
    window_named(app, "Orlen")
    # Window > Apple TV Remote, through the application's own action.
    app_action(app.get_process_id(), "open-window", "siri-remote-wizard")
    window = window_named(app, "Apple TV Remote")
    find(window, "Pair with This Computer\u2026", pyatspi.ROLE_PUSH_BUTTON)
    nodes, faults = check(window, PAIRING)
    # The remote's diagram is one picture, read by what it shows.
    pictures = [n for n in nodes if n.getRole() == pyatspi.ROLE_IMAGE and (n.name or "").startswith(
        "What the Siri Remote does in Orlen")]
    if len(pictures) != 1:
        faults.append(f"{len(pictures)} pictures of the remote read by what they show")
    elif pictures[0].childCount:
        faults.append("the remote's picture is read piece by piece")
    return nodes, faults


# A notice card: Help > What's New in a build with no release notes.
ALERT_TITLE = "No Release Notes in This Build"
ALERT_MESSAGE = "This build of Orlen Player has no update feed, so it has no release notes to show."


def check_alert(app):
    window = window_named(app, "Orlen")
    app_action(app.get_process_id(), "menu", "whatsNew")
    card = find(window, ALERT_TITLE, pyatspi.ROLE_DIALOG)
    nodes, faults = check(window, [(pyatspi.ROLE_DIALOG, ALERT_TITLE, {pyatspi.STATE_MODAL}),
                                   (pyatspi.ROLE_HEADING, ALERT_TITLE, set()),
                                   (pyatspi.ROLE_LABEL, ALERT_MESSAGE, set()),
                                   (pyatspi.ROLE_PUSH_BUTTON, "OK", {pyatspi.STATE_FOCUSABLE})])
    inside = []
    walk(card, inside)
    # Announced as it opens: the focus is on its default button, inside the card.
    focused = [n for n in nodes if pyatspi.STATE_FOCUSED in states(n)]
    if [n.name for n in focused] != ["OK"] or focused[0] not in inside:
        faults.append(f"the focus is on {[describe(n) for n in focused]}, not on the card's OK")
    # A notice has the one button.
    for n in inside:
        if n is not card and n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name not in ("OK",):
            faults.append(f"a button on the card other than OK: {describe(n)}")
    press(find(card, "OK", pyatspi.ROLE_PUSH_BUTTON, "click"), "click")
    deadline = time.monotonic() + CEILING
    while time.monotonic() < deadline:
        left = []
        walk(window, left)
        if not any(named(n) == ALERT_TITLE and role(n) == pyatspi.ROLE_DIALOG for n in left):
            break
        time.sleep(0.2)
    else:
        faults.append("OK did not close the card")
    return nodes, faults


def check_library(app):
    """The library as the sidebar's Library rows show it: everyone's, then
    the music and the video of a library with nothing in it yet."""
    window = window_named(app, "Orlen")
    walked, faults = 0, []
    for row in ("Everyone", "Music", "Video"):
        press(find(window, row, pyatspi.ROLE_PUSH_BUTTON, "row.activate"), "row.activate")
        find(window, "Nothing matches", pyatspi.ROLE_LABEL)
        nodes, row_faults = check(window, [(pyatspi.ROLE_LABEL, "Nothing matches", set()),
                                           (pyatspi.ROLE_LABEL, "Try a different search, or switch modes.", set())])
        selected = [n.name for n in nodes if role(n) == pyatspi.ROLE_PUSH_BUTTON and "row.activate" in actions(n)
                    and pyatspi.STATE_SELECTED in states(n)]
        # Whose library ("Everyone") and which kind are chosen apart: both lit rows are selected.
        if row not in selected or "Home" in selected:
            row_faults.append(f"the selected sidebar rows are {selected}, without {row!r}")
        walked += len(nodes)
        faults += [f"{row}: {f}" for f in row_faults]
        log(f"library {row!r}: {len(nodes)} nodes")
    return walked, faults


def check_menu(app):
    """The sidebar's Orlen menu: the open list is a menu read by the button's
    name, its rows menu items a screen reader can run."""
    window = window_named(app, "Orlen")
    press(find(window, "Orlen menu", pyatspi.ROLE_PUSH_BUTTON, "click"), "click")
    menu = find(window, "Orlen menu", pyatspi.ROLE_MENU)
    nodes, faults = check(window, [(pyatspi.ROLE_MENU, "Orlen menu", set()),
                                   (pyatspi.ROLE_MENU_ITEM, "Settings\u2026", set()),
                                   (pyatspi.ROLE_MENU_ITEM, "About Orlen Player", set())])
    rows = [n for n in menu if n is not None and role(n) == pyatspi.ROLE_MENU_ITEM]
    for n in rows:
        if "row.activate" not in actions(n):
            faults.append(f"the menu row {n.name!r} cannot be run: {actions(n)}")
    settings = [n for n in rows if n.name == "Settings\u2026"]
    if settings and "row.activate" in actions(settings[0]):
        press(settings[0], "row.activate")
        window_named(app, "Settings")
    return nodes, faults


QUICK_PLAYER = [
    (pyatspi.ROLE_PUSH_BUTTON, "Play or pause (Space)", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_PUSH_BUTTON, "Back 10 seconds (\u2190 or Z)", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_PUSH_BUTTON, "Ahead 10 seconds (\u2192 or X)", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_PUSH_BUTTON, "Full screen (F)", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_PUSH_BUTTON, "Subtitles, audio, chapters and window", {pyatspi.STATE_FOCUSABLE}),
]


def check_quick_player(app, clip):
    """The Quick Player's window over a clip handed to the running copy."""
    window_named(app, "Orlen")
    open_file(app.get_process_id(), clip)
    title = clip.rsplit("/", 1)[-1].rsplit(".", 1)[0]
    window = window_named(app, title)
    find(window, "Play or pause (Space)", pyatspi.ROLE_PUSH_BUTTON, "click")
    return check(window, QUICK_PLAYER)


def open_pane(app, pane):
    """The Settings window, opened through the application's action, on `pane`."""
    app_action(app.get_process_id(), "settings")
    settings = window_named(app, "Settings")
    sections = find(settings, "Settings sections", pyatspi.ROLE_LIST)
    names = [c.name for c in sections]
    sections.querySelection().selectChild(names.index(pane))
    return settings


def open_menu(window, owner, action, name):
    """Runs `action` on `owner` until the menu `name` shows, asking again every
    few seconds: on a loaded machine a first request has been seen to leave no
    menu (the window not ready to hold a popup yet)."""
    deadline = time.monotonic() + CEILING
    while time.monotonic() < deadline:
        press(owner, action)
        again = time.monotonic() + 5
        while time.monotonic() < min(again, deadline):
            nodes = []
            walk(window, nodes)
            for n in nodes:
                if role(n) == pyatspi.ROLE_MENU and named(n) == name and pyatspi.STATE_VISIBLE in states(n):
                    return n
            time.sleep(0.2)
    raise SystemExit(f"FAILED: the menu {name!r} did not open")


def check_row_menus(app):
    """The sidebar's own menus (GTK's popover menus): a channel row's and a
    section header's, each read by the row it belongs to, none by a type name."""
    window = window_named(app, "Orlen")
    walked, faults = 0, []
    for row, action, menu_name, entry in (("Netflix", "menu.popup", "Netflix", "Remove from home"),
                                          ("TV Channels, expanded", "menu.popup", "TV Channels", None)):
        menu = open_menu(window, find(window, row, pyatspi.ROLE_PUSH_BUTTON, action), action, menu_name)
        expected = [(pyatspi.ROLE_MENU, menu_name, set())]
        if entry:
            expected.append((pyatspi.ROLE_MENU_ITEM, entry, {pyatspi.STATE_FOCUSABLE}))
        nodes, menu_faults = check(window, expected)
        inside = []
        walk(menu, inside)
        items = [n for n in inside if role(n) == pyatspi.ROLE_MENU_ITEM]
        if not items:
            menu_faults.append(f"the {menu_name!r} menu holds no menu items")
        for n in items:
            if not actions(n):
                menu_faults.append(f"the menu item {n.name!r} cannot be run")
        walked += len(nodes)
        faults += [f"{menu_name} menu: {f}" for f in menu_faults]
        log(f"the {menu_name!r} menu: {len(inside)} nodes")
        # Escape closes it, as it would for a person.
        subprocess.run(["xdotool", "key", "Escape"], check=False, capture_output=True, timeout=60)
        deadline = time.monotonic() + CEILING
        while time.monotonic() < deadline:
            left = []
            walk(window, left)
            if not any(role(n) == pyatspi.ROLE_MENU and named(n) == menu_name and
                       pyatspi.STATE_VISIBLE in states(n) for n in left):
                break
            time.sleep(0.2)
    return walked, faults


PICKER = [
    (pyatspi.ROLE_PUSH_BUTTON, "Add a site by URL\u2026", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_PUSH_BUTTON, "Done", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_LABEL, "TV Channels", set()),
    (pyatspi.ROLE_LABEL, "Music Channels", set()),
]


def check_picker(app):
    """The service picker: each hidden service one group read by its name,
    its "Open" and "Add" inside it."""
    window = window_named(app, "Orlen")
    press(find(window, "Add a service", pyatspi.ROLE_PUSH_BUTTON, "row.activate"), "row.activate")
    sheet = window_named(app, "Add a service")
    find(sheet, "Done", pyatspi.ROLE_PUSH_BUTTON)
    settle(sheet)
    nodes, faults = check(sheet, PICKER)
    # GTK 4.8 sends a group as a panel.
    groups = [n for n in nodes if role(n) in (pyatspi.ROLE_PANEL, pyatspi.ROLE_GROUPING) and named(n)]
    if len(groups) < 3:
        faults.append(f"only {len(groups)} services read as named groups")
    for g in groups:
        inside = []
        walk(g, inside)
        buttons = sorted(named(n) for n in inside if role(n) == pyatspi.ROLE_PUSH_BUTTON)
        if buttons not in (["Add", "Open"], []):
            faults.append(f"the service {g.name!r} holds the buttons {buttons}")
        if not any(role(n) == pyatspi.ROLE_LABEL and named(n) == g.name for n in inside):
            faults.append(f"the service {g.name!r} does not show its name")
    return nodes, faults


def check_strip(app):
    """The icon strip: the sidebar closed with the "Icon strip" look, every
    place a button a screen reader can press, read by its title."""
    window = window_named(app, "Orlen")
    settings = open_pane(app, "Navigation")
    choice = find(settings, "Icon strip", pyatspi.ROLE_PUSH_BUTTON, "click")
    press(choice, "click")
    # Chosen once the segment reads pressed; the sidebar takes the look from the stored choice.
    deadline = time.monotonic() + CEILING
    while pyatspi.STATE_PRESSED not in states(choice) and time.monotonic() < deadline:
        time.sleep(0.2)
    press(settings, "window.close")
    press(find(window, "Close the sidebar", pyatspi.ROLE_PUSH_BUTTON, "click"), "click")
    # The strip shows once the wide sidebar's rows are gone.
    deadline = time.monotonic() + CEILING
    while time.monotonic() < deadline:
        nodes = []
        walk(window, nodes)
        if not any("row.activate" in actions(n) and named(n) == "Netflix" and
                   pyatspi.STATE_VISIBLE in states(n) for n in nodes):
            break
        time.sleep(0.2)
    else:
        return [], ["the wide sidebar did not close"]
    find(window, "Netflix", pyatspi.ROLE_PUSH_BUTTON)
    # The strip's places come a moment after its first button (a slow player
    # was read half made: the close button gone, the rest missing), so it is
    # read again until it holds them all or the ceiling passes.
    deadline = time.monotonic() + CEILING
    while True:
        settle(window)
        nodes, faults = check(window, [(pyatspi.ROLE_PUSH_BUTTON, "Close the sidebar", {pyatspi.STATE_FOCUSABLE}),
                                       (pyatspi.ROLE_PUSH_BUTTON, "Home", {pyatspi.STATE_FOCUSABLE, pyatspi.STATE_SELECTED}),
                                       (pyatspi.ROLE_PUSH_BUTTON, "Netflix", {pyatspi.STATE_FOCUSABLE}),
                                       (pyatspi.ROLE_PUSH_BUTTON, "Add a service", {pyatspi.STATE_FOCUSABLE}),
                                       (pyatspi.ROLE_PUSH_BUTTON, "Library", {pyatspi.STATE_FOCUSABLE})])
        if not faults or time.monotonic() >= deadline:
            break
        time.sleep(0.2)
    lit = [named(n) for n in nodes if role(n) == pyatspi.ROLE_PUSH_BUTTON and pyatspi.STATE_SELECTED in states(n)]
    if lit != ["Home"]:
        faults.append(f"the selected strip places are {lit}, not only Home")
    faults += [f"a button without an action: {describe(n)}" for n in pressable(nodes)]
    return nodes, faults


def check_wizard(app):
    """The permission wizard, as the Remote pane opens it: in a fresh home
    the Apple TV remote's access is not granted (the pointer's is, on X11,
    which is why the pointer's set-up never shows here), so switching the
    remote on asks for it."""
    window_named(app, "Orlen")
    settings = open_pane(app, "Remote")
    use = find(settings, "Use an Apple TV Siri Remote with Orlen", pyatspi.ROLE_CHECK_BOX, "toggle")
    # Switched on without the access, the remote asks for it: the permission window opens.
    if pyatspi.STATE_CHECKED not in states(use):
        press(use, "toggle")
    wizard = permission_window(app)
    settle(wizard)
    # On X11 the pointer needs no grant: its row is done; the remote's asks.
    nodes, faults = check(wizard, [(pyatspi.ROLE_LABEL, "Set up Orlen Player", set()),
                                   (pyatspi.ROLE_LABEL, "Pointer control is done", set()),
                                   (pyatspi.ROLE_PUSH_BUTTON, "Allow", {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_PUSH_BUTTON, "Done", {pyatspi.STATE_FOCUSABLE})])
    buttons = [n for n in nodes if role(n) == pyatspi.ROLE_PUSH_BUTTON and states(n) & {pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE}]
    if not buttons:
        faults.append("the permission window shows no button")
    faults += [f"a button without an action: {describe(n)}" for n in pressable(nodes)]
    return nodes, faults


def permission_window(app):
    deadline = time.monotonic() + CEILING
    while time.monotonic() < deadline:
        for w in app:
            if w is not None and named(w).endswith(" Permissions") and pyatspi.STATE_SHOWING in states(w):
                return w
        time.sleep(0.2)
    raise SystemExit("FAILED: no permission window; have " + ", ".join(repr(w.name) for w in app))


def player_state(pid):
    """What the player is doing when a walk gives up on it: the windows it
    answers with on the accessibility bus itself (not the library's copy of
    its tree) and how long it takes to answer, then every thread's stack."""
    from gi.repository import Gio, GLib
    root = "/org/a11y/atspi/accessible/root"
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None,
                                    Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

        def call(name, path, interface, method, args=None, timeout=10000):
            return bus.call_sync(name, path, interface, method, args, None, Gio.DBusCallFlags.NONE, timeout,
                                 None).unpack()

        def name_of(owner, path):
            return call(owner, path, "org.freedesktop.DBus.Properties", "Get",
                        GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")))[0]

        for owner, _ in call("org.a11y.atspi.Registry", root, "org.a11y.atspi.Accessible", "GetChildren")[0]:
            try:
                if call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "GetConnectionUnixProcessID", GLib.Variant("(s)", (owner,)))[0] != pid:
                    continue
            except GLib.Error:
                continue
            started = time.monotonic()
            try:
                windows = call(owner, root, "org.a11y.atspi.Accessible", "GetChildren", timeout=30000)[0]
                names = [f"{name_of(o, p)!r}" for o, p in windows]
                log(f"player: answered the accessibility bus in {time.monotonic() - started:.1f} s, "
                    f"windows {', '.join(names) or 'none'}")
            except GLib.Error as e:
                log(f"player: no answer on the accessibility bus after {time.monotonic() - started:.1f} s: "
                    f"{e.message}")
    except GLib.Error as e:
        log(f"player: the accessibility bus could not be asked: {e.message}")
    try:
        out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "set pagination off",
                              "-ex", "thread apply all bt 30"], capture_output=True, text=True, timeout=120).stdout
        for line in out.splitlines():
            if line.startswith(("Thread ", "#")):
                log("player stack:", line)
    except (OSError, subprocess.TimeoutExpired) as e:
        log(f"player: no stacks ({e})")


def prompt_lines(log_file):
    try:
        with open(log_file) as f:
            return [line.rstrip("\n") for line in f]
    except OSError:
        return []


# The remote's row and the grant card while the password prompt is open.
REMOTE = "Remote buttons"
PROMPT_OPEN = [
    (pyatspi.ROLE_PUSH_BUTTON, f"Finish {REMOTE} in the password prompt", {pyatspi.STATE_FOCUSABLE, pyatspi.STATE_FOCUSED}),
    (pyatspi.ROLE_LABEL, "Pointer control is done", set()),
    (pyatspi.ROLE_PUSH_BUTTON, "Done", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_PANEL, f"Allow {REMOTE} for Orlen Player", {pyatspi.STATE_FOCUSABLE}),
    (pyatspi.ROLE_FILLER, f"Allow {REMOTE} for Orlen Player. Type your password in the prompt, or copy the command "
                          "and run it in a terminal.", set()),
    (pyatspi.ROLE_FILLER, "Copy command", set()),
]

# Once the person closed the prompt: the card reads why, the row starts the step again.
PROMPT_CLOSED = [
    (pyatspi.ROLE_FILLER, f"Allow {REMOTE} for Orlen Player. The password prompt was closed. Press Allow to try again.",
     set()),
] + [e for e in PROMPT_OPEN if e[0] != pyatspi.ROLE_FILLER or e[1] == "Copy command"]


def description(node):
    try:
        return node.description or ""
    except Exception:
        return ""


def check_permission_after_allow(app, log_file, closed):
    """The permission window after the remote's "Allow": the prompt standing
    in for pkexec is asked once for the remote's rule, then either holds its
    password prompt open (the window waits for it) or answers that the
    person closed it (the window says so and offers "Allow" again)."""
    wizard = permission_window(app)
    settle(wizard)
    allow = find(wizard, "Allow", pyatspi.ROLE_PUSH_BUTTON)
    press(allow, (actions(allow) or ["no action"])[0])
    deadline = time.monotonic() + CEILING
    while time.monotonic() < deadline and not prompt_lines(log_file):
        time.sleep(0.2)
    faults = []
    asked = prompt_lines(log_file)
    if len(asked) != 1 or not re.fullmatch(r"--disable-internal-agent /\S+/orlen-access-helper remote-access install",
                                           asked[0]):
        faults.append(f"the prompt was asked {asked!r}, not once for the remote's rule")
    expected = PROMPT_CLOSED if closed else PROMPT_OPEN
    # The state shows once the route's answer is in: wait for its first mark.
    until_read(wizard, expected[0][1], expected[0][0], faults, "Allow")
    settle(wizard)
    nodes, more = check(wizard, expected)
    faults += more
    faults += [f"a button without an action: {describe(n)}" for n in pressable(nodes)]
    if not closed:
        # The row waits: no "Allow" to press twice while the prompt is open.
        if showing(wizard, "Allow", pyatspi.ROLE_PUSH_BUTTON):
            faults.append("an Allow button still shows while the prompt is open")
        placeholder = [n for n in nodes if named(n) == PROMPT_OPEN[0][1]]
        if placeholder and description(placeholder[0]) != "Starts this step again":
            faults.append(f"the row's description is {description(placeholder[0])!r}")
        tile = [n for n in nodes if named(n) == "Copy command" and role_is(n, pyatspi.ROLE_FILLER)]
        if tile and not re.fullmatch(r"sudo '/\S+/orlen-access-helper' remote-access install", description(tile[0])):
            faults.append(f"the command tile describes {description(tile[0])!r}, not the remote's command")
    return nodes, faults


# The generated library (run-walker makes it): a film and two songs.
FILM_TILE = "Harbour Lights (2019), your library"
SONG_TILE = "01 Tide Song 1, your library"


def check_library_items(app):
    """A library with items: each shelf a list read by its title, each tile
    one button read as the title and whose it is, the list's own item read
    the same."""
    window = window_named(app, "Orlen")
    press(find(window, "Everyone", pyatspi.ROLE_PUSH_BUTTON, "row.activate"), "row.activate")
    find(window, FILM_TILE, pyatspi.ROLE_PUSH_BUTTON, "click")
    find(window, SONG_TILE, pyatspi.ROLE_PUSH_BUTTON, "click")
    settle(window)
    nodes, faults = check(window, [(pyatspi.ROLE_LIST, "Films", {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_LIST, "Music", {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_LIST_ITEM, FILM_TILE, {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_PUSH_BUTTON, FILM_TILE, {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_PUSH_BUTTON, SONG_TILE, {pyatspi.STATE_FOCUSABLE})])
    faults += [f"a button without an action: {describe(n)}" for n in pressable(nodes)]
    return nodes, faults


def check_music(app):
    """Music while it plays: a song of the library started from its tile,
    the player's bar read with its title and a "Pause" button."""
    window = window_named(app, "Orlen")
    press(find(window, "Music", pyatspi.ROLE_PUSH_BUTTON, "row.activate"), "row.activate")
    press(find(window, SONG_TILE, pyatspi.ROLE_PUSH_BUTTON, "click"), "click")
    find(window, "Pause", pyatspi.ROLE_PUSH_BUTTON, "click")
    settle(window)
    nodes, faults = check(window, [(pyatspi.ROLE_PUSH_BUTTON, "Pause", {pyatspi.STATE_FOCUSABLE})])
    faults += [f"a button without an action: {describe(n)}" for n in pressable(nodes)]
    # Paused from the reader, the button says so.
    press(find(window, "Pause", pyatspi.ROLE_PUSH_BUTTON, "click"), "click")
    find(window, "Play", pyatspi.ROLE_PUSH_BUTTON, "click")
    return nodes, faults


# The generated album, as the Dropbox music store makes it (run-walker).
ALBUM_TILE = "Low Water, The Walkers, 2 tracks"


def showing(window, name, role):
    nodes = []
    walk(window, nodes)
    return any(named(n) == name and role_is(n, role) and states(n) & {pyatspi.STATE_SHOWING, pyatspi.STATE_VISIBLE}
               for n in nodes)


def role_is(node, want):
    return role(node) == want


def until_read(window, name, role, faults, after):
    """Waits for `name` read as `role`; a fault saying what it followed when it never is."""
    deadline = time.monotonic() + CEILING
    while time.monotonic() < deadline:
        if showing(window, name, role):
            return True
        time.sleep(0.2)
    faults.append(f"after {after}: no {name!r}")
    return False


def check_music_transport(app):
    """The music transport while an album of the Dropbox music store plays:
    previous, play or pause, next, shuffle and repeat read by what they do and
    the next track named; each pressed from the reader reads its new state."""
    window = window_named(app, "Orlen")
    press(find(window, "Music", pyatspi.ROLE_PUSH_BUTTON, "row.activate"), "row.activate")
    press(find(window, ALBUM_TILE, pyatspi.ROLE_PUSH_BUTTON, "click"), "click")
    find(window, "Track 1, Tide Song 1", pyatspi.ROLE_PUSH_BUTTON, "click")
    press(find(window, "Play", pyatspi.ROLE_PUSH_BUTTON, "click"), "click")
    played = time.monotonic()
    find(window, "Pause", pyatspi.ROLE_PUSH_BUTTON, "click")
    settle(window)
    nodes, faults = check(window, [(pyatspi.ROLE_PUSH_BUTTON, "Previous track", {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_PUSH_BUTTON, "Pause", {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_PUSH_BUTTON, "Next track", {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_PUSH_BUTTON, "Shuffle off", {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_PUSH_BUTTON, "Repeat off", {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_LABEL, "Next: Tide Song 2", set())])
    faults += [f"a button without an action: {describe(n)}" for n in pressable(nodes)]
    if faults:
        return nodes, faults
    # Each button pressed from the reader: its name says what it does now.
    steps = [("Shuffle off", "Shuffle on"), ("Shuffle on", "Shuffle off"),
             ("Repeat off", "Repeat all"), ("Repeat all", "Repeat one"), ("Repeat one", "Repeat off")]
    for button, then in steps:
        press(find(window, button, pyatspi.ROLE_PUSH_BUTTON, "click"), "click")
        if not until_read(window, then, pyatspi.ROLE_PUSH_BUTTON, faults, button):
            return nodes, faults
        log(f"music transport: {button} -> {then}")
    # Next plays the second track: nothing is next then; Pause reads Play.
    # The first track must still be the one playing: one that ended by itself
    # has moved the queue on already, and Next on the last track stops.
    since = time.monotonic() - played
    if not showing(window, "Next: Tide Song 2", pyatspi.ROLE_LABEL):
        faults.append(f"the first track no longer played {since:.1f} s after Play, before Next was pressed")
        return nodes, faults
    log(f"music transport: Next pressed {since:.1f} s after Play")
    press(find(window, "Next track", pyatspi.ROLE_PUSH_BUTTON, "click"), "click")
    deadline = time.monotonic() + CEILING
    while showing(window, "Next: Tide Song 2", pyatspi.ROLE_LABEL) and time.monotonic() < deadline:
        time.sleep(0.2)
    if showing(window, "Next: Tide Song 2", pyatspi.ROLE_LABEL):
        faults.append("Next track left \"Next: Tide Song 2\" read")
    press(find(window, "Pause", pyatspi.ROLE_PUSH_BUTTON, "click"), "click")
    until_read(window, "Play", pyatspi.ROLE_PUSH_BUTTON, faults, "Pause")
    return nodes, faults


def add_site(app, address, name):
    """Adds the site `address` as the channel `name` through the service
    picker's form, as a person types it."""
    window = window_named(app, "Orlen")
    press(find(window, "Add a service", pyatspi.ROLE_PUSH_BUTTON, "row.activate"), "row.activate")
    sheet = window_named(app, "Add a service")
    press(find(sheet, "Add a site by URL\u2026", pyatspi.ROLE_PUSH_BUTTON, "click"), "click")
    fields = []
    deadline = time.monotonic() + CEILING
    while len(fields) < 2 and time.monotonic() < deadline:
        nodes = []
        walk(sheet, nodes)
        fields = [n for n in nodes if role(n) == pyatspi.ROLE_TEXT and pyatspi.STATE_EDITABLE in states(n)
                  and pyatspi.STATE_VISIBLE in states(n)]
        time.sleep(0.2)
    if len(fields) < 2:
        raise SystemExit(f"FAILED: the add-site form shows {len(fields)} fields")
    fields[0].queryEditableText().setTextContents(address)
    fields[1].queryEditableText().setTextContents(name)
    nodes = []
    walk(sheet, nodes)
    # The form's own Add, outside every service's group.
    adds = [n for n in nodes if named(n) == "Add" and role(n) == pyatspi.ROLE_PUSH_BUTTON and "click" in actions(n)
            and not any(role(p) == pyatspi.ROLE_PANEL and named(p) for p in ancestors(n))]
    if not adds:
        raise SystemExit("FAILED: no Add button of the add-site form")
    press(adds[0], "click")
    return window


def ancestors(node):
    out = []
    try:
        n = node.parent
        while n is not None and len(out) < 50:
            out.append(n)
            n = n.parent
    except Exception:
        pass
    return out


def check_channel(app, address):
    """A channel page of the tests' own, served on loopback, added through
    the service picker and opened from its sidebar row."""
    window = add_site(app, address, "Loopback Page")
    press(find(window, "Loopback Page", pyatspi.ROLE_PUSH_BUTTON, "row.activate"), "row.activate")
    # The channel's bar: back home, its name, reload.
    find(window, "Reload", pyatspi.ROLE_PUSH_BUTTON, "click")
    settle(window)
    nodes, faults = check(window, [(pyatspi.ROLE_PUSH_BUTTON, "Home", {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_LABEL, "Loopback Page", set()),
                                   (pyatspi.ROLE_FILLER, "Loopback Page", set()),
                                   (pyatspi.ROLE_PUSH_BUTTON, "Reload", {pyatspi.STATE_FOCUSABLE})])
    if any(named(n) == "Try again" and pyatspi.STATE_VISIBLE in states(n) for n in nodes):
        faults.append("the page did not arrive: the error card shows")
    return nodes, faults


def check_channel_error(app, address):
    """The card a channel shows when its page does not arrive: a loopback
    address nothing answers on. Read with its title as a heading, its two
    buttons, the focus on "Try again"."""
    window = add_site(app, address, "Silent Page")
    press(find(window, "Silent Page", pyatspi.ROLE_PUSH_BUTTON, "row.activate"), "row.activate")
    again = find(window, "Try again", pyatspi.ROLE_PUSH_BUTTON, "click")
    settle(window)
    nodes, faults = check(window, [(pyatspi.ROLE_PUSH_BUTTON, "Try again", {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_PUSH_BUTTON, "Back to channels", {pyatspi.STATE_FOCUSABLE}),
                                   (pyatspi.ROLE_PUSH_BUTTON, "Reload", {pyatspi.STATE_FOCUSABLE})])
    headings = [named(n) for n in nodes if role(n) == pyatspi.ROLE_HEADING and named(n)]
    if not headings:
        faults.append("the card's title is not read as a heading")
    if pyatspi.STATE_FOCUSED not in states(again):
        faults.append("the focus is not on Try again as the card shows")
    return nodes, faults


def main():
    pid, screen = int(sys.argv[1]), sys.argv[2]
    app = find_app(pid)
    if screen == "dump":
        dump(app)
        return 0
    if screen.startswith("explore:"):
        # explore:STEP,STEP... runs the steps and prints every window.
        main_window = window_named(app, "Orlen")
        steps = screen.split(":", 1)[1]
        # Steps part at "|" when one names an element whose name holds a comma.
        for step in steps.split("|" if "|" in steps else ","):
            kind, _, arg = step.partition("=")
            if kind == "row":
                press(find(main_window, arg, action="row.activate"), "row.activate")
            elif kind == "menu":
                press(find(main_window, arg, action="menu.popup"), "menu.popup")
            elif kind == "press":
                press(find(app, arg, action="button.activate"), "button.activate")
            elif kind == "click":
                press(find(app, arg, action="click"), "click")
            elif kind == "do":
                # do=NAME:ACTION runs ACTION on the element NAME.
                name, _, action = arg.rpartition(":")
                press(find(app, name, action=action), action)
            elif kind == "action":
                name, _, parameter = arg.partition(":")
                app_action(pid, name, parameter or None)
            elif kind == "pane":
                open_pane(app, arg)
            elif kind == "sleep":
                time.sleep(float(arg))
            elif kind == "open":
                open_file(pid, arg)
            elif kind == "scene":
                app_action(pid, "open-window", arg)
            time.sleep(2)
        dump(app)
        return 0
    # Each screen's walk and what its count of nodes is logged as (none: the walk logs its own).
    walks = {
        "home": (lambda: check_home_walk(app), "home"),
        "settings": (lambda: check_settings(app), None),
        "library": (lambda: check_library(app), None),
        "menu": (lambda: check_menu(app), "menu"),
        "pairing": (lambda: check_pairing(app), "pairing"),
        "alert": (lambda: check_alert(app), "alert"),
        "comingsoon": (lambda: check_coming_soon(app), None),
        "rowmenus": (lambda: check_row_menus(app), None),
        "picker": (lambda: check_picker(app), "service picker"),
        "strip": (lambda: check_strip(app), "icon strip"),
        "wizard": (lambda: check_wizard(app), "permission window"),
        "libraryitems": (lambda: check_library_items(app), "library with items"),
        "music": (lambda: check_music(app), "music playing"),
        "musictransport": (lambda: check_music_transport(app), "music transport"),
    }
    if screen.startswith("channelerror:"):
        walks[screen] = (lambda: check_channel_error(app, screen.split(":", 1)[1]), "channel error card")
    if screen.startswith("channel:"):
        walks[screen] = (lambda: check_channel(app, screen.split(":", 1)[1]), "channel page")
    for state, closed in (("waiting:", False), ("asked:", True)):
        if screen.startswith(state):
            walks[screen] = (lambda closed=closed: check_permission_after_allow(app, screen.split(":", 1)[1], closed),
                             "permission window " + state.rstrip(":"))
    if screen.startswith("quickplayer:"):
        walks[screen] = (lambda: check_quick_player(app, screen.split(":", 1)[1]), "quick player")
    if screen not in walks:
        raise SystemExit(f"unknown screen {screen}")
    run, what = walks[screen]
    nodes, faults = run()
    if what:
        log(f"{what}: {len(nodes)} nodes")
    for f in faults:
        log("FAULT:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except SystemExit as given_up:
        # A wait that gave up says what the player was doing meanwhile.
        if isinstance(given_up.code, str) and given_up.code.startswith("FAILED"):
            player_state(int(sys.argv[1]))
        raise
