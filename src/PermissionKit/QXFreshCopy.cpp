/*
 * Runs a second copy of the executable and turns what it prints into a map of permission ids to
 * Booleans. ask() starts the child, polls it and collects its output, and passes the text to
 * parseAnswer() once the child has exited. readingsLine() writes the form parseAnswer() reads, so
 * the two must change together.
 */
#include "PermissionKit/QXFreshCopy.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "Platform/WatchedChild.hpp"

namespace qx {

bool QXFreshCopy::sandboxed(const orlen::EnvMap& environment) {
    return environment.count("FLATPAK_ID") > 0 || environment.count("SNAP") > 0;
}

std::optional<QXFreshCopy::Readings> QXFreshCopy::ask(const std::filesystem::path& executable, double timeoutSeconds,
                                                      const orlen::EnvMap& environment, int* childPID) {
    if (sandboxed(environment) || executable.empty()) return std::nullopt;
    auto child = orlen::WatchedChild::start({executable.string(), flag});
    if (!child) return std::nullopt;
    // Stored before the wait, so the caller has the id even when the call ends in a time-out. It
    // is left untouched when no child was started.
    if (childPID) *childPID = child->pid();
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    std::string output;
    bool open = true;
    for (;;) {
        // Drained as it comes, so a talkative copy never blocks on a full pipe.
        if (open) open = child->readAvailable(output);
        // Exit is tested before the deadline, so a copy found ended in the pass that crosses the
        // deadline still has its answer used.
        if (child->exited()) break;
        if (clock::now() >= deadline) {
            child->end(std::chrono::milliseconds(static_cast<int>(killGraceSeconds * 1000)));
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(pollSeconds));
    }
    // What the copy wrote before it ended is all in the pipe now.
    if (open) child->readAvailable(output);
    return parseAnswer(output);
}

std::optional<QXFreshCopy::Readings> QXFreshCopy::parseAnswer(std::string_view output) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Empty lines are dropped and a last line without a line feed still counts: "x\n\n{}" gives
    // "x" and "{}".
    while (start <= output.size()) {
        auto end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        if (end > start) lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->starts_with("{")) continue;
        auto value = nlohmann::json::parse(*it, nullptr, false);
        // A bad line ends the search; an earlier line beginning "{" is not tried in its place. The
        // line "{}" is an answer with no readings, which differs from no answer.
        if (value.is_discarded() || !value.is_object()) return std::nullopt;
        Readings out;
        for (const auto& [id, held] : value.items()) {
            if (!held.is_boolean()) return std::nullopt;
            out[id] = held.get<bool>();
        }
        return out;
    }
    return std::nullopt;
}

std::string QXFreshCopy::readingsLine(const Readings& readings) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [id, held] : readings) out[id] = held;
    // An indent of -1 keeps the text on one line, as parseAnswer() needs. The strict handler
    // throws when an id is not valid UTF-8.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

}  // namespace qx
