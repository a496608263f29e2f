#include "PermissionKit/QXSuccessor.hpp"
#include "Core/CompilerAlarms.hpp"

#include "Platform/Process.hpp"
#include "Platform/ProcessStart.hpp"

namespace qx {

std::string QXSuccessor::quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string QXSuccessor::successorScript(int pid, const std::string& startTime, const std::string& executable,
                                         bool background) {
    const std::string p = std::to_string(pid);
    const std::string q = quoted(executable);
    // The process is alive while /proc/P/stat names the same start: the
    // fields after the command name's ")" begin at the third, so the start
    // time (the 22nd) is the 20th of them.
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    return "alive() { s=$(cat /proc/" + p + "/stat 2>/dev/null) || return 1; s=${s##*) }; set -- $s; [ \"${20}\" = " +
           quoted(startTime) + " ]; }; " +
           "i=0; while alive && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; " +
           "alive && exit 0; sleep 1; n=0; while [ $n -lt 5 ]; do " +
           (background ? std::string(backgroundVariable) + "=1 " : std::string()) + "setsid -f " + q +
           " </dev/null >/dev/null 2>&1; sleep 2; " +
           "for e in /proc/[0-9]*/exe; do [ \"$(readlink \"$e\" 2>/dev/null)\" = " + q +
           " ] && exit 0; done; n=$((n+1)); done";
ORLEN_STRING_COPY_ALARMS_ON
}

std::optional<int> QXSuccessor::start(int pid, const std::filesystem::path& executable, bool background,
                                      const orlen::EnvMap& environment, std::string* why) {
    auto startTime = orlen::Process::startTime(pid);
    if (!startTime) {
        if (why) *why = "the start time of process " + std::to_string(pid) + " cannot be read";
        return std::nullopt;
    }
    std::vector<std::string> env;
    for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
    int child = orlen::ProcessStart::inNewSession(
        {"/bin/sh", "-c", successorScript(pid, *startTime, executable.string(), background)}, env);
    if (child < 0) {
        if (why) *why = "/bin/sh could not be started";
        return std::nullopt;
    }
    return child;
}

}  // namespace qx
