#pragma once
// The wizard's decision log: one compact JSON object per decision, keys
// sorted, in "permission-decisions.jsonl" beside the permission record (the
// newest 400 lines, 0600). Each line holds the decision with the facts behind
// it: the build, where this copy runs from and how it is judged, every
// permission's reading, the held-once set, the wizard's account of the record
// it found, and how long after launch, login, boot and this build's first
// appearance the decision fell. Installed copies and other copies log; build
// copies, tool runs, the wizard's own tools and an overridden record location
// do not.
//
// `append` builds the line on the caller's thread (the main loop) and hands
// the file work to the "QXDecisionFile" queue: under an advisory lock on
// "permission-decisions.jsonl.lock" it reads the file (an unreadable one is
// set aside as "permission-decisions.jsonl.unreadable" first), adds every
// line waiting by then, trims it and replaces it with a file made 0600 from
// the start. One rewrite per batch keeps the lock short, so a second process
// appending at the same time gets its turn well inside its wait. `flush` waits for the
// queue (the orderly quit and a restart's exit call it); the destructor runs
// what is still queued.
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXWizardFacts.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {
class Clock;
class Defaults;
class LoginClock;
}  // namespace orlen

namespace qx {

class QXDecisionFile {
public:
    static constexpr const char* fileName = "permission-decisions.jsonl";
    static constexpr const char* lockName = "permission-decisions.jsonl.lock";
    static constexpr const char* unreadableName = "permission-decisions.jsonl.unreadable";
    static constexpr const char* queueName = "QXDecisionFile";
    static constexpr const char* busyLine = "permissions: decision log busy; line not written";
    // User-perceived characters of a decision kept in its line.
    static constexpr std::size_t decisionCharacters = 1000;
    // How long the queue waits for another process's lock.
    static constexpr double lockWaitSeconds = 2;

    struct Services {
        const orlen::AppIdentity& identity;
        QXPermissionState& state;
        // The wizard's preference store.
        orlen::Defaults& store;
        const QXWizardFacts& wizard;
        const orlen::LoginClock& login;
        orlen::Clock& clock;
        std::size_t keepLines = 400;
    };

    explicit QXDecisionFile(Services services);
    // Runs the lines still queued.
    ~QXDecisionFile();
    QXDecisionFile(const QXDecisionFile&) = delete;
    QXDecisionFile& operator=(const QXDecisionFile&) = delete;

    // Logs `decision` with the current `readings` (permission id to reading).
    // Returns once the line is built; the file is written on the queue.
    void append(const std::string& decision, const std::map<std::string, bool>& readings);
    // Waits at most `seconds` for the lines queued so far to reach the file;
    // true when they did.
    bool flush(double seconds = 1.0);

    // True for an installed copy (links resolved), the only kind that fixes a
    // build's first-seen date.
    bool thisCopyMayStore() const;
    // When this build was first seen on this computer (seconds since 1970):
    // the stored date, else the first use in this process, stored only by an
    // installed copy. Worked out once.
    double buildFirstSeen();
    std::filesystem::path file() const;
    orlen::SerialQueue& queue() { return queue_; }

    // The file work of lines waiting together, in their order, as the queue
    // runs it: one read and one rewrite under the lock.
    static void appendLines(const std::filesystem::path& file, const std::vector<std::string>& lines, std::size_t keep);

private:
    std::optional<double> secondsSinceLogin(double now);
    // On the queue: writes every line waiting, grouped by file in order.
    void drain();

    struct Waiting {
        std::filesystem::path file;
        std::string line;
        std::size_t keep;
    };

    Services s_;
    std::optional<double> firstSeen_;
    // The login time, asked once (the session's start does not move).
    bool loginAsked_ = false;
    std::optional<double> loginTime_;
    std::mutex waitingLock_;
    std::vector<Waiting> waiting_;
    // Last: its destructor runs what is still queued while the lines above live.
    orlen::SerialQueue queue_{queueName};
};

}  // namespace qx
