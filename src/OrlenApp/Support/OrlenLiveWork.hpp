#pragma once
// The live-work readings the updater asks before it installs: a film playing in
// a channel page, the remote used lately. Written by the watch poll, the remote
// host and the Quick Player; read under one lock from any thread. The
// composition root makes one and hands it to the writers, the updater's hook
// and idle quit; a test makes its own.
#include <mutex>
#include <optional>
#include <string>

namespace orlen {

class OrlenLiveWork {
public:
    OrlenLiveWork() = default;
    OrlenLiveWork(const OrlenLiveWork&) = delete;
    OrlenLiveWork& operator=(const OrlenLiveWork&) = delete;

    // The sentence why an update must not be installed now, or none; logs
    // "[QXUpdate] live work: <reason>" when there is one. The rule is
    // LiveWorkPolicy's.
    std::optional<std::string> holdReason() const;

    void noteWatching(bool watching);  // a watching probe, now
    void notePlaying();                // the Quick Player's film plays, now
    void noteRemoteCommand();          // a remote command, now

    // What idle quit reads: a film counts only while its stamp is 0-15 s old.
    struct Snapshot {
        bool watching = false;
        std::optional<double> remoteAgo;
        std::optional<double> watchingAt;  // the uptime of the last watching probe
    };
    Snapshot snapshot() const;
    Snapshot snapshotAt(double now) const;  // the same, at an uptime of the caller's

    // Seconds since boot (keeps counting through sleep).
    static double uptime();

private:
    mutable std::mutex lock_;
    bool watching_ = false;
    std::optional<double> watchingAt_;
    std::optional<double> remoteAt_;
};

}  // namespace orlen
