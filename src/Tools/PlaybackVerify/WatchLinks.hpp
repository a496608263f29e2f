#pragma once
// The watch-link probe of a test instance: for each listed channel ("legs",
// one after another, each within a budget of seconds) one page of the service
// is read off screen and its links are judged by WatchLinkRules. What it
// learns goes to the hook frame's reports: the summary "orlen-watchlinks.json"
// (rewritten at every change), one "orlen-watchlinks-<id>.json" per ended leg
// and the time-stamped trace "orlen-watchlinks-trace.txt", with every trace
// line and each leg's end also in the log. The page itself is read by the
// `Fetch` handed in (WatchLinksPage in the application). Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChannelKeys/WatchLinkRules.hpp"
#include "PlaybackVerify/WatchLinksVerify.hpp"

namespace orlen {

class Timeline;
class VerificationHooks;

class WatchLinks {
public:
    // One leg's result.
    struct Found {
        std::string channel{};
        std::string page{};
        std::string finalURL{};
        long long hrefsSeen = 0;
        long long matched = 0;
        std::optional<std::string> url{};
        std::string why{};
        std::vector<std::string> shapes{};
        std::vector<std::string> candidates{};
        std::string note{};
        long long clickable = 0;
        std::string stage = "started";

        bool operator==(const Found&) const = default;

        // The twelve keys in field order, "url" left out when none.
        nlohmann::ordered_json encoded() const;
        // Every key but "url" required; nullopt when one is missing or of the wrong kind.
        static std::optional<Found> decoded(const nlohmann::json& json);
        // All twelve, a missing url as "".
        nlohmann::json asDictionary() const;
        // The per-channel file's keys (no "clickable").
        nlohmann::json oneFile() const;
    };

    // Reads one channel's page: `progress` gets progress texts ("loading" and
    // on), `completion` the final Found, at most once (before the call returns
    // for the early ends).
    using Progress = std::function<void(const std::string& text)>;
    using Completion = std::function<void(Found)>;
    using Fetch = std::function<void(const std::string& id, Progress progress, Completion completion)>;

    struct Setup {
        Fetch fetch;
        // Whether another copy of this program runs for this user.
        std::function<bool()> otherOrlenIsRunning;
        // Holds the machine awake and busy; the answer releases it.
        std::function<std::function<void()>(const std::string& reason)> holdActivity;
        // The system log.
        std::function<void(const std::string& line)> log;
    };

    // `hooks` gives the report folder and the time line; it must outlive the run.
    WatchLinks(VerificationHooks& hooks, Setup setup);
    ~WatchLinks();
    WatchLinks(const WatchLinks&) = delete;
    WatchLinks& operator=(const WatchLinks&) = delete;

    // Starts the run over `list` (ids separated by ","); returns once the
    // first leg has started, or after the run has ended when it has no ids.
    // A second run while one goes on is refused (false).
    bool run(const std::string& list, std::function<void(std::vector<Found>)> completion = {});
    bool running() const { return static_cast<bool>(run_); }

    // The pieces of a run, each a rule of its own.
    // The ids of a list: split at ",", spaces and tabs trimmed, empty ones dropped.
    static std::vector<std::string> ids(const std::string& list);
    // The budget of `secondsVariable`: a decimal number, else
    // 90; `unusable` is set when the value was a number that cannot be shown
    // whole (not finite, or beyond the integer range), which also gives 90.
    static double budget(const std::optional<std::string>& value, bool* unusable = nullptr);
    // Whether an id may name a per-channel file.
    static bool fileSafe(const std::string& id);
    // A finished harvest turned into `found`: `answer` the page's JSON text
    // (none when the evaluation gave no text), `error` the evaluation's error.
    static void takeHarvest(Found& found, const WatchLinkRules::Rule& rule, const std::optional<std::string>& answer,
                            const std::optional<std::string>& error);
    // The leg-end log line.
    static std::string legLogLine(const Found& found);
    // A trace line's time: "YYYY-MM-DDTHH:MM:SSZ".
    static std::string traceTime(double wallSeconds);

    static constexpr const char* secondsVariable = WatchLinksVerify::secondsVariable;
    static constexpr const char* freshJarVariable = WatchLinksVerify::freshJarVariable;

    // Appends one line to the trace (and the log).
    void trace(const std::string& text);

private:
    struct Run;
    void publish(bool done);
    void step(std::size_t leg);
    void tick(std::size_t leg, int n, std::shared_ptr<bool> ended);
    void endLeg(std::size_t leg);

    VerificationHooks& hooks_;
    Setup setup_;
    std::unique_ptr<Run> run_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
