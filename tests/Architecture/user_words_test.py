#!/usr/bin/env python3
"""Finds user-visible texts in another platform's words: "Mac", "macOS",
"Keychain" or "iPhone" where this computer, its system, its keyring or a phone
of any kind is meant.

Texts are the string literals of the C++ and JavaScript sources under src/,
kits/ and resources/ and the whole of the data files there (JSON, XML, the
desktop entry). Not shown to anyone, and so not read: comments, preprocessor
lines (include paths), log lines (a literal in a statement that calls Log::,
or one that starts with a log tag such as "ORLEN_"). Apple product names and
values that pages or peers must see as they are stand in ALLOWED, each with
its reason.

Usage: user_words_test.py CHECKOUT [unittest arguments]
"""

import os
import re
import sys
import tempfile
import unittest

TOP = None

WORD = re.compile(r"\bMac(?:s|'s)?\b|macOS|Keychain|iPhone")
# Phrases that may stand inside any text, with their reasons.
ALLOWED = [
    ("Intel Mac OS X", "the user agent the channel pages are given"),
    ("X-Orlen-Mac-Proof", "the relay's proof header, which the relay service reads by that name"),
]
# Whole literals that may stand in one file, with their reasons.
ALLOWED_LITERALS = [
    ("kits/MarivoneAccount/MarivoneDevice.cpp", "Mac Studio", "a product name a peer reports, matched for its icon"),
    ("kits/MarivoneAccount/MarivoneDevice.cpp", "Mac mini", "a product name a peer reports, matched for its icon"),
    ("kits/MarivoneAccount/MarivoneDevice.cpp", "Mac Pro", "a product name a peer reports, matched for its icon"),
    ("kits/MarivoneAccount/MarivoneDevice.cpp", "iPhone", "a product-name prefix a peer reports, matched for its icon"),
    ("src/Tools/ChannelKeysSelftest/DeviceRemotePolicySelftest.cpp", "iPhone14,2", "a model identifier fed to the remote policy"),
]
LOG_TAG = re.compile(r"^ORLEN_[A-Z_]+[ :]")
CODE = {".cpp", ".hpp", ".h", ".c", ".js"}
DATA = {".json", ".xml", ".in"}


def literals(text, js):
    """The string literals of C++ or JavaScript source: (line, text, offset)."""
    out, i, line, n = [], 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif c == "#" and text[text.rfind("\n", 0, i) + 1:i].strip() == "":
            end = i
            while True:
                end = text.find("\n", end)
                if end < 0 or not text[:end].endswith("\\"):
                    break
                end += 1
            end = n if end < 0 else end
            line += text.count("\n", i, end)
            i = end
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
            out.append((line, text[open_paren + 1:end], i))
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
            out.append((line, "".join(body), i))
            line += text.count("\n", i, j)
            i = j + 1
        else:
            i += 1
    return out


def is_log(text, at, piece):
    """Whether the literal at `at` goes to the log, not to a person."""
    if LOG_TAG.match(piece):
        return True
    start = max(text.rfind(";", 0, at), text.rfind("{", 0, at), text.rfind("}", 0, at))
    return "Log::" in text[start + 1:at]


def findings(top):
    """Lines "path:line: text" of every text in another platform's words."""
    found = []
    for folder in ("src", "kits", "resources"):
        for base, dirs, files in os.walk(os.path.join(top, folder)):
            dirs.sort()
            for name in sorted(files):
                ext = os.path.splitext(name)[1]
                if ext not in CODE and ext not in DATA:
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                rel = os.path.relpath(path, top)
                pieces = literals(text, ext == ".js") if ext in CODE else [(1, text, None)]
                for line, piece, at in pieces:
                    if at is not None and is_log(text, at, piece):
                        continue
                    if any(where == rel and piece == whole for where, whole, _ in ALLOWED_LITERALS):
                        continue
                    rest = piece
                    for phrase, _ in ALLOWED:
                        rest = rest.replace(phrase, "")
                    if WORD.search(rest):
                        found.append("%s:%d: %s" % (rel, line, piece.strip()[:120]))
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
            with open(os.path.join(top, "src/X/B.cpp"), "w") as f:
                f.write('#include "Platform/Keychain.hpp"\n#define M \\\n  "macOS"\n'
                        'void f() { Log::line("Keychain: could not store " +\n  name + " on the iPhone"); }\n'
                        'auto t = "ORLEN_QUIT: macOS"; auto u = "The Keychain refused the token.";\n'
                        'auto v = "Commands from the iPhone remote"; auto w = "macOS asks per app";\n'
                        'auto y = "iPhone14,2"; auto z = "Mac Pro";\n')
            os.makedirs(os.path.join(top, "kits/MarivoneAccount"))
            with open(os.path.join(top, "kits/MarivoneAccount/MarivoneDevice.cpp"), "w") as f:
                f.write('auto a = "Mac Pro"; auto b = "iPhone";\nauto c = "your iPhone";\n')
            got = [g.split(": ", 1)[0] for g in findings(top)]
            self.assertEqual(got, ["src/X/A.cpp:4", "src/X/A.cpp:5", "src/X/A.cpp:6",
                                   "src/X/B.cpp:6", "src/X/B.cpp:7", "src/X/B.cpp:7", "src/X/B.cpp:8",
                                   "src/X/B.cpp:8", "kits/MarivoneAccount/MarivoneDevice.cpp:2",
                                   "resources/c.json:1", "resources/page/b.js:2"])

    def test_no_text_speaks_another_platform(self):
        self.assertEqual(findings(TOP), [])


if __name__ == "__main__":
    TOP = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
