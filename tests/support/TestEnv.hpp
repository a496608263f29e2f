#pragma once
// Every test program runs inside its own throwaway home: HOME, the XDG folders
// and ORLEN_SUPPORT_DIR point into a fresh temporary tree before any test runs,
// so no test can touch a real preference, keyring item or support file.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orlen::test {

// The temporary tree of this test program.
std::filesystem::path root();
// A new empty folder under root().
std::filesystem::path freshFolder(const std::string& hint);

std::filesystem::path sourceDir();   // the checkout
std::filesystem::path binaryDir();   // the build tree
std::filesystem::path playerBinary();  // build/bin/orlen-player
// The command that runs the rest of an argument list on a private session bus
// with no activatable services (as the whole suite runs).
std::vector<std::string> privateSessionBus();

struct ProcessResult {
    int status = -1;        // exit status, or 128 + signal
    std::string out;
    std::string err;
    bool timedOut = false;
};

// This process's environment with `env` laid over it (a value of nullopt
// removes the variable), as "NAME=value" strings for execve.
std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& env);

// Starts a program with this process's environment plus `env`, in a process
// group of its own (so kill(-pid) reaches whatever it starts), its standard
// error going to `errFile`; the child's pid, or -1. The caller reaps it.
int startInGroup(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env,
                 const std::filesystem::path& errFile);

// Runs a program with the current environment plus `env` (a value of nullopt
// removes the variable), waiting at most `timeoutSeconds`.
ProcessResult run(const std::vector<std::string>& argv,
                  const std::map<std::string, std::optional<std::string>>& env = {},
                  double timeoutSeconds = 60);

// The environment of a test instance of the player: an ORLEN_VERIFY_ marker plus
// the temporary HOME/XDG tree of `folder`, whose preferences (made if absent)
// name a loopback address for the services a launch asks by itself.
std::map<std::string, std::optional<std::string>> instanceEnv(const std::filesystem::path& folder);
// Writes the standard preferences (a JSON object's text) an instance made
// with instanceEnv(folder) reads at its start, with those loopback addresses
// unless the text names its own.
void writeInstancePreferences(const std::filesystem::path& folder, const std::string& json);

}  // namespace orlen::test
