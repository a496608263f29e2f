#!/usr/bin/env python3
"""Runs the layer checker against small throwaway trees.

Usage: layer_check_test.py PATH/TO/layer-check [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

# A clean tree: the app reaches the platform only through the channel model,
# the kit stands alone, and a file directly in src/OrlenApp belongs to the
# src/OrlenApp row rather than to any of its subfolders.
LAYERS = [
    ("src/Platform", "orlen_platform", "—"),
    ("kits/MenuKit", "menukit", ""),
    ("src/OrlenApp/Model", "orlen_app_model", "`src/Platform`"),
    ("src/OrlenApp/Channels", "orlen_app_channels", "`src/OrlenApp/Model`, `kits/MenuKit`"),
    ("src/OrlenApp", "orlen_app", "`src/OrlenApp/Channels`"),
]

SOURCES = {
    "src/Platform/Log.hpp": "#pragma once\n",
    "src/Platform/Log.cpp": '#include "Log.hpp"\n#include <string>\n',
    "src/Platform/notes.txt": '#include "../OrlenApp/main.cpp"\n',
    "src/OrlenApp/Model/Channel.hpp": '#pragma once\n#include "Platform/Log.hpp"\n',
    "src/OrlenApp/Channels/View.hpp": '#pragma once\n#include "Model/Channel.hpp"\n',
    "src/OrlenApp/Channels/View.cpp": (
        '#include "View.hpp"\n'
        '#include "Platform/Log.hpp"\n'  # allowed through Model
        '#include "MenuKit/Menu.hpp"\n'
        '#include "generated/config.h"\n'  # not in the tree: ignored
    ),
    "src/OrlenApp/main.cpp": '#include "Channels/View.hpp"\n#include "Model/Channel.hpp"\n',
    "kits/MenuKit/Menu.hpp": "#pragma once\n#include <vector>\n",
    "kits/MenuKit/menu.c": '  #  include   "Menu.hpp"\n',
}
CLEAN_SUMMARY = "layer-check: 8 files, 9 includes, 0 violations"

# The system headers of the clean tree: the platform alone makes system calls.
SYSTEM = [
    ("`unistd.h`, `sys/*`", "`src/Platform`"),
    ("`dlfcn.h`", "`src/Platform`, `src/OrlenApp` (the entry loads the application's library)"),
    ("`syslog.h`", "\u2014"),
]


def render_doc(layers, system=SYSTEM):
    lines = [
        "# Architecture",
        "",
        "Prose around the table is ignored, and so is a table with another header:",
        "",
        "| folder | notes |",
        "|---|---|",
        "| `src/Unrelated` | `src/Platform` |",
        "",
        "|  Folder | TARGET |  May include |",
        "|:--|---|---|",
    ]
    for folder, target, allowed in layers:
        lines.append(f"| `{folder}` | `{target}` | {allowed} |")
    lines += ["", "## After the table", ""]
    if system is not None:
        lines += ["| System header | allowed in |", "|---|---|"]
        lines += [f"| {headers} | {allowed} |" for headers, allowed in system]
        lines += [""]
    return "\n".join(lines) + "\n"


def row_line(doc, folder):
    for number, line in enumerate(doc.splitlines(), 1):
        if line.startswith(f"| `{folder}` |"):
            return number
    raise AssertionError(f"{folder} is not in the table")


class LayerCheckTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="layer-check-")
        self.addCleanup(self.tmp.cleanup)
        self.fresh_root("tree")

    def fresh_root(self, name):
        self.root = os.path.join(self.tmp.name, name.replace(" ", "-"))
        os.makedirs(self.root)

    def write(self, files):
        for path, text in files.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)

    def tree(self, layers=LAYERS, extra=None, system=SYSTEM):
        doc = render_doc(layers, system)
        self.write({"docs/architecture.md": doc, **SOURCES, **(extra or {})})
        return doc

    def run_check(self):
        done = subprocess.run([sys.executable, CHECKER, self.root], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout.splitlines(), done.stderr

    def test_clean_tree_passes(self):
        self.tree()
        code, out, err = self.run_check()
        self.assertEqual((code, out, err), (0, [CLEAN_SUMMARY], ""))

    def test_includes_outside_the_allowed_layers_name_file_and_line(self):
        self.tree(extra={
            # Upward through the src/OrlenApp include root.
            "src/Platform/Log.cpp": '#include "Log.hpp"\n#include <string>\n#include "Model/Channel.hpp"\n',
            # Upward through a relative path out of the folder.
            "src/OrlenApp/Model/Cursor.cpp": '#include "Channel.hpp"\n\n#include "../Channels/View.hpp"\n',
            # The kit allows nothing, not even what its includer may include.
            "kits/MenuKit/Menu.cpp": '#include "Menu.hpp"\n# include "Platform/Log.hpp"\n',
            # A file belongs to the deepest declared folder, matched whole: src/OrlenApp
            # may include Channels, but Channels may not include src/OrlenApp, and
            # ChannelsOld is part of src/OrlenApp, not of Channels.
            "src/OrlenApp/app.hpp": "#pragma once\n",
            "src/OrlenApp/ChannelsOld/Old.hpp": "#pragma once\n",
            "src/OrlenApp/Channels/Pool.cpp": '#include "app.hpp"\n#include "ChannelsOld/Old.hpp"\n',
        })
        code, out, err = self.run_check()
        self.assertEqual(code, 1, err)
        self.assertEqual(out[:-1], [
            'src/OrlenApp/Channels/Pool.cpp:1: src/OrlenApp/Channels may not include "app.hpp" (src/OrlenApp)',
            'src/OrlenApp/Channels/Pool.cpp:2: src/OrlenApp/Channels may not include "ChannelsOld/Old.hpp" '
            "(src/OrlenApp)",
            'src/OrlenApp/Model/Cursor.cpp:3: src/OrlenApp/Model may not include "../Channels/View.hpp" '
            "(src/OrlenApp/Channels)",
            'src/Platform/Log.cpp:3: src/Platform may not include "Model/Channel.hpp" (src/OrlenApp/Model)',
            'kits/MenuKit/Menu.cpp:2: kits/MenuKit may not include "Platform/Log.hpp" (src/Platform)',
        ])
        self.assertEqual(out[-1], "layer-check: 13 files, 16 includes, 5 violations")

    def test_the_including_files_own_folder_is_searched_first(self):
        # Home/Platform/Log.hpp is Home's own file; the compiler takes it over
        # src/Platform/Log.hpp, which Home may not include.
        self.tree(layers=LAYERS + [("src/OrlenApp/Home", "orlen_app_home", "-")], extra={
            "src/OrlenApp/Home/Platform/Log.hpp": "#pragma once\n",
            "src/OrlenApp/Home/Page.cpp": '#include "Platform/Log.hpp"\n',
        })
        code, out, err = self.run_check()
        self.assertEqual((code, out), (0, ["layer-check: 10 files, 10 includes, 0 violations"]), err)

    def test_sources_outside_every_declared_folder_are_reported(self):
        self.tree(extra={
            "src/Extra/Thing.cpp": '#include "Platform/Log.hpp"\n',
            "kits/Loose/loose.c": "",
        })
        code, out, err = self.run_check()
        self.assertEqual(code, 1, err)
        self.assertEqual(out, [
            "src/Extra/Thing.cpp: folder not declared in docs/architecture.md",
            "kits/Loose/loose.c: folder not declared in docs/architecture.md",
            "layer-check: 10 files, 9 includes, 2 violations",
        ])

    def test_faults_in_the_table_itself(self):
        def change(folder, target=None, allowed=None):
            return [
                (f, target if f == folder and target else t, allowed if f == folder and allowed is not None else a)
                for f, t, a in LAYERS
            ]

        cases = [
            ("cycle", change("src/Platform", allowed="`src/OrlenApp/Channels`"), None,
             "docs/architecture.md: cycle: src/OrlenApp/Channels -> src/OrlenApp/Model -> src/Platform "
             "-> src/OrlenApp/Channels"),
            ("self include", change("kits/MenuKit", allowed="`kits/MenuKit`"), None,
             "docs/architecture.md: cycle: kits/MenuKit -> kits/MenuKit"),
            ("unknown folder in may include", change("src/OrlenApp/Model", allowed="`src/Platform`, `src/Nowhere`"),
             "src/OrlenApp/Model", "src/OrlenApp/Model may include src/Nowhere, which is not declared"),
            ("declared folder missing on disk", LAYERS + [("src/Ghost", "orlen_ghost", "`src/Platform`")],
             "src/Ghost", "src/Ghost does not exist"),
            ("duplicate target", change("kits/MenuKit", target="orlen_platform"),
             "kits/MenuKit", "target orlen_platform is also the target of src/Platform"),
        ]
        for name, layers, row, message in cases:
            with self.subTest(name):
                self.fresh_root(name)
                doc = self.tree(layers=layers)
                expected = f"docs/architecture.md:{row_line(doc, row)}: {message}" if row else message
                code, out, err = self.run_check()
                self.assertEqual(code, 1, err)
                self.assertEqual(out[:-1], [expected])
                self.assertRegex(out[-1], r"^layer-check: \d+ files, \d+ includes, 1 violations$")

    def test_system_headers_only_where_the_table_allows_them(self):
        self.tree(extra={
            # The platform may make system calls; <string> and <vector> are no system headers.
            "src/Platform/File.cpp": "#include <unistd.h>\n#include <sys/stat.h>\n#include <string>\n",
            "src/OrlenApp/main.cpp": '#include "Channels/View.hpp"\n#include "Model/Channel.hpp"\n#include <dlfcn.h>\n',
            # Everywhere else they are violations, however the line is spaced;
            # "*" reaches into deeper folders, and a note in the header's row
            # never widens it to subfolders of an allowed folder.
            "src/OrlenApp/Model/Store.cpp": "#include <vector>\n  #  include <unistd.h>\n#include<sys/socket.h>\n",
            "src/OrlenApp/Channels/Load.cpp": "#include <dlfcn.h>\n#include <sys/fanotify/x.h>\n",
            "kits/MenuKit/menu.c": '  #  include   "Menu.hpp"\n#include <syslog.h>\n',
            # A quoted name is no system header, and unlisted ones are not checked.
            "src/OrlenApp/Model/Quoted.cpp": '#include "unistd.h"\n#include <linux/input.h>\n',
        })
        code, out, err = self.run_check()
        self.assertEqual(code, 1, err)
        reason = "(system calls go through src/Platform)"
        self.assertEqual(out[:-1], [
            f"src/OrlenApp/Channels/Load.cpp:1: src/OrlenApp/Channels may not include <dlfcn.h> {reason}",
            f"src/OrlenApp/Channels/Load.cpp:2: src/OrlenApp/Channels may not include <sys/fanotify/x.h> {reason}",
            f"src/OrlenApp/Model/Store.cpp:2: src/OrlenApp/Model may not include <unistd.h> {reason}",
            f"src/OrlenApp/Model/Store.cpp:3: src/OrlenApp/Model may not include <sys/socket.h> {reason}",
            f"kits/MenuKit/menu.c:2: kits/MenuKit may not include <syslog.h> {reason}",
        ])
        self.assertEqual(out[-1], "layer-check: 12 files, 17 includes, 5 violations")

    def test_faults_in_the_system_header_table(self):
        cases = [
            ("not a folder", [("`unistd.h`", "Platform")], "'Platform' is not a folder under src/ or kits/"),
            ("undeclared folder", [("`unistd.h`", "`src/Nowhere`")],
             "src/Nowhere may include system headers, but it is not declared"),
            ("pattern twice", [("`unistd.h`", "`src/Platform`"), ("`sys/*`, `unistd.h`", "`src/Platform`")],
             "unistd.h is listed twice (first on line {first})"),
            ("bad pattern", [("`unistd h`", "`src/Platform`")], "'`unistd h`' is not a header pattern"),
            ("three cells", [("`unistd.h`", "`src/Platform` | why")], "expected 2 cells, found 3"),
        ]
        for name, system, message in cases:
            with self.subTest(name):
                self.fresh_root(name)
                doc = self.tree(system=system)
                rows = [n for n, line in enumerate(doc.splitlines(), 1) if line.startswith("| `unistd") or
                        line.startswith("| `sys")]
                code, out, err = self.run_check()
                self.assertEqual(code, 1, err)
                self.assertEqual(out[:-1], [f"docs/architecture.md:{rows[-1]}: " + message.format(first=rows[0])])

    def test_missing_system_header_table_exits_2(self):
        cases = [
            ("no table", None, "no table with the header | system header | allowed in |"),
            ("no rows", [], "the system header table has no rows"),
        ]
        for name, system, message in cases:
            with self.subTest(name):
                self.fresh_root(name)
                self.tree(system=system)
                code, out, err = self.run_check()
                self.assertEqual((code, out), (2, []))
                self.assertIn(message, err)

    def test_missing_table_exits_2(self):
        cases = [
            ("no document", None),
            ("only other tables", "# Architecture\n\n| folder | notes |\n|---|---|\n| `src/Platform` | - |\n"),
            ("header without rows", "| folder | target | may include |\n|---|---|---|\n"),
        ]
        for name, doc in cases:
            with self.subTest(name):
                self.fresh_root(name)
                self.write(SOURCES)
                if doc is not None:
                    self.write({"docs/architecture.md": doc})
                code, out, err = self.run_check()
                self.assertEqual((code, out), (2, []))
                self.assertIn("docs/architecture.md", err)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip())
    CHECKER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
