#pragma once
// The command-line tools and self-tests: the help, the version and the tool flags,
// tested in a fixed order before any GTK object exists. The first row that
// matches runs and its status ends the process. Each row carries its lines of
// the usage text ("--help"), so a row cannot go unlisted.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/EntryServices.hpp"
#include "SupportSelftest/SelftestFocusGuard.hpp"

namespace orlen {

struct CliDispatch {
    using Args = std::vector<std::string>;  // the whole argument list, program name first

    // How a row reads the argument right after its flag.
    enum class Arg { none, required, optional, requiredPair, requiredAndOptional, wholeList };

    // One line of the usage text: the flag with its arguments, and what it does.
    struct Usage {
        std::string synopsis;  // "--shot-menu-kit FOLDER"
        std::string what;      // one line, no full stop
    };

    struct Row {
        std::vector<std::string> flags;  // a row matches when any argument equals one of them
        Arg arg = Arg::none;
        // The tool: gets the whole list, the flag's position and the run's
        // services; answers the exit status, or nullopt when the row declines
        // (the dispatch goes on).
        std::function<std::optional<int>(const Args&, size_t flagIndex, EntryServices& services)> run;
        // Its lines of the usage text, one for each way to call it.
        std::vector<Usage> usage;
        // This build does not carry the tool's subsystem: the row answers
        // "NOT MEASURED" with status 3, and the usage says so.
        bool notBuilt = false;
    };

    // Every flag of the table, the set the launch gate skips for.
    static const std::set<std::string>& cliFlags();
    // The rows in dispatch order (the two focus-guard flags come first).
    static const std::vector<Row>& rows();

    // True when some argument after the program name begins with "--" or is
    // a flag of the table ("-h").
    static bool isCommandLineRun(const Args& args);
    // The usage text "--help" prints: how to start the program, then every
    // row's lines grouped as options, tools, self-tests and snapshots.
    static std::string usage();
    // The line "--version" prints: "orlen-player (Orlen Player) 1.0.0" and a line feed.
    static std::string versionLine();
    // The widest synopsis the usage's description column is made for.
    static constexpr std::size_t usageSynopsisWidth = 36;
    // Runs the first matching row; nullopt when none matched (a normal launch).
    // The focus guard's self-test comes first, then `guard` (the caller's, kept
    // for the rest of the process) is armed when asked for, then the decoy and
    // the other rows.
    static std::optional<int> dispatch(const Args& args, EntryServices& services, SelftestFocusGuard& guard);

    // Prints "FAIL: " lines and "<label>PASS|FAIL (<n> failures)"; answers 0 or 1.
    static int summarize(const std::string& label, const std::vector<std::string>& failures);
    // Prints "NOT MEASURED: <flag>: <reason>" on standard error; answers 3.
    static int notMeasured(const std::string& flag, const std::string& reason);
};

}  // namespace orlen
