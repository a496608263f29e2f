#!/usr/bin/env python3
"""Runs the tool code count against a small throwaway tree.

Usage: tool_code_count_test.py PATH/TO/tool-code-count [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None

DOC = """# Architecture

| product code named like a tool | why |
|---|---|
| `src/Feed/FeedSnapshot.hpp` | the feed's stored value, not a picture |
"""

FILES = {
    # Product folders: each kind once, and names that are none of them.
    "src/Feed/RowSelftest.cpp": "a\nb\n",
    "src/Feed/RowSelfTest.hpp": "a\n",
    "src/Feed/RowVerify.cpp": "a\nb\nc\n",
    "src/Feed/RowDemo.cpp": "a\n",
    "src/Feed/RowSnapshot.cpp": "a\nb\n",
    "src/Feed/MenuShots.cpp": "a\n",
    "src/Feed/FeedSnapshot.hpp": "listed as product code\n",
    "src/Feed/ScreenshotStore.cpp": "the product's own screenshots\n",
    "src/Feed/OffscreenShot.cpp": "a screen's shot, not a tool\n",
    "src/Feed/Shotgun.cpp": "a word that only begins with Shot\n",
    "src/Feed/RowSelftest.txt": "not a source\n",
    "kits/Menu/MenuVerify.hpp": "a\n",
    # Self-tests defined inside product files of other names: two functions
    # in one file; a call, a comment and an interface's hook are none.
    "src/Feed/Rules.cpp": ("// Rules::selftest() { in a comment\n"
                           "int Rules::selftest() { return cases(); }\n"
                           "int keychainSelftest(int a) {\n    return a;\n}\n"
                           "int Rules::cases() { return selftest(); }\n"
                           "struct Hook : Base { int selftest() override { return 0; } };\n"),
    "src/Feed/Plain.cpp": "int plain() { return 0; }\n",
    # The tools' layer.
    "src/Tools/FeedSelftest/FeedSelftest.cpp": "a\nb\nc\nd\n",
    "src/Tools/FeedSnapshot/FeedSnapshot.cpp": "a\n",
    "src/Tools/FeedSelftest/Cases.cpp": "int selftest() { return 0; }\n",
}


class ToolCodeCount(unittest.TestCase):
    def test_counts_each_kind_by_place_and_passes_listed_product_files(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "docs/architecture.md"), "w") as f:
                f.write(DOC)
            for rel, text in FILES.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(run.stdout.splitlines(), [
                "product  self-test        2 files      3 lines",
                "product  verification     2 files      4 lines",
                "product  demo             1 files      1 lines",
                "product  snapshot         2 files      3 lines",
                "product  all              7 files     11 lines",
                "tools    self-test        1 files      4 lines",
                "tools    verification     0 files      0 lines",
                "tools    demo             0 files      0 lines",
                "tools    snapshot         1 files      1 lines",
                "tools    all              2 files      5 lines",
                "product  self-tests in files of other names       2 functions in 1 files",
            ])

    def test_refuses_an_option_it_does_not_know(self):
        run = subprocess.run([sys.executable, SCRIPT, "--frobnicate"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)
        self.assertIn("Usage: tool-code-count", run.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    SCRIPT = sys.argv.pop(1)
    unittest.main()
