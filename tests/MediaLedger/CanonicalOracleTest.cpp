// The canonical bytes checked against an independent model: Python's json
// module with sort_keys=True, separators=(",", ":") and ensure_ascii=False, on
// random documents written in random ways (key order, white space, escapes,
// nulls, unknown keys, number spellings, composed and decomposed text).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "MediaLedger/JsonTextWriter.hpp"
#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerDocument.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// All choices draw from one engine, so a document depends on the draws made before it. Adding,
// removing or moving a pick changes the documents that follow, even with the same seed.
class RandomWriter {
public:
    explicit RandomWriter(std::uint64_t seed) : rng_(seed) {}

    // Returns 0 to n - 1. n must be positive, since zero would divide by zero.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

    // Text from a pool that covers escapes, control characters, non-ASCII,
    // astral characters and both forms of an accented letter.
    std::string text(int maxLength) {
        // Each entry is a whole character or a letter with its combining accent, so any
        // concatenation stays valid UTF-8, which string() relies on.
        static const std::vector<std::string> pool = {
            "a", "b", "Z", "0", " ", "/", "\"", "\\", "\n", "\t", "\x01", "\x1f", "\x7f", "\xc3\xa9", "e\xcc\x81",
            "\xe6\x97\xa5", "\xf0\x9f\x98\x80", "\xe2\x80\xa8", "|", "-", "q.",
        };
        std::string out;
        // Counts pool entries, not bytes: maxLength 3 gives 0 to 3 entries and up to 12 bytes. The
        // text may be empty.
        int n = pick(maxLength + 1);
        for (int i = 0; i < n; ++i) out += pool[pick(static_cast<int>(pool.size()))];
        return out;
    }

    void ws(std::string& out) {
        // Three of the seven entries are empty, so tokens often touch. The 7 in the pick below
        // must match the length of this array.
        static const char* blanks[] = {"", "", "", " ", "\n", "\t ", "\r\n  "};
        out += blanks[pick(7)];
    }

    // A JSON string, each character written plainly or escaped.
    void string(std::string& out, std::string_view s) {
        out += '"';
        std::size_t i = 0;
        while (i < s.size()) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            // The lead byte alone gives the length, with no check of what follows, so s must be
            // valid UTF-8. For C3 A9 the length is 2, cp starts as 3, and the next byte makes it
            // (3 << 6) | 0x29 = 0xE9.
            std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            // JSON does not allow these raw inside a string. 0x7F is allowed, so it may go out
            // either way.
            bool mustEscape = c == '"' || c == '\\' || c < 0x20;
            if (mustEscape || pick(4) == 0) {
                char buf[16];
                if (c == '/' && pick(2)) {
                    out += "\\/";
                } else if (cp >= 0x10000) {
                    // Characters past U+FFFF need a surrogate pair. U+1F600 gives v = 0xF600, so
                    // the halves are 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00. One half is
                    // printed in upper case and the other in lower, to vary the hex digits.
                    std::uint32_t v = cp - 0x10000;
                    std::snprintf(buf, sizeof buf, "\\u%04X\\u%04x", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
                    out += buf;
                } else {
                    std::snprintf(buf, sizeof buf, pick(2) ? "\\u%04x" : "\\u%04X", cp);
                    out += buf;
                }
            } else {
                out.append(s.substr(i, len));
            }
            i += len;
        }
        out += '"';
    }

    // A number that reads as a double, spelled in one of JSON's ways.
    std::string number() {
        char buf[64];
        switch (pick(6)) {
        case 0: return std::to_string(static_cast<int>(pick(2000)) - 1000);
        // Multiples of 1/1024 from -512 to just under 512, which a double holds exactly.
        case 1: std::snprintf(buf, sizeof buf, "%.17g", (pick(1 << 20) - (1 << 19)) / 1024.0); return buf;
        // A whole number with an exponent and no decimal point, such as 42e-7.
        case 2: std::snprintf(buf, sizeof buf, "%de%d", pick(100), pick(40) - 20); return buf;
        // The shift leaves 53 random bits, as many as a double's significand holds, so the
        // conversion is exact before scaling by 2^-100 to 2^99.
        case 3: std::snprintf(buf, sizeof buf, "%.17g", std::ldexp(static_cast<double>(rng_() >> 11), pick(200) - 100)); return buf;
        // The largest value is about 1428.429E+299, still below the largest finite double, so the
        // text never reads as infinity.
        case 4: std::snprintf(buf, sizeof buf, "%.3fE+%d", pick(10000) / 7.0, pick(300)); return buf;
        default: return pick(2) ? "1e15" : "-0.0";
        }
    }

    // Writes an object from (key, JSON text) members in a random order, with
    // random nulls for absent fields and unknown members mixed in.
    void object(std::string& out, std::vector<std::pair<std::string, std::string>> members,
                const std::vector<std::string>& absent, bool extras = true) {
        // A name is written as an explicit null one time in four and otherwise left out, so both
        // ways of saying "absent" occur.
        for (const auto& name : absent)
            if (pick(4) == 0) members.emplace_back(name, "null");
        if (extras && pick(4) == 0) members.emplace_back("zz" + text(3), pick(2) ? "[1,{\"x\":null}]" : "\"extra\"");
        // members is a by-value copy, so shuffling it leaves the caller's list as it was.
        std::shuffle(members.begin(), members.end(), rng_);
        out += '{';
        ws(out);
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i) { out += ','; ws(out); }
            string(out, members[i].first);
            ws(out);
            out += ':';
            ws(out);
            out += members[i].second;
            ws(out);
        }
        out += '}';
    }

    std::string str(std::string_view s) {
        std::string out;
        string(out, s);
        return out;
    }

    std::string document(int opCount) {
        // Device groups: the members of a group are one device written in
        // composed and decomposed form, so they share one counter sequence.
        const std::vector<std::vector<std::string>> devices = {
            {"caf\xc3\xa9", "cafe\xcc\x81"}, {"cafg"}, {"mac-1a2b", "mac-1a2b"}, {"\xe6\x97\xa5-local"}, {"z"}};
        std::vector<std::int64_t> counters(devices.size(), 0);
        std::vector<std::string> ops;
        for (int i = 0; i < opCount; ++i) {
            int g = pick(static_cast<int>(devices.size()));
            const std::string& dev = devices[g][pick(static_cast<int>(devices[g].size()))];
            // The counter grows by 1 to 3, so ids within a group never repeat, even across its two
            // spellings, while gaps still occur.
            counters[g] += 1 + pick(3);
            std::string counterText = std::to_string(counters[g]);
            // Spells counter 7 as "07" in the id, while counters[g] keeps the plain number for the
            // clock below.
            if (pick(8) == 0) counterText = "0" + counterText;
            // at has only five possible values, so many ops tie on time and their order must be
            // settled by something else.
            std::vector<std::pair<std::string, std::string>> m = {
                {"id", str(dev + "-" + counterText)}, {"dev", str(dev)}, {"at", std::to_string(pick(5))}};
            std::vector<std::string> absent = {"show", "channel", "s", "e", "url", "seconds", "day", "order",
                                               "hidden", "key", "value", "seed"};
            // Adds a field and takes its name off the absent list, so that object() does not also
            // write it as null. The name must still be on that list, because erasing at end() is
            // undefined; use each name once per op.
            auto use = [&](const std::string& name, std::string json) {
                m.emplace_back(name, std::move(json));
                absent.erase(std::find(absent.begin(), absent.end(), name));
            };
            switch (pick(6)) {
            case 0: {
                m.emplace_back("op", str("follow"));
                use("show", std::to_string(pick(100000)));
                if (pick(2)) {
                    std::string seed;
                    std::vector<std::pair<std::string, std::string>> sm = {
                        {"name", str(text(6))}, {"channelID", str(text(3))}, {"addedHow", str("search")}};
                    if (pick(2)) sm.emplace_back("posterPath", str("/" + text(4) + ".jpg"));
                    object(seed, sm, {"posterPath"});
                    use("seed", seed);
                }
                break;
            }
            case 1: m.emplace_back("op", str("unfollow")); use("show", std::to_string(pick(100))); break;
            case 2:
                m.emplace_back("op", str("seen"));
                use("show", std::to_string(pick(100)));
                use("s", std::to_string(pick(10)));
                if (pick(2)) use("url", str("https://example.test/" + text(5)));
                break;
            case 3:
                m.emplace_back("op", str("watch"));
                use("channel", str("c" + text(3)));
                use("key", str("k" + text(5)));
                // Months 01 to 09 and days 10 to 19, so the result is a real date, such as
                // 2024-05-17.
                use("day", str("2024-0" + std::to_string(1 + pick(9)) + "-1" + std::to_string(pick(10))));
                // Up to 2^62 - 1: fits a signed 64-bit integer but goes far past 2^53, so a detour
                // through double would lose digits.
                use("seconds", std::to_string(rng_() >> 2));
                break;
            case 4: {
                m.emplace_back("op", str("reorder"));
                std::string list = "[";
                int n = pick(4);
                for (int k = 0; k < n; ++k) list += (k ? "," : "") + str(text(4));
                use("order", list + "]");
                if (pick(2)) use("hidden", "[" + str(text(2)) + "]");
                break;
            }
            default: {
                m.emplace_back("op", str("pref"));
                use("key", str("q." + text(6) + "x"));
                int kind = pick(3);
                use("value", kind == 0 ? number() : kind == 1 ? (pick(2) ? "true" : "false") : str(text(8)));
                break;
            }
            }
            std::string op;
            object(op, m, absent);
            ops.push_back(op);
        }
        std::string opsJSON = "[";
        for (std::size_t i = 0; i < ops.size(); ++i) opsJSON += (i ? "," : "") + ops[i];
        opsJSON += "]";
        std::vector<std::pair<std::string, std::string>> clock, marks;
        for (std::size_t g = 0; g < devices.size(); ++g) {
            // About a third of the groups get no clock entry even when they have ops. They get no
            // mark either, since a mark without a clock is refused.
            if (pick(3) == 0) continue;
            std::int64_t value = counters[g] + pick(4);
            // Only the first spelling is used as a key, so equivalent forms of one device never
            // appear as two entries.
            clock.emplace_back(devices[g][0], std::to_string(value));
            // The mark lies between 0 and the clock value inclusive, as a mark above its clock is
            // refused.
            if (pick(2)) marks.emplace_back(devices[g][0], std::to_string(pick(static_cast<int>(value) + 1)));
        }
        std::string clockJSON, marksJSON, out;
        // Keys in these two maps are device names, so an unknown member would be read as a device
        // with a value that is no integer. Hence no extras.
        object(clockJSON, clock, {}, false);
        object(marksJSON, marks, {}, false);
        ws(out);
        object(out, {{"format", str("orlenledger2")}, {"ops", opsJSON}, {"clock", clockJSON}, {"compactedThrough", marksJSON}},
               {});
        ws(out);
        return out;
    }

private:
    std::mt19937_64 rng_;
};

// A file that cannot be opened reads as an empty string, so a missing result shows up as a
// mismatch in the comparison.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CanonicalOracle, MatchesPythonsSortedCompactDump) {
    fs::path folder = test::freshFolder("oracle");
    RandomWriter random(77);
    const int documents = 300;
    std::vector<std::string> ours(documents), states(documents);
    for (int i = 0; i < documents; ++i) {
        // Every tenth document, starting with the first, has no ops; the others have 1 to 40.
        std::string input = random.document(i % 10 == 0 ? 0 : 1 + random.pick(40));
        LedgerDocument doc = LedgerDocument::decode(input);
        ours[i] = doc.canonicalJSON();
        // The state adds the shows map, nested watch seconds and float prefs.
        Ledger ledger("observer");
        ledger.merge(doc);
        states[i] = ledger.materialize().canonicalJSON();
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the script starts.
        std::ofstream(folder / ("doc-" + std::to_string(i) + ".json"), std::ios::binary) << input;
        std::ofstream(folder / ("state-" + std::to_string(i) + ".json"), std::ios::binary) << states[i];
    }
    auto result = test::run({"/usr/bin/python3", (test::sourceDir() / "tests/MediaLedger/canonical_oracle.py").string(),
                             folder.string()});
    // Stops here if the script failed; otherwise its error text would be buried under hundreds of
    // mismatches.
    ASSERT_EQ(result.status, 0) << result.err;
    int compared = 0;
    for (int i = 0; i < documents; ++i) {
        EXPECT_EQ(ours[i], readFile(folder / ("doc-" + std::to_string(i) + ".expected"))) << "document " << i;
        EXPECT_EQ(states[i], readFile(folder / ("state-" + std::to_string(i) + ".expected"))) << "state " << i;
        compared += 2;
    }
    EXPECT_EQ(compared, 2 * documents);
}

}  // namespace
}  // namespace orlen
