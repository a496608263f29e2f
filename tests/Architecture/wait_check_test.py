#!/usr/bin/env python3
"""Runs the ignored-wait check against a small tree of its own.

Usage: wait_check_test.py PATH/TO/wait-check [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

SOURCE = r'''
TEST(A, B) {
    MainQueue::runUntil([&] { return done; }, 30);              // 3: ignored
    // A comment before the next statement does not hide it.
    test::waitFrames(widget);                                    // 5: ignored
    EXPECT_TRUE(MainQueue::runUntil([&] { return done; }, 30));  // checked
    ASSERT_TRUE(test::drainPosted());                            // checked
    bool ok = test::pollFor([&] { return x; });                  // kept
    if (!MainQueue::runUntil([&] { return y; }, 5)) return;      // a condition
    (void)MainQueue::runUntil([&] { return z; }, 0.5);           // said to be ignored
    MainQueue::runFor(0.05);                                     // a pause, not a wait
    waitFor(0.05).start([&](int v) { got = v; });                // a task, not a wait
    auto text = "runUntil([] { return false; }, 1);";            // in a string
    const int n = 1'000;
    runUntil([&] {                                              // 15: ignored, over lines
        return done;
    });
}
[[nodiscard]] inline bool waitFor(const std::function<bool()>& done, double ceiling) {
    return MainQueue::runUntil(done, ceiling);
}
'''


class WaitCheck(unittest.TestCase):
    def run_on(self, source):
        with tempfile.TemporaryDirectory() as top:
            os.makedirs(os.path.join(top, "tests", "Some"))
            with open(os.path.join(top, "tests", "Some", "SomeTest.cpp"), "w") as f:
                f.write(source)
            return subprocess.run([sys.executable, CHECKER, top], capture_output=True, text=True)

    def test_reports_each_ignored_wait_and_nothing_else(self):
        result = self.run_on(SOURCE)
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = [l for l in result.stderr.splitlines() if l.startswith("tests/")]
        self.assertEqual([l.split(":")[1] for l in lines], ["3", "5", "15"], result.stderr)
        self.assertIn("MainQueue::runUntil([&] { return done; }, 30)", lines[0])
        self.assertIn("3 waits whose answer is thrown away", result.stderr)

    def test_a_tree_whose_waits_are_checked_passes(self):
        clean = SOURCE.replace("    MainQueue::runUntil([&] { return done; }, 30);", "    EXPECT_TRUE(MainQueue::runUntil([&] { return done; }, 30));")
        clean = clean.replace("    test::waitFrames(widget);", "    EXPECT_TRUE(test::waitFrames(widget));")
        clean = clean.replace("    runUntil([&] {", "    ASSERT_TRUE(runUntil([&] {").replace("        return done;\n    });", "        return done;\n    }));")
        result = self.run_on(clean)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
