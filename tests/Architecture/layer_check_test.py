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
    # The program: where the walk of what the product reaches starts.
    "src/OrlenApp/CMakeLists.txt": "add_executable(orlen-player main.cpp)  # the program\n",
}
CLEAN_SUMMARY = "layer-check: 8 files, 9 includes, 0 violations"

ACCESSORS = "accessor | why it is process-wide"
ACCESSORS_TO_MOVE = "accessor still to move | where it goes"
STATE = "process-wide state | why"
STATE_TO_MOVE = "state still to move | where it goes"
SEAMS = "test seam still to remove | where it goes"
UNWIRED = "not wired yet | what will reach it"
VERIFY_ALSO = "verification names also in | why"
VERIFY_TO_MOVE = "verification names still to move | where they go"
RUNS_TOOLS = "runs tools | why"
NAMED_LIKE_TOOLS = "product code named like a tool | why"
CLOCK = "system clock made in | why"
CLOCK_TO_MOVE = "system clock still to pass down | where it goes"

# The system headers of the clean tree: the platform alone makes system calls.
SYSTEM = [
    ("`unistd.h`, `sys/*`", "`src/Platform`"),
    ("`dlfcn.h`", "`src/Platform`, `src/OrlenApp` (the entry loads the application's library)"),
    ("`syslog.h`", "\u2014"),
]


def render_doc(layers, system=SYSTEM, lists=None):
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
    # The lists of what may stay process-wide, each under its own header.
    for header, rows in (lists or {}).items():
        lines += [f"| {header} |", "|---|---|"]
        lines += [f"| {key} | {why} |" for key, why in rows]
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

    def tree(self, layers=LAYERS, extra=None, system=SYSTEM, lists=None):
        doc = render_doc(layers, system, lists)
        self.write({"docs/architecture.md": doc, **SOURCES, **(extra or {})})
        return doc

    def run_check(self, *options):
        done = subprocess.run([sys.executable, CHECKER, *options, self.root], capture_output=True, text=True,
                              timeout=60)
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
        }, lists={UNWIRED: [("`src/OrlenApp/Home`", "the home screen")]})
        code, out, err = self.run_check()
        self.assertEqual((code, out), (0, ["layer-check: 10 files, 10 includes, 0 violations; "
                                           "still listed to move: 1 folders not wired"]), err)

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

    def doc_line(self, text):
        """The line of docs/architecture.md that starts with `text`."""
        with open(os.path.join(self.root, "docs/architecture.md"), encoding="utf-8") as f:
            for number, line in enumerate(f.read().splitlines(), 1):
                if line.startswith(text):
                    return number
        raise AssertionError(f"{text!r} is not in the document")

    def test_accessors_only_where_listed(self):
        self.tree(extra={
            "src/Platform/Store.hpp": (
                "#pragma once\n"
                "struct Env { static Env current(); };\n"
                "class Store {\n"
                "public:\n"
                "    static Store& shared();\n"               # listed to move
                "    static Store current(const Env& e);\n"   # made from its input: no accessor
                "    static const Store& light();\n"          # a constant
                "  private:\n"
                "    static Store& pick();\n"                 # hands out a mutable object
                "    static std::vector<int>& cache(void);\n"
                "    // static Store& commented();\n"
                "};\n"),
            "src/OrlenApp/Model/Registry.hpp": (
                "#pragma once\n"
                "namespace app {\n"
                "template <class T>\n"
                "struct Registry {\n"
                "    static Registry& standard();\n"
                "    struct Clock {\n"
                "        static Clock& current() {\n"
                "            static Clock clock;\n"
                "            return clock;\n"
                "        }\n"
                "        static Clock make() { return {}; }\n"
                "    };\n"
                "};\n"
                "}  // namespace app\n"),
        }, lists={
            ACCESSORS: [("`Env::current`", "the environment read at entry"), ("`Gone::shared`", "was one")],
            ACCESSORS_TO_MOVE: [("`Store::shared`", "the root's store")],
        })
        code, out, err = self.run_check()
        self.assertEqual(code, 1, err)
        self.assertEqual(out, [
            "src/OrlenApp/Model/Registry.hpp:5: accessor Registry::standard reaches a process-wide object",
            "src/OrlenApp/Model/Registry.hpp:7: accessor Clock::current reaches a process-wide object",
            "src/OrlenApp/Model/Registry.hpp:8: function-static clock holds mutable state",
            "src/Platform/Store.hpp:9: accessor Store::pick reaches a process-wide object",
            "src/Platform/Store.hpp:10: accessor Store::cache reaches a process-wide object",
            f"docs/architecture.md:{self.doc_line('| `Gone::shared`')}: Gone::shared is listed but no longer "
            "exists: remove the row",
            "layer-check: 10 files, 9 includes, 6 violations; still listed to move: 1 accessors",
        ])

    def test_mutable_state_only_where_listed(self):
        self.tree(extra={
            "src/Platform/Log.cpp": (
                '#include "Log.hpp"\n'
                "#include <mutex>\n"
                "namespace {\n"
                "std::mutex sinkLock;\n"                       # 4: listed as process-wide
                "int lines = 0;\n"                             # 5
                "const int limit = 10;\n"
                "constexpr const char* script = R\"(static int x = 0; { )\";\n"
                "const char* label = \"log\";\n"               # 8: the pointer can change
                "void (*hook)(int) = nullptr;\n"               # 9
                "}  // namespace\n"
                "extern char** environ;\n"
                "std::string Settings::requestedTab;\n"        # defined here, reported where declared
                "static void helper(int n);\n"
                "int Log::count(std::string_view text) {\n"
                "    static std::once_flag once;\n"            # 15: listed as process-wide
                "    static const std::string name = \"x\";\n"
                "    static constexpr int most = 3;\n"
                "    static int calls = 0;\n"                  # 18
                "    static Log* const log = new Log();\n"     # 19: a const pointer to a mutable log
                "    static const char* const names[] = {\"a\", \"{\"};\n"
                "    // static int commented = 0;\n"
                "    if (text.empty()) {\n"
                "        thread_local std::vector<int> seen;\n"  # 23
                "    }\n"
                "    static Shared* shared = [] {\n"           # 25: a value made by a lambda
                "        auto* made = new Shared();\n"
                "        return made;\n"
                "    }();\n"
                "    return static_cast<int>(calls);\n"
                "}\n"),
            "src/OrlenApp/Model/Settings.hpp": (
                "#pragma once\n"
                "struct Settings {\n"
                "    static std::optional<std::string> requestedTab;\n"  # 3: listed to move
                "    static constexpr int tabs = 3;\n"
                "    static const int limit;\n"
                "    static inline std::vector<std::function<void(int)>> hooks;\n"  # 6
                "    int own = 0;\n"
                "    std::vector<int> list{1, 2};\n"
                "};\n"),
        }, lists={
            STATE: [("`src/Platform/Log.cpp: sinkLock`", "the log sink"),
                    ("`src/Platform/Log.cpp: once`", "a std::once_flag"),
                    ("`src/Platform/Log.cpp: gone`", "was one")],
            STATE_TO_MOVE: [("`src/OrlenApp/Model/Settings.hpp: requestedTab`", "passed to the window"),
                            ("`src/Platform/Log.cpp: label`", "")],
        })
        code, out, err = self.run_check()
        self.assertEqual(code, 1, err)
        self.assertEqual(out, [
            f"docs/architecture.md:{self.doc_line('| `src/Platform/Log.cpp: label`')}: "
            "src/Platform/Log.cpp: label needs a reason",
            "src/OrlenApp/Model/Settings.hpp:6: static member Settings::hooks holds mutable state",
            "src/Platform/Log.cpp:5: global lines holds mutable state",
            "src/Platform/Log.cpp:8: global label holds mutable state",
            "src/Platform/Log.cpp:9: global hook holds mutable state",
            "src/Platform/Log.cpp:18: function-static calls holds mutable state",
            "src/Platform/Log.cpp:19: function-static log holds mutable state",
            "src/Platform/Log.cpp:23: function-static seen holds mutable state",
            "src/Platform/Log.cpp:25: function-static shared holds mutable state",
            f"docs/architecture.md:{self.doc_line('| `src/Platform/Log.cpp: gone`')}: "
            "src/Platform/Log.cpp: gone is listed but no longer exists: remove the row",
            "layer-check: 9 files, 9 includes, 10 violations; still listed to move: 1 states",
        ])

    def test_test_seams_in_product_code(self):
        self.tree(extra={
            "src/Platform/Tls.hpp": (
                "#pragma once\n"
                "struct Tls {\n"
                "    static Tls plainForTest();\n"          # listed to remove
                "    void releaseHoldForTesting();\n"
                "    bool for_testing = false;\n"
                "    // Tests used to call usedForTest(); \"forTesting\" in a string is no name.\n"
                "    int forTestament = 0;\n"
                "};\n"),
        }, lists={SEAMS: [("`plainForTest`", "the constructor takes the transport"),
                          ("`resetForTest`", "gone already")]})
        code, out, err = self.run_check()
        self.assertEqual(code, 1, err)
        self.assertEqual(out, [
            "src/Platform/Tls.hpp:4: releaseHoldForTesting: test seam in product code (tests pass their own "
            "objects in)",
            "src/Platform/Tls.hpp:5: for_testing: test seam in product code (tests pass their own objects in)",
            f"docs/architecture.md:{self.doc_line('| `resetForTest`')}: resetForTest is listed but no longer "
            "exists: remove the row",
            "layer-check: 9 files, 9 includes, 3 violations; still listed to move: 1 test seams",
        ])

    def test_verification_variables_only_in_verify_files(self):
        self.tree(extra={
            # A view reading its own hook: reported at each literal.
            "src/OrlenApp/Channels/Grid.cpp": (
                '#include "View.hpp"\n'
                '// ORLEN_VERIFY_SCROLLTO reaches the grid through GridVerify.\n'
                'constexpr const char* a = "ORLEN_VERIFY_SCROLLTO";\n'
                'constexpr const char* b = "ORLEN_PROBE_" "JUMP";\n'
                'constexpr const char* c = "ORLEN_SUPPORT_DIR";\n'
                'constexpr const char* d = "not ORLEN_VERIFY_X";\n'),
            # The folder's own places for them.
            "src/OrlenApp/Channels/ChannelsVerify.cpp": 'constexpr const char* a = "ORLEN_VERIFY_SCROLLTO";\n',
            "src/OrlenApp/Channels/GridSelftest.cpp": 'constexpr const char* a = "ORLEN_PROBE_GRID";\n',
            # Listed, with its reason.
            "src/Platform/Hooks.cpp": 'constexpr const char* a = "ORLEN_VERIFY_MENUS";\n',
        }, lists={VERIFY_ALSO: [("`src/Platform/Hooks.cpp`", "the hook frame's table")],
                  VERIFY_TO_MOVE: [("`src/Platform/Gone.cpp`", "moved already")]})
        code, out, err = self.run_check()
        self.assertEqual(code, 1, err)
        # The Verify file and the self-test are tool code: outside a tool
        # module they are reported as such, not for the names they hold.
        here = ("tool code in a product module (self-tests, verification hooks, demos and snapshot tools live in a "
                "tool module under src/Tools)")
        self.assertEqual(out, [
            f"src/OrlenApp/Channels/ChannelsVerify.cpp: {here}",
            f"src/OrlenApp/Channels/GridSelftest.cpp: {here}",
            'src/OrlenApp/Channels/Grid.cpp:3: "ORLEN_VERIFY_SCROLLTO": verification variable named outside '
            "the folder's Verify file",
            'src/OrlenApp/Channels/Grid.cpp:4: "ORLEN_PROBE_": verification variable named outside the folder\'s '
            "Verify file",
            f"docs/architecture.md:{self.doc_line('| `src/Platform/Gone.cpp`')}: src/Platform/Gone.cpp is listed "
            "but no longer exists: remove the row",
            "layer-check: 12 files, 10 includes, 5 violations",
        ])

    def test_setting_keys_only_in_their_declaration(self):
        self.tree(extra={
            # The owner's registry: one handle per key, whatever its spacing or type.
            "src/OrlenApp/Model/ModelSettings.hpp": (
                "#pragma once\n"
                "struct ModelSettings {\n"
                '    static constexpr Setting<bool> sameSpace{"orlen.fullscreenSameSpace", true};\n'
                '    static constexpr Setting < std::string > level{ "orlen.warmLevel", "balanced", "com.example.pool" };\n'
                "};\n"),
            # A reader and a pane that spell the keys again: reported at each
            # literal; a comment, a key nobody declared and the handle are fine.
            "src/OrlenApp/Channels/Pane.cpp": (
                '#include "View.hpp"\n'
                '// "orlen.fullscreenSameSpace" is shown in the launch section.\n'
                'bool same(const Defaults& d) { return d.boolOr("orlen.fullscreenSameSpace", true); }\n'
                'void level(Defaults& d) { d.set("orlen.warmLevel", "media"); }\n'
                'void other(Defaults& d) { d.set("orlen.notDeclared", 1); }\n'
                "bool handle(const Defaults& d) { return ModelSettings::sameSpace.read(d); }\n"),
            # The same key declared by a second owner.
            "kits/MenuKit/MenuSettings.hpp": 'constexpr Setting<int> level{"orlen.warmLevel", 2};\n',
        })
        code, out, err = self.run_check()
        self.assertEqual(code, 1, err)
        registry = "src/OrlenApp/Model/ModelSettings.hpp"
        self.assertEqual(out, [
            f'kits/MenuKit/MenuSettings.hpp:1: "orlen.warmLevel": setting declared twice (first at {registry}:4)',
            'src/OrlenApp/Channels/Pane.cpp:3: "orlen.fullscreenSameSpace": setting key spelled outside its '
            f"declaration ({registry}:3); use the handle",
            f'src/OrlenApp/Channels/Pane.cpp:4: "orlen.warmLevel": setting key spelled outside its declaration '
            f"({registry}:4); use the handle",
            "layer-check: 11 files, 10 includes, 3 violations",
        ])

    def test_prefix_and_list_keys_only_in_their_declaration(self):
        self.tree(extra={
            "src/OrlenApp/Model/ModelSettings.hpp": (
                "#pragma once\n"
                "struct ModelSettings {\n"
                '    static constexpr SettingFamily<SettingObject> frame{"orlen.window.frame."};\n'
                '    static constexpr Setting<SettingList> order{"orlen.channel.order"};\n'
                '    static constexpr SettingFamily < std::string > cursor{ "orlen.dropbox.cursor.", "" };\n'
                "};\n"),
            # The prefix alone, the prefix opening a longer literal and the list
            # key are reported; a key that only shares the prefix's first
            # characters, a comment and the handles are not.
            "src/OrlenApp/Channels/Pane.cpp": (
                '#include "View.hpp"\n'
                'std::string k() { return std::string("orlen.window.frame.") + "Main"; }\n'
                'std::string m() { return "orlen.window.frame.Main"; }\n'
                'void o(Defaults& d) { d.set("orlen.channel.order", nlohmann::json::array()); }\n'
                'void n(Defaults& d) { d.set("orlen.window.frameless", 1); d.set("orlen.dropbox.cursor", 1); }\n'
                '// "orlen.window.frame.Main" holds the main window.\n'
                'auto h(const Defaults& d) { return ModelSettings::frame.at("Main").read(d); }\n'),
            # The same prefix declared by a second owner.
            "kits/MenuKit/MenuSettings.hpp": 'constexpr SettingFamily<SettingObject> f{"orlen.window.frame."};\n',
        })
        code, out, err = self.run_check()
        self.assertEqual(code, 1, err)
        registry = "src/OrlenApp/Model/ModelSettings.hpp"
        self.assertEqual(out, [
            f'kits/MenuKit/MenuSettings.hpp:1: "orlen.window.frame.": setting declared twice (first at {registry}:3)',
            'src/OrlenApp/Channels/Pane.cpp:2: "orlen.window.frame.": setting key spelled outside its '
            f"declaration ({registry}:3); use the handle",
            'src/OrlenApp/Channels/Pane.cpp:3: "orlen.window.frame.Main": setting key spelled outside its '
            f"declaration ({registry}:3); use the handle",
            'src/OrlenApp/Channels/Pane.cpp:4: "orlen.channel.order": setting key spelled outside its '
            f"declaration ({registry}:4); use the handle",
            "layer-check: 11 files, 10 includes, 4 violations",
        ])

    def test_faults_in_the_lists(self):
        cases = [
            ("not Class::name", {ACCESSORS: [("`shared`", "why")]}, "'shared' is not Class::name"),
            ("not path: name", {STATE: [("`src/Platform/Log.cpp`", "why")]},
             "'src/Platform/Log.cpp' is not path/File.cpp: name"),
            ("allowed and to move", {ACCESSORS: [("`Log::shared`", "why")],
                                     ACCESSORS_TO_MOVE: [("`Log::shared`", "where")]},
             "Log::shared is listed twice (first on line {first})"),
            ("not a folder", {UNWIRED: [("`Platform`", "later")]}, "'Platform' is not a folder under src/ or kits/"),
        ]
        for name, lists, message in cases:
            with self.subTest(name):
                self.fresh_root(name)
                doc = self.tree(lists=lists)
                rows = [n for n, line in enumerate(doc.splitlines(), 1) if line.startswith("| `") and
                        any(line.startswith(f"| {key} |") for rows in lists.values() for key, _ in rows)]
                code, out, err = self.run_check()
                self.assertEqual(code, 1, err)
                self.assertEqual(out[0], f"docs/architecture.md:{rows[-1]}: " + message.format(first=rows[0]))

    def test_folders_only_tests_reach(self):
        layers = LAYERS + [("src/Ledger", "orlen_ledger", "`src/Platform`"),
                           ("src/OrlenApp/Root", "orlen_app_root", "`src/Ledger`")]
        files = {
            "src/Ledger/Ledger.cpp": '#include "Platform/Log.hpp"\n',
            "src/OrlenApp/Root/Root.cpp": "int root() { return 0; }\n",
        }
        with self.subTest("reached by nothing the product ships"):
            doc = self.tree(layers=layers, extra=files)
            code, out, err = self.run_check()
            self.assertEqual(code, 1, err)
            self.assertEqual(out[:-1], [
                f"docs/architecture.md:{row_line(doc, folder)}: {folder} is reached by no program the product "
                'ships (wire it in, or list it under "not wired yet")'
                for folder in ("src/Ledger", "src/OrlenApp/Root")])
        with self.subTest("listed as not wired yet, and a listed folder that is reached"):
            self.fresh_root("not wired")
            self.tree(layers=layers, extra=files, lists={UNWIRED: [
                ("`src/Ledger`", "the Up Next store"), ("`src/OrlenApp/Root`", "the program"),
                ("`src/OrlenApp/Model`", "the channels"), ("`src/Gone`", "nothing")]})
            code, out, err = self.run_check()
            self.assertEqual(code, 1, err)
            self.assertEqual(out[:-1], [
                f"docs/architecture.md:{self.doc_line('| `src/OrlenApp/Model` | the')}: src/OrlenApp/Model is reached "
                "now: remove the row",
                f"docs/architecture.md:{self.doc_line('| `src/Gone`')}: src/Gone is listed but no longer exists: "
                "remove the row",
            ])
        with self.subTest("a shared library's whole part is reached"):
            self.fresh_root("whole archive")
            self.tree(layers=layers, extra={
                **files,
                "src/OrlenApp/Root/Root.cpp": '#include "Ledger/Ledger.hpp"\n',
                "src/Ledger/Ledger.hpp": "#pragma once\n",
                "src/OrlenApp/CMakeLists.txt": (
                    "add_executable(orlen-player main.cpp)\n"
                    "# orlen_whole_archives(orlen_other orlen_ledger) is only a comment\n"
                    "add_library(orlen_app MODULE Libraries.cpp)\n"
                    "orlen_whole_archives(orlen_app\n  orlen_app_root)\n"),
            })
            code, out, err = self.run_check()
            self.assertEqual((code, out[:-1]), (0, []), out)

    def test_tool_modules_only_below_the_dispatch(self):
        # A tool module tests the model; the program (the dispatch) runs it.
        layers = [(f, t, a + ", `src/Tools/ModelSelftest`" if f == "src/OrlenApp" else a) for f, t, a in LAYERS]
        layers.append(("src/Tools/ModelSelftest", "orlen_modelselftest", "`src/OrlenApp/Model`"))
        files = {
            "src/Tools/ModelSelftest/ChannelSelftest.hpp": '#pragma once\n#include "Model/Channel.hpp"\n',
            "src/Tools/ModelSelftest/ChannelSelftest.cpp": '#include "ModelSelftest/ChannelSelftest.hpp"\n',
            "src/OrlenApp/main.cpp": ('#include "Channels/View.hpp"\n#include "Model/Channel.hpp"\n'
                                      '#include "ModelSelftest/ChannelSelftest.hpp"\n'),
        }
        dispatch = {RUNS_TOOLS: [("`src/OrlenApp`", "the program's tool flags")]}
        with self.subTest("the dispatch runs the tool"):
            self.tree(layers=layers, extra=files, lists=dispatch)
            code, out, err = self.run_check()
            self.assertEqual((code, out), (0, ["layer-check: 10 files, 12 includes, 0 violations"]), err)
        tool = "(src/Tools/ModelSelftest is a tool module: a product module may not include tool modules)"
        with self.subTest("a product module includes a tool module"):
            # Its row does not allow it, and where a row is made to allow it
            # (directly, or through a folder that may), it still may not.
            self.fresh_root("product includes tool")
            planted = [(f, t, "`src/Tools/ModelSelftest`" if f == "kits/MenuKit" else a) for f, t, a in layers]
            doc = self.tree(layers=planted, extra={
                **files,
                "src/OrlenApp/Channels/View.cpp": ('#include "View.hpp"\n#include "MenuKit/Menu.hpp"\n'
                                                   '#include "ModelSelftest/ChannelSelftest.hpp"\n'),
                "kits/MenuKit/Menu.cpp": '#include "ModelSelftest/ChannelSelftest.hpp"\n',
            }, lists=dispatch)
            code, out, err = self.run_check()
            self.assertEqual(code, 1, err)
            reaches = ("may include the tool module src/Tools/ModelSelftest: a product module may not include tool "
                       'modules (only a folder under "runs tools" may)')
            self.assertEqual(out[:-1], [
                f"docs/architecture.md:{row_line(doc, 'kits/MenuKit')}: kits/MenuKit {reaches}",
                f"docs/architecture.md:{row_line(doc, 'src/OrlenApp/Channels')}: src/OrlenApp/Channels {reaches}",
                f'src/OrlenApp/Channels/View.cpp:3: src/OrlenApp/Channels may not include '
                f'"ModelSelftest/ChannelSelftest.hpp" {tool}',
                f'kits/MenuKit/Menu.cpp:1: kits/MenuKit may not include "ModelSelftest/ChannelSelftest.hpp" {tool}',
            ])
        with self.subTest("without the dispatch listed, the program is a product module too"):
            self.fresh_root("no dispatch")
            doc = self.tree(layers=layers, extra=files)
            code, out, err = self.run_check()
            self.assertEqual(code, 1, err)
            self.assertEqual(out[:-1], [
                f"docs/architecture.md:{row_line(doc, 'src/OrlenApp')}: src/OrlenApp may include the tool module "
                'src/Tools/ModelSelftest: a product module may not include tool modules (only a folder under "runs '
                'tools" may)',
                f'src/OrlenApp/main.cpp:3: src/OrlenApp may not include "ModelSelftest/ChannelSelftest.hpp" {tool}',
            ])
        with self.subTest("a tool module only the test programs run"):
            only_tests = layers + [("src/Tools/RulesSelftest", "orlen_rulesselftest", "`src/OrlenApp/Model`")]
            extra = {**files, "src/Tools/RulesSelftest/RuleSelftest.cpp": '#include "Model/Channel.hpp"\n'}
            self.fresh_root("tests only, unlinked")
            doc = self.tree(layers=only_tests, extra=extra, lists=dispatch)
            code, out, err = self.run_check()
            self.assertEqual(out[:-1], [
                f"docs/architecture.md:{row_line(doc, 'src/Tools/RulesSelftest')}: src/Tools/RulesSelftest is reached "
                'by no program the product ships (wire it in, or list it under "not wired yet")'])
            self.fresh_root("tests only, linked")
            # A comment naming the target is no link.
            self.tree(layers=only_tests, extra={**extra, "tests/Rules/CMakeLists.txt": (
                "# orlen_rulesselftest\norlen_tests(LINK orlen_rulesselftest orlen_app_model)\n")}, lists=dispatch)
            code, out, err = self.run_check()
            self.assertEqual((code, out[:-1]), (0, []), out)
            self.fresh_root("tests only, named in a comment")
            self.tree(layers=only_tests, extra={**extra, "tests/Rules/CMakeLists.txt": "# orlen_rulesselftest\n"},
                      lists=dispatch)
            code, out, err = self.run_check()
            self.assertEqual(code, 1, out)
        with self.subTest("self-tests and hooks in product folders"):
            self.fresh_root("tool code left")
            self.tree(layers=layers, extra={
                **files,
                "src/OrlenApp/Channels/GridSelftest.cpp": '#include "View.hpp"\n',
                "src/OrlenApp/Channels/ChannelsVerify.hpp": "#pragma once\n",
                "src/Platform/SelfTestFixtures.cpp": "",
                "src/OrlenApp/Model/Verifying.txt": "",  # not a source
                "src/OrlenApp/Model/ChannelVerify.cpp": "",
                # Demos and snapshot tools are tool code too; the product's
                # own screenshots and a word that only begins with "Shot"
                # are not.
                "src/OrlenApp/Channels/GridDemo.cpp": "",
                "src/OrlenApp/Channels/GridSnapshot.hpp": "#pragma once\n",
                "src/OrlenApp/Channels/MenuShots.cpp": "",
                "src/OrlenApp/Channels/ScreenshotStore.cpp": "",
                "src/OrlenApp/Channels/OffscreenShot.cpp": "",
                "src/OrlenApp/Channels/Shotgun.cpp": "",
                # Product code whose name only looks like a tool's, when listed.
                "src/OrlenApp/Channels/FeedSnapshot.hpp": "#pragma once\n",
            }, lists={RUNS_TOOLS: dispatch[RUNS_TOOLS] + [("`src/Gone`", "nothing"),
                                                          ("`src/Tools/ModelSelftest`", "itself")],
                      # The list of folders that may still hold tool code is gone.
                      "tool code still to move | where it goes": [("`src/OrlenApp/Model`", "src/Tools/ModelVerify")],
                      NAMED_LIKE_TOOLS: [("`src/OrlenApp/Channels/FeedSnapshot.hpp`", "the feed's stored value"),
                                         ("`src/OrlenApp/Channels/View.hpp`", "not named like a tool"),
                                         ("`src/OrlenApp/Channels/GoneSnapshot.cpp`", "no such file")]})
            code, out, err = self.run_check()
            self.assertEqual(code, 1, err)
            here = ("tool code in a product module (self-tests, verification hooks, demos and snapshot tools live in a "
                    "tool module under src/Tools)")
            self.assertEqual(out, [
                f"docs/architecture.md:{self.doc_line('| tool code still to move')}: no folder may hold tool code: "
                "remove the table | tool code still to move | where it goes |",
                f"docs/architecture.md:{self.doc_line('| `src/Gone`')}: src/Gone is listed but no longer exists: "
                "remove the row",
                f"docs/architecture.md:{self.doc_line('| `src/Tools/ModelSelftest` | itself')}: src/Tools/ModelSelftest "
                "is a tool module: it is not the dispatch",
                f"src/OrlenApp/Channels/ChannelsVerify.hpp: {here}",
                f"src/OrlenApp/Channels/GridDemo.cpp: {here}",
                f"src/OrlenApp/Channels/GridSelftest.cpp: {here}",
                f"src/OrlenApp/Channels/GridSnapshot.hpp: {here}",
                f"src/OrlenApp/Channels/MenuShots.cpp: {here}",
                f"src/OrlenApp/Model/ChannelVerify.cpp: {here}",
                f"src/Platform/SelfTestFixtures.cpp: {here}",
                f"docs/architecture.md:{self.doc_line('| `src/OrlenApp/Channels/View.hpp`')}: src/OrlenApp/Channels/View.hpp "
                "is no product file named like a tool: remove the row",
                f"docs/architecture.md:{self.doc_line('| `src/OrlenApp/Channels/GoneSnapshot.cpp`')}: "
                "src/OrlenApp/Channels/GoneSnapshot.cpp is no product file named like a tool: remove the row",
                "layer-check: 21 files, 13 includes, 12 violations",
            ])
        with self.subTest("self-test code inside files of any name"):
            # A self-test defined in a product file, inline or out of line,
            # is reported wherever it stands, the dispatch's folder too; a
            # tool flag is reported outside the dispatch. Calls, comments,
            # an interface's hook (an override), a runner of handed
            # self-tests and the tool modules' own are none.
            self.fresh_root("self-test code inside")
            self.tree(layers=layers, extra={
                **files,
                "src/OrlenApp/Channels/Rules.hpp": (
                    "#pragma once\n"
                    "#include <string>\n#include <vector>\n"
                    "// selftest() { is spelled in a comment only.\n"
                    "struct Rules {\n"
                    "    static std::vector<std::string> selftest() { return {}; }\n"
                    "    static std::vector<std::string> cases() { return selftest(); }\n"
                    "    bool keychainSelftest(int a, int (*f)(int)) const;\n"
                    "    int runSelftests() { return 0; }\n"
                    "    int selftestCommand() { return 0; }\n"
                    "};\n"
                    "struct Hook : Base {\n"
                    "    int selftest(int run) override { return run; }\n"
                    "};\n"),
                "src/OrlenApp/Channels/Rules.cpp": (
                    '#include "Rules.hpp"\n'
                    "bool Rules::keychainSelftest(int a, int (*f)(int)) const {\n"
                    "    return f(a) == 0;\n"
                    "}\n"
                    'const char* const flag = "--selftest-rules";\n'
                    'const char* const shot = "--shot-rules";\n'
                    'const char* const lint = "--selftest";  // a tool\'s own switch, not a dispatch row\n'
                    'const char* const word = "--selftests-are-good";\n'),
                "src/OrlenApp/main.cpp": (
                    '#include "Channels/View.hpp"\n#include "Model/Channel.hpp"\n'
                    '#include "ModelSelftest/ChannelSelftest.hpp"\n'
                    'const char* const row = "--snapshot-rules";\n'
                    "int mainSelftest() { return 0; }\n"),
                "src/Tools/ModelSelftest/ChannelSelftest.cpp": (
                    '#include "ModelSelftest/ChannelSelftest.hpp"\n'
                    "int selftest() { return 0; }\n"
                    'const char* const flag = "--selftest-model";\n'),
            }, lists=dispatch)
            code, out, err = self.run_check()
            self.assertEqual(code, 1, err)
            defined = "a self-test defined in a product module (self-tests live in a tool module under src/Tools)"
            outside = 'a tool flag outside the dispatch (the folders "runs tools" names answer the tool flags)'
            self.assertEqual(out, [
                f"src/OrlenApp/main.cpp:5: mainSelftest: {defined}",
                f"src/OrlenApp/Channels/Rules.cpp:2: Rules::keychainSelftest: {defined}",
                f'src/OrlenApp/Channels/Rules.cpp:5: "--selftest-rules": {outside}',
                f'src/OrlenApp/Channels/Rules.cpp:6: "--shot-rules": {outside}',
                f"src/OrlenApp/Channels/Rules.hpp:6: selftest: {defined}",
                "layer-check: 12 files, 13 includes, 5 violations",
            ])

    def test_the_system_clock_only_where_listed(self):
        self.tree(extra={
            # A timer below the root falling back to the system's timeline,
            # and a clock reached by its full name: reported at each call.
            "src/OrlenApp/Channels/Reveal.hpp": (
                "#pragma once\n"
                "// Not Timeline::system() in a comment, nor in a string:\n"
                'constexpr const char* says = "Clock::system()";\n'
                "struct Reveal {\n"
                "    explicit Reveal(std::shared_ptr<Timeline> time = Timeline::system());\n"
                "    double now() const { return orlen::Clock :: system ()->wall(); }\n"
                "    SystemClock system();\n"
                "};\n"),
            # The root makes the one clock; a tool entry point is listed by its file.
            "src/OrlenApp/Root.cpp": "void root() { auto clock = Clock::system(); }\n",
            "src/OrlenApp/Model/ModelTool.cpp": "void run() { auto time = Timeline::system(); }\n",
            # Still to pass down: tolerated while listed.
            "src/Platform/Pacer.cpp": "Pacer::Pacer() : clock_(Clock::system()) {}\n",
        }, lists={CLOCK: [("`src/OrlenApp/Root.cpp`", "the composition root"),
                          ("`src/OrlenApp/Model`", "its tool entry points"),
                          ("`src/Platform/Gone.cpp`", "gone already")],
                  CLOCK_TO_MOVE: [("`src/Platform/Pacer.cpp`", "the pacer's constructor")]})
        code, out, err = self.run_check()
        self.assertEqual(code, 1, err)
        self.assertEqual(out, [
            "src/OrlenApp/Channels/Reveal.hpp:5: Timeline::system() below the root: take the timeline from the "
            "constructor",
            "src/OrlenApp/Channels/Reveal.hpp:6: Clock::system() below the root: take the clock from the constructor",
            f"docs/architecture.md:{self.doc_line('| `src/Platform/Gone.cpp`')}: src/Platform/Gone.cpp is listed "
            "but no longer exists: remove the row",
            "layer-check: 12 files, 9 includes, 3 violations; still listed to move: 1 files making the system clock",
        ])

    def test_the_cache_misses_no_change(self):
        self.tree()
        cache = os.path.join(self.tmp.name, "facts.json")
        clean = self.run_check()
        self.assertEqual(clean[0], 0, clean)
        self.assertEqual(self.run_check("--cache", cache), clean)
        self.assertEqual(self.run_check("--cache", cache), clean)  # every fact from the cache

        # A changed file is read again, whatever the cache holds of it.
        self.write({"src/OrlenApp/Channels/View.hpp": ('#pragma once\n#include "Model/Channel.hpp"\n'
                                                       "inline double now() { return Clock::system()->wall(); }\n"),
                    "src/Platform/Log.cpp": '#include "Log.hpp"\nint lines = 0;\n'})
        changed = self.run_check("--cache", cache)
        self.assertEqual(changed, self.run_check())
        self.assertEqual(changed[1][:-1], [
            "src/OrlenApp/Channels/View.hpp:3: Clock::system() below the root: take the clock from the constructor",
            "src/Platform/Log.cpp:2: global lines holds mutable state",
        ])
        # A cache that cannot be read is only a slower run.
        with open(cache, "w", encoding="utf-8") as f:
            f.write('{"version": ')
        self.assertEqual(self.run_check("--cache", cache), changed)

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
