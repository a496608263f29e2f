#pragma once
// Whether quiet restarts held: a restart marks itself pending
// ("QXPermissionWizard.restartPending.<slug>": {"ids", "at", "early"}), and
// the first check after it settles the mark: a restart whose permissions
// still read off counts as one that did not hold, and restarts for those
// permissions pause with a growing step (2, 5, 15, 30, then 60 minutes)
// until a fresh copy reads them held again. The did-not-hold map lives at
// "QXPermissionWizard.restartDidNotHoldAt.<slug>" (id to [count, at]); the
// older list form "QXPermissionWizard.restartDidNotHold.<slug>" is read and
// removed. A restart made while the login was still settling never counts
// against a permission. Every value read from the store is checked: malformed
// ones are ignored. Main loop only.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orlen {
class Defaults;
}

namespace qx {

class RestartSurvival {
public:
    static constexpr std::array<double, 5> backoff = {120, 300, 900, 1800, 3600};
    // A pending mark older than this is dropped without a line.
    static constexpr double pendingLifetime = 600;

    struct Failure {
        std::int64_t count = 0;
        double at = 0;
        bool operator==(const Failure&) const = default;
    };
    using Map = std::map<std::string, Failure>;

    // `store`: the wizard's preference store; `slug`: the product's.
    RestartSurvival(orlen::Defaults& store, std::string slug);
    void setSlug(std::string slug) { slug_ = std::move(slug); }

    Map failures() const;
    void store(const Map& map);
    void recordPending(const std::vector<std::string>& ids, bool early, double now);
    void removePending();
    // The first check after a quiet restart; the decision line to write, if any.
    std::optional<std::string> settle(const std::vector<std::string>& stillOutstanding, double now);
    // Ids read held again leave the map; the decision line, when any did.
    std::optional<std::string> forgive(const std::set<std::string>& heldIDs);

    // Pure rules.
    static double step(std::int64_t count);
    static std::set<std::string> blocked(const Map& map, double now);
    static Map afterFailure(Map map, const std::set<std::string>& failed, bool early, double now);
    static std::optional<double> nextRetry(const Map& map, const std::vector<std::string>& ids);

private:
    orlen::Defaults& store_;
    std::string slug_;
};

// Ids as the decision lines list them: joined by "," with no space, in the
// order given.
std::string joinedIDs(const std::vector<std::string>& ids);

// A time of day as the decision lines write it: the local time as ICU's
// "en_US_POSIX" pattern "h:mma" gives it, with "am" and "pm", every ":00"
// removed ("8pm", "8:25pm").
std::string decisionClockTime(double secondsSince1970);

}  // namespace qx
