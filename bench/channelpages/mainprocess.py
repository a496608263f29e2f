#!/usr/bin/env python3
"""The program's main process with channel pages open, beside a one-view program.

mainprocess.py BUILD APART: serves a page on 127.0.0.1, gives a fresh profile six
of the user's own sites on it, and starts the program with the dispatch that
opens them in turn APART seconds apart (ORLEN_VERIFY_CHANNEL=sites). The main
process's proportional set is read once 1, 3 and 6 pages have been opened (a
moment before the next one opens), with the growth per extra page, and beside
it the main process of the one-view WebKitGTK program (bench_oneview_page)
showing the same page. The smaps table by kind of mapping of both main
processes says where the difference lives. The two are read a minute apart, so
the proportional set of their shared libraries moves with what else runs on
the machine then (bench/idle/idle.py says why): the resident set, the private
pages and the anonymous part of both print beside it, and the libraries each
maps that the other does not (the one-view program maps the playback engine
and FFmpeg with their dependencies, through the program's renderer choice it
draws by; the program's main process loads them on first use), with the
ratio read without the one-view program's own.
"""
import http.server
import json
import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from programs import private_kib, rollup_kib, stop  # noqa: E402

PAGE = b"""<!doctype html><html><head><title>Bench channel</title>
<style>body{font:16px sans-serif;background:#123;color:#eee} .tile{display:inline-block;width:180px;height:100px;margin:6px;background:#345}</style>
</head><body><h1>Channel</h1><div id="grid"></div><video id="v"></video><script>
for (let i = 0; i < 200; i++) { const d = document.createElement('div'); d.className = 'tile'; d.textContent = 'Title ' + i; grid.appendChild(d); }
</script></body></html>"""

SITES = 6
LIBRARIES_SHOWN = 12
READ_AT = (1, 3, 6)


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.split("?")[0] not in ("/", "/page.html"):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


def pss_kib(pid):
    return rollup_kib(pid).get("Pss", 0)


def kind(path):
    if not path:
        return "anonymous (malloc arenas, JS and GL heaps)"
    if path == "[heap]":
        return "malloc heap (brk)"
    if path.startswith("[stack"):
        return "stacks"
    if any(p in path for p in ("/dev/dri", "memfd:", "/dev/shm", "SYSV")):
        return "graphics and shared buffers"
    if any(p in path for p in (".ttf", ".otf", ".ttc", ".pfb", "fontconfig")):
        return "fonts"
    if ".so" in path:
        return "shared libraries"
    if path.startswith("["):
        return "kernel mappings"
    return "other files (ICU data, caches, locales)"


def smaps_by_kind(pid):
    out = {}
    current = None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                if line.startswith("Pss:"):
                    out[current] = out.get(current, 0) + int(line.split()[1])
                    continue
                head = line.split(None, 5)
                if head and "-" in head[0] and all(c in "0123456789abcdef-" for c in head[0]):
                    current = kind(head[5].strip() if len(head) > 5 else "")
    except OSError:
        pass
    return out


def libraries(pid):
    """{path: [resident kB, proportional kB]} of every shared library mapped."""
    out, current = {}, None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split(None, 5)
                if head and "-" in head[0] and all(c in "0123456789abcdef-" for c in head[0]):
                    path = head[5].strip() if len(head) > 5 else ""
                    current = out.setdefault(path, [0, 0]) if ".so" in path else None
                elif current is not None and line.startswith(("Rss:", "Pss:")):
                    current[0 if line.startswith("Rss:") else 1] += int(line.split()[1])
    except OSError:
        pass
    return out


def only_in(libs, others):
    """(count, resident kB, proportional kB) of the libraries in `libs` that `others` does not map."""
    alone = [kb for path, kb in libs.items() if path not in others]
    return len(alone), sum(kb[0] for kb in alone), sum(kb[1] for kb in alone)


HEAP_RESERVATION_KIB = 64 * 1024  # a thread arena's heap: 64 MiB reserved, aligned to its size


def arenas_and_threads(pid):
    """(thread arenas, their resident kB, threads) of the process: an arena's
    heap is the anonymous run of mappings that starts on a 64 MiB boundary
    and spans 64 MiB (its used part, then the reserved rest). An arena
    outlives the thread it was made for, so threads that have ended count."""
    spans = []
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split(None, 5)
                if head and "-" in head[0] and all(c in "0123456789abcdef-" for c in head[0]):
                    start, end = (int(x, 16) for x in head[0].split("-"))
                    spans.append([start, (end - start) // 1024, len(head) > 5 and bool(head[5].strip()), 0])
                elif line.startswith("Rss:") and spans:
                    spans[-1][3] = int(line.split()[1])
        threads = len(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return 0, 0, 0
    arenas, resident = 0, 0
    for i, (start, size, named, _) in enumerate(spans):
        if named or start % (HEAP_RESERVATION_KIB * 1024) or size > HEAP_RESERVATION_KIB:
            continue
        total, rss, j = 0, 0, i
        while j < len(spans) and not spans[j][2] and total < HEAP_RESERVATION_KIB:
            total, rss, j = total + spans[j][1], rss + spans[j][3], j + 1
        if total == HEAP_RESERVATION_KIB:
            arenas, resident = arenas + 1, resident + rss
    return arenas, resident, threads


def descendants(pid, name_prefix):
    """The processes under `pid` (at any depth: the web engine may start its
    processes through a sandbox) whose name starts `name_prefix`."""
    names, parents = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                text = f.read()
            names[int(entry)] = text[text.index("(") + 1:text.rindex(")")]
            parents[int(entry)] = int(text[text.rindex(")") + 2:].split()[1])
        except (OSError, ValueError):
            continue
    found = []
    for p, name in names.items():
        if not name.startswith(name_prefix):
            continue
        up, hops = parents.get(p, 0), 0
        while up > 1 and up != pid and hops < 16:
            up, hops = parents.get(up, 0), hops + 1
        if up == pid:
            found.append(p)
    return found


class Running:
    """A process the benchmark did not start itself (the program under a
    tool): its id, and whether it still runs."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        try:
            os.kill(self.pid, 0)
            with open(f"/proc/{self.pid}/stat") as f:
                return None if f.read().rsplit(")", 1)[1].split()[0] != "Z" else 0
        except OSError:
            return 0


def sleep_until(moment):
    while time.monotonic() < moment:
        time.sleep(min(0.2, moment - time.monotonic()))


def main():
    build, apart = sys.argv[1], float(sys.argv[2])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = f"http://127.0.0.1:{server.server_address[1]}"
    home = os.environ["HOME"]
    prefs = os.path.join(os.environ["XDG_CONFIG_HOME"], "com.marivone.orlen", "com.marivone.orlen.json")
    os.makedirs(os.path.dirname(prefs), exist_ok=True)
    sites = [{"id": f"site-{i}", "name": f"Site {i}", "url": f"{origin}/page.html?{i}", "hex": "2c2c2e"}
             for i in range(SITES)]
    with open(prefs, "w") as f:
        json.dump({"orlen.channel.custom": sites}, f)

    env = dict(os.environ, ORLEN_VERIFY_CHANNEL="sites", ORLEN_VERIFY_WAIT=str(apart))
    started = time.monotonic()
    log = open(os.environ["ORLEN_BENCH_PAGES_LOG"], "w") if os.environ.get("ORLEN_BENCH_PAGES_LOG") else subprocess.DEVNULL
    # ORLEN_BENCH_PAGES_TOOL: a command the program runs under (a heap
    # profiler such as "heaptrack -o FILE"); the readings are the program's
    # own process under it, and the program is ended as the desktop ends it,
    # so the tool's record runs to a clean exit.
    tool = os.environ.get("ORLEN_BENCH_PAGES_TOOL", "").split()
    runner = subprocess.Popen(tool + [f"{build}/bin/orlen-player"], env=env, cwd=home, stdout=log, stderr=log)
    player = runner if not tool else None
    readings = {}
    kinds, parts, arenas, libs = {}, {}, (0, 0, 0), {}
    try:
        while player is None and runner.poll() is None and time.monotonic() < started + 20:
            found = descendants(runner.pid, "orlen-player")
            player = Running(found[0]) if found else None
            time.sleep(0.1)
        if player is None:
            print("main_process_with_pages NOT MEASURED (the program did not start under the tool)")
            return 1
        # Page n opens about 2 + apart * (n - 1) seconds after the window's
        # dispatch (a second or so after the start); each reading is taken a
        # second before the next page opens.
        for n in READ_AT:
            sleep_until(started + 1 + apart * n)
            if player.poll() is not None:
                print("main_process_with_pages NOT MEASURED (the program ended)")
                return 1
            readings[n] = (pss_kib(player.pid), len(descendants(player.pid, "WebKitWebProces")))
            if n == 3:
                kinds, parts = smaps_by_kind(player.pid), rollup_kib(player.pid)
                arenas = arenas_and_threads(player.pid)
                libs = libraries(player.pid)
    finally:
        if player is not None and player is not runner:
            os.kill(player.pid, signal.SIGTERM)
            try:
                runner.wait(timeout=120)
            except subprocess.TimeoutExpired:
                print("# the program under the tool had not ended 120 s after SIGTERM: killed")
                runner.kill()
                runner.wait()
        else:
            stop(runner)

    peer = subprocess.Popen([f"{build}/bench/bench_oneview_page", f"{origin}/page.html?0"], env=os.environ,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    peer_pss, peer_kinds, peer_parts, peer_arenas, peer_libs = 0, {}, {}, (0, 0, 0), {}
    try:
        if peer.stdout.readline() == b"loaded\n":
            time.sleep(apart - 1)
            peer_parts, peer_kinds = rollup_kib(peer.pid), smaps_by_kind(peer.pid)
            peer_arenas = arenas_and_threads(peer.pid)
            peer_libs = libraries(peer.pid)
            peer_pss = peer_parts.get("Pss", 0)
    finally:
        peer.stdin.close()
        try:
            peer.wait(timeout=20)
        except subprocess.TimeoutExpired:
            peer.kill()
    server.shutdown()

    for n in READ_AT:
        kb, web = readings[n]
        print(f"main_process_with_{n}_pages {kb / 1024:.1f} MB (proportional set of the program's main process, "
              f"{web} web processes under it)")
    for a, b in zip(READ_AT, READ_AT[1:]):
        growth = (readings[b][0] - readings[a][0]) / (b - a)
        print(f"main_process_growth_per_page_{a}_to_{b} {growth / 1024:.1f} MB")
    print(f"oneview_main_process {peer_pss / 1024:.1f} MB (the one-view WebKitGTK program's own process)")
    if peer_pss:
        print(f"main_process_3_pages_ratio {readings[3][0] / peer_pss:.2f} x (limit 1.2 x)")
    figures = {"rss": lambda r: r.get("Rss", 0), "private": private_kib, "pss_anon": lambda r: r.get("Pss_Anon", 0)}
    for figure, read in figures.items():
        ours, theirs = read(parts), read(peer_parts)
        print(f"main_process_3_pages_{figure} {ours / 1024:.1f} MB beside {theirs / 1024:.1f} MB"
              + (f" ({ours / theirs:.2f} x)" if theirs else ""))
    print(f"main_process_3_pages_thread_arenas {arenas[0]} ({arenas[1] / 1024:.1f} MB resident, {arenas[2]} threads) "
          f"beside {peer_arenas[0]} ({peer_arenas[1] / 1024:.1f} MB, {peer_arenas[2]} threads)")
    # The one-view program draws as the program does through the program's own
    # renderer choice and frame memory, whose objects name the playback engine:
    # it maps libraries the program's main process (whose engines load on first
    # use) does not. Both sides' libraries of their own, so the ratio can be
    # read with them taken out.
    for figure, (count, rss, pss) in (("main_process_only", only_in(libs, peer_libs)),
                                      ("oneview_only", only_in(peer_libs, libs))):
        print(f"{figure}_libraries {count} ({rss / 1024:.1f} MB resident, {pss / 1024:.1f} MB proportional set)")
    if peer_pss and peer_libs:
        _, rss, pss = only_in(peer_libs, libs)
        print(f"main_process_3_pages_ratio_without_oneview_only_libraries {readings[3][0] / (peer_pss - pss):.2f} x "
              f"(proportional set), {parts.get('Rss', 0) / (peer_parts.get('Rss', 0) - rss):.2f} x (resident)")
    # The libraries both map whose resident part differs most: the same code
    # and data, touched more by one program than the other.
    # The SVG library is always shown (0 where a side does not map it).
    shared = [path for path in libs if path in peer_libs]
    shown = sorted(shared, key=lambda p: -abs(libs[p][0] - peer_libs[p][0]))[:LIBRARIES_SHOWN]
    shown += [path for path in sorted(set(libs) | set(peer_libs)) if "librsvg" in path and path not in shown]
    for path in shown:
        (rss, pss), (peer_rss, peer_pss_lib) = libs.get(path, [0, 0]), peer_libs.get(path, [0, 0])
        print(f"main_process_3_pages_library {os.path.basename(path)} {rss / 1024:.1f} MB resident "
              f"({pss / 1024:.1f} MB proportional) beside {peer_rss / 1024:.1f} MB ({peer_pss_lib / 1024:.1f} MB)")
    for name, kb in sorted(kinds.items(), key=lambda kv: -kv[1]):
        print(f"smaps_main_process_3_pages {kb / 1024:.1f} MB ({name})")
    for name, kb in sorted(peer_kinds.items(), key=lambda kv: -kv[1]):
        print(f"smaps_oneview_main_process {kb / 1024:.1f} MB ({name})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
