#!/usr/bin/env python3
"""Builds a two-module project with the real cmake modules and the layer check:
the clean tree builds, an upward include planted in it fails the build with the
checker's line, and taking it out builds again.

Usage: layer_check_build_test.py SOURCE_DIR CMAKE NINJA [unittest arguments]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
CMAKE = None
NINJA = None

DOC = """# Architecture

| folder | target | may include |
|---|---|---|
| `src/Low` | `low` | — |
| `src/High` | `high` | `src/Low` |

| system header | allowed in |
|---|---|
| `unistd.h` | `src/Low` |
"""

FILES = {
    "CMakeLists.txt": (
        "cmake_minimum_required(VERSION 3.25)\n"
        "project(LayerBuild LANGUAGES CXX)\n"
        "list(APPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/cmake)\n"
        "include(OrlenModules)\n"
        "include(OrlenLayerCheck)\n"
        "add_subdirectory(src/Low)\n"
        "add_subdirectory(src/High)\n"),
    "docs/architecture.md": DOC,
    "src/Low/CMakeLists.txt": "orlen_module(low)\n",
    "src/Low/Low.hpp": "#pragma once\nint low();\n",
    "src/Low/Low.cpp": '#include "Low/Low.hpp"\nint low() { return 1; }\n',
    "src/High/CMakeLists.txt": (
        "orlen_module(high DEPS low)\n"
        "file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/main.cpp\n"
        "  \"#include \\\"High/High.hpp\\\"\\nint main() { return high() == 2 ? 0 : 1; }\\n\")\n"
        "add_executable(high-tool ${CMAKE_CURRENT_BINARY_DIR}/main.cpp)\n"
        "target_link_libraries(high-tool PRIVATE high)\n"),
    "src/High/High.hpp": "#pragma once\nint high();\n",
    "src/High/High.cpp": '#include "High/High.hpp"\n#include "Low/Low.hpp"\nint high() { return low() + 1; }\n',
}
UPWARD = '#include "Low/Low.hpp"\n#include "High/High.hpp"\nint low() { return 1; }\n'


class LayerCheckBuildTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="layer-build-")
        self.addCleanup(self.tmp.cleanup)
        self.root = os.path.join(self.tmp.name, "tree")
        self.build = os.path.join(self.tmp.name, "build")
        for path, text in FILES.items():
            self.write(path, text)
        for path in ("scripts/layer-check", "cmake/OrlenModules.cmake", "cmake/OrlenSanitizeLog.cmake",
                     "cmake/OrlenLayerCheck.cmake"):
            os.makedirs(os.path.dirname(os.path.join(self.root, path)), exist_ok=True)
            shutil.copy2(os.path.join(SOURCE, path), os.path.join(self.root, path))

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def run_tool(self, *command):
        env = dict(os.environ, CCACHE_DISABLE="1")
        done = subprocess.run(command, capture_output=True, text=True, timeout=300, env=env)
        return done.returncode, done.stdout + done.stderr

    def ninja(self):
        return self.run_tool(NINJA, "-C", self.build, "-j2")

    def test_an_upward_include_fails_the_build(self):
        code, out = self.run_tool(CMAKE, "-S", self.root, "-B", self.build, "-G", "Ninja",
                                  f"-DCMAKE_MAKE_PROGRAM={NINJA}")
        self.assertEqual(code, 0, out)

        code, out = self.ninja()
        self.assertEqual(code, 0, out)
        self.assertIn("layer-check: 4 files, 3 includes, 0 violations", out)
        self.assertTrue(os.path.isfile(os.path.join(self.build, "src/High/high-tool")))
        # Nothing changed: the check's stamp stands and nothing runs.
        code, out = self.ninja()
        self.assertEqual((code, "no work to do" in out), (0, True), out)

        self.write("src/Low/Low.cpp", UPWARD)
        code, out = self.ninja()
        self.assertNotEqual(code, 0, out)
        self.assertIn('src/Low/Low.cpp:2: src/Low may not include "High/High.hpp" (src/High)', out)
        self.assertIn("layer-check: 4 files, 4 includes, 1 violations", out)
        # Nothing of the module was compiled before the check failed.
        self.assertNotIn("Building CXX object src/Low", out)

        # A new file is seen too: the sources are globbed again at each build.
        self.write("src/Low/Low.cpp", FILES["src/Low/Low.cpp"])
        self.write("src/Low/Extra.hpp", '#pragma once\n#include "High/High.hpp"\n')
        code, out = self.ninja()
        self.assertNotEqual(code, 0, out)
        self.assertIn('src/Low/Extra.hpp:2: src/Low may not include "High/High.hpp" (src/High)', out)

        os.remove(os.path.join(self.root, "src/Low/Extra.hpp"))
        code, out = self.ninja()
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip())
    SOURCE, CMAKE, NINJA = (os.path.abspath(a) if os.path.sep in a else a for a in sys.argv[1:4])
    del sys.argv[1:4]
    unittest.main()
