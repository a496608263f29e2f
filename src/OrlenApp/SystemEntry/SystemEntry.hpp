#pragma once
// The system library's entries (see OrlenMain: systemLaunchEntry,
// systemWindowEntry, systemToolEntry), each given the run's arguments and
// the services the process entry made.
#include <map>
#include <string>
#include <vector>

#include "Platform/EntryServices.hpp"

namespace orlen {

struct SystemEntry {
    // A launch the gate may hold: the gate, the test-instance shield, the
    // keyring, the tool dispatch, then the window.
    static int launch(std::vector<std::string> args, EntryServices& services);
    // A windowed launch that no tool row took: the keyring, then the window.
    static int window(std::vector<std::string> args, EntryServices& services);
    // A tool row this library carries: `args` is the flag, then its arguments
    // ("--meta-eval SET REPORT", "--selftest-updater-location"); 70 with a line
    // on standard error for any other.
    static int tool(const std::vector<std::string>& args, EntryServices& services);

    // Hands the files and links of `args` to this instance's copy already
    // running on the session bus; true when it took them (this launch then
    // ends), false when there is none or nothing to hand over.
    static bool handOverToRunningCopy(const std::vector<std::string>& args,
                                      const std::map<std::string, std::string>& environment);
};

}  // namespace orlen
