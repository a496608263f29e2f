// "--help" as the user runs it, the table it is made from, and the tool
// reference in docs/ that must name every row.
#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Launch/CliDispatch.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

test::ProcessResult runPlayer(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> extra) {
    auto env = test::instanceEnv(test::freshFolder("help"));
    for (auto& [k, v] : extra) env[k] = v;
    args.insert(args.begin(), test::playerBinary().string());
    return test::run(args, env, 30);
}

// The libraries the dynamic loader reports mapping (LD_DEBUG=files).
std::vector<std::string> mappedFiles(const std::string& err) {
    std::vector<std::string> files;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        auto at = line.find("file=");
        if (at == std::string::npos) continue;
        auto end = line.find_first_of(" ;", at);
        files.push_back(line.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5));
    }
    return files;
}

// The flags a line of usage names: every word that begins with a dash.
std::set<std::string> flagsOf(const std::string& synopsis) {
    std::set<std::string> flags;
    static const std::regex flag("(^|[ ,])(--?[a-z][a-z-]*)");
    for (std::sregex_iterator it(synopsis.begin(), synopsis.end(), flag), end; it != end; ++it)
        flags.insert((*it)[2]);
    return flags;
}

// Every flag of every row is in that row's usage lines, and every line names
// a flag of its own row: a row cannot be left out of "--help".
TEST(Help, EveryRowOfTheTableHasItsUsageLines) {
    std::set<std::string> listed;
    for (const auto& row : CliDispatch::rows()) {
        std::set<std::string> named;
        for (const auto& line : row.usage) {
            EXPECT_FALSE(line.what.empty()) << line.synopsis;
            EXPECT_EQ(line.what.find('\n'), std::string::npos) << line.synopsis;
            for (const auto& f : flagsOf(line.synopsis)) named.insert(f);
        }
        EXPECT_EQ(named, std::set<std::string>(row.flags.begin(), row.flags.end())) << row.flags.front();
        listed.insert(named.begin(), named.end());
    }
    EXPECT_EQ(listed, CliDispatch::cliFlags());
    EXPECT_TRUE(CliDispatch::cliFlags().contains("--help"));
    EXPECT_TRUE(CliDispatch::cliFlags().contains("-h"));
}

// "--help" and "-h", wherever they stand, print the usage and end with 0,
// with no display and no bus, mapping none of the toolkit, the web engine or
// the program's other libraries; "-h" alone counts as a command-line run.
TEST(Help, PrintsTheUsageAndExitsWithoutTheToolkit) {
    const std::map<std::string, std::optional<std::string>> bare = {
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
        {"LD_DEBUG", "files"}};
    const std::vector<std::vector<std::string>> calls = {
        {"--help"}, {"-h"}, {"film.mkv", "-h"}, {"--banana", "--help"}, {"--help", "--selftest-rail-focus"}};
    for (const auto& args : calls) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        auto r = runPlayer(args, bare);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
        EXPECT_EQ(r.out, CliDispatch::usage());
        for (const auto& file : mappedFiles(r.err))
            for (const char* heavy :
                 {"libgtk", "libwebkit", "libjavascriptcore", "liborlen-app.so", "liborlen-system.so", "libcurl"})
                EXPECT_EQ(file.find(heavy), std::string::npos) << file << " mapped by a help run";
    }
    const std::string text = CliDispatch::usage();
    EXPECT_TRUE(text.starts_with("Usage: orlen-player [FILE | LINK]...\n")) << text;
    for (const char* group : {"\nOptions:\n", "\nTools:\n", "\nSelf-tests:\n", "\nSnapshots:\n"})
        EXPECT_NE(text.find(group), std::string::npos) << group;
    // Each usage line is one line of the text; the descriptions of the lines
    // whose synopsis fits the column start in one column, and a longer synopsis
    // (the keychain's options) moves none of the others.
    std::set<std::size_t> columns;
    for (const auto& row : CliDispatch::rows())
        for (const auto& line : row.usage) {
            const std::string printed = "  " + line.synopsis + "  ";
            const auto at = text.find("\n" + printed);
            ASSERT_NE(at, std::string::npos) << line.synopsis;
            const auto what = text.find(line.what, at + 1);
            ASSERT_NE(what, std::string::npos) << line.synopsis;
            EXPECT_EQ(text.find('\n', at + 1), what + line.what.size() + (row.notBuilt ? 20 : 0)) << line.synopsis;
            if (line.synopsis.size() <= CliDispatch::usageSynopsisWidth)
                columns.insert(what - at - 1);
            else
                EXPECT_EQ(what - at - 1, printed.size()) << line.synopsis;
        }
    ASSERT_EQ(columns.size(), 1u) << text;
    EXPECT_LE(*columns.begin(), CliDispatch::usageSynopsisWidth + 4);
    // A tool this build lacks is marked in its line, and only such a tool.
    EXPECT_NE(text.find("--permission-windowshot"), std::string::npos);
    std::set<std::string> notBuilt;
    for (const auto& row : CliDispatch::rows())
        if (row.notBuilt)
            for (const auto& line : row.usage) notBuilt.insert(line.synopsis);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const bool marked = line.ends_with("(not in this build)");
        bool lacking = false;
        for (const auto& synopsis : notBuilt) lacking = lacking || line.starts_with("  " + synopsis + "  ");
        EXPECT_EQ(marked, lacking) << line;
        if (line.find("--permission-windowshot") != std::string::npos ||
            line.find("--permission-lint") != std::string::npos) {
            EXPECT_FALSE(marked) << line;
        }
    }
}

struct ToolEntry {
    std::string section;  // the heading it stands under ("Self-tests")
    std::string text;     // the whole entry, its lines joined
};

// The entries of docs/tools.md ("- `--flag ARG`, `--other`: what it does",
// with its indented lines), by each flag named at the entry's head.
std::map<std::string, ToolEntry> toolEntries() {
    std::ifstream in(test::sourceDir() / "docs" / "tools.md");
    std::map<std::string, ToolEntry> entries;
    std::string section;
    std::set<std::string> heads;
    std::string text;
    auto close = [&] {
        for (const auto& f : heads) entries[f] = {section, text};
        heads.clear();
        text.clear();
    };
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("- `")) {
            close();
            std::string head = line.substr(0, line.find("`:"));
            std::ranges::replace(head, '`', ' ');
            heads = flagsOf(head);
            text = line;
        } else if (line.starts_with("  ") && !heads.empty()) {
            text += " " + line.substr(line.find_first_not_of(' '));
        } else {
            close();
            if (line.starts_with("## ")) section = line.substr(3);
        }
    }
    close();
    return entries;
}

// The group "--help" lists a usage line under ("Tools"), read from the text it prints.
std::string groupInUsage(const std::string& synopsis) {
    std::istringstream lines(CliDispatch::usage());
    std::string group;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == ':' && !line.starts_with(" ")) group = line.substr(0, line.size() - 1);
        if (line.starts_with("  " + synopsis + "  ")) return group;
    }
    return "";
}

// Every flag the program answers is named in the documentation under docs/,
// as itself (not as the start of a longer flag), and has its entry on the
// tool page under the group "--help" lists it in, which says "Not built"
// exactly when the row answers NOT MEASURED for want of its subsystem.
TEST(Help, EveryFlagIsNamedInTheDocs) {
    std::string docs;
    for (const auto& entry : fs::directory_iterator(test::sourceDir() / "docs")) {
        if (entry.path().extension() != ".md") continue;
        std::ifstream in(entry.path());
        docs += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
    }
    ASSERT_FALSE(docs.empty());
    for (const auto& flag : CliDispatch::cliFlags()) {
        bool named = false;
        for (auto at = docs.find(flag); at != std::string::npos && !named; at = docs.find(flag, at + 1)) {
            const char after = at + flag.size() < docs.size() ? docs[at + flag.size()] : ' ';
            const char before = at > 0 ? docs[at - 1] : ' ';
            named = !(std::isalnum(static_cast<unsigned char>(after)) || after == '-') && before != '-';
        }
        EXPECT_TRUE(named) << flag << " is named nowhere in docs/";
    }

    const auto entries = toolEntries();
    ASSERT_FALSE(entries.empty()) << "docs/tools.md has no entries";
    for (const auto& row : CliDispatch::rows())
        for (const auto& line : row.usage) {
            const auto group = groupInUsage(line.synopsis);
            EXPECT_FALSE(group.empty()) << line.synopsis << " is not in the usage text";
            for (const auto& flag : flagsOf(line.synopsis)) {
                const auto entry = entries.find(flag);
                if (entry == entries.end()) {
                    ADD_FAILURE() << flag << " has no entry in docs/tools.md";
                    continue;
                }
                EXPECT_EQ(entry->second.section, group) << flag << " stands under another heading in docs/tools.md";
                EXPECT_EQ(entry->second.text.find("Not built") != std::string::npos, row.notBuilt)
                    << flag << (row.notBuilt ? " is not built, and docs/tools.md does not say so"
                                             : " is built, and docs/tools.md says it is not")
                    << ": " << entry->second.text;
            }
        }
}

}  // namespace
}  // namespace orlen
