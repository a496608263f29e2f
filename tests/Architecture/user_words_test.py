#!/usr/bin/env python3
"""Finds user-visible texts that call this computer a "Mac".

Texts are the string literals of the C++ and JavaScript sources under src/ and
resources/ (comments are not shown to anyone) and the whole of the data files
there (JSON, XML, the desktop entry). Apple product names and values that
pages or peers must see as they are stand in ALLOWED.

Usage: user_words_test.py CHECKOUT [unittest arguments]
"""

import os
import re
import sys
import tempfile
import unittest

TOP = None

WORD = re.compile(r"\bMac(?:s|'s)?\b")
# Phrases that may say "Mac": the user agent the channel pages are given, and
# the relay's proof header, which the relay service reads by that name.
ALLOWED = ["Intel Mac OS X", "X-Orlen-Mac-Proof"]
CODE = {".cpp", ".hpp", ".h", ".c", ".js"}
DATA = {".json", ".xml", ".in"}


def literals(text, js):
    """The string literals of C++ or JavaScript source, with their line numbers."""
    out, i, line, n = [], 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif not js and c == "R" and i + 1 < n and text[i + 1] == '"' and not (i and (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end < 0 else end
            out.append((line, text[open_paren + 1:end]))
            line += text.count("\n", i, end)
            i = end + len(delim) + 2
        elif c in "\"'" or (js and c == "`"):
            j, body = i + 1, []
            while j < n and text[j] != c:
                if text[j] == "\\" and j + 1 < n:
                    body.append(text[j:j + 2])
                    j += 2
                    continue
                if text[j] == "\n" and c != "`":
                    break
                body.append(text[j])
                j += 1
            out.append((line, "".join(body)))
            line += text.count("\n", i, j)
            i = j + 1
        else:
            i += 1
    return out


def findings(top):
    """Lines "path:line: text" of every text that says "Mac"."""
    found = []
    for folder in ("src", "resources"):
        for base, dirs, files in os.walk(os.path.join(top, folder)):
            dirs.sort()
            for name in sorted(files):
                ext = os.path.splitext(name)[1]
                if ext not in CODE and ext not in DATA:
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                pieces = literals(text, ext == ".js") if ext in CODE else [(1, text)]
                for line, piece in pieces:
                    rest = piece
                    for phrase in ALLOWED:
                        rest = rest.replace(phrase, "")
                    if WORD.search(rest):
                        found.append("%s:%d: %s" % (os.path.relpath(path, top), line, piece.strip()[:120]))
    return found


class UserWords(unittest.TestCase):
    def test_scanner_sees_texts_and_skips_comments(self):
        with tempfile.TemporaryDirectory() as top:
            os.makedirs(os.path.join(top, "src/X"))
            os.makedirs(os.path.join(top, "resources/page"))
            with open(os.path.join(top, "src/X/A.cpp"), "w") as f:
                f.write('// every Mac\n/* on a Mac */ int x;\n'
                        'const char* ua = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)";\n'
                        'auto s = "1080p on every Mac.";\nauto k = "mac"; auto r = R"(two Macs)";\n'
                        'auto e = "a \\"quoted\\" Mac\'s name";\n')
            with open(os.path.join(top, "resources/page/b.js"), "w") as f:
                f.write("// Mac\nconst t = `this\nMac`; const u = 'Macintosh';\n")
            with open(os.path.join(top, "resources/c.json"), "w") as f:
                f.write('{"note": "for the Mac"}\n')
            with open(os.path.join(top, "resources/notes.md"), "w") as f:
                f.write("Mac\n")
            got = [g.split(": ", 1)[0] for g in findings(top)]
            self.assertEqual(got, ["src/X/A.cpp:4", "src/X/A.cpp:5", "src/X/A.cpp:6", "resources/c.json:1",
                                   "resources/page/b.js:2"])

    def test_no_text_calls_this_computer_a_mac(self):
        self.assertEqual(findings(TOP), [])


if __name__ == "__main__":
    TOP = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
