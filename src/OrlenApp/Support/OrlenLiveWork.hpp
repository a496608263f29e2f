#pragma once
// The live-work readings the updater asks before it installs: a film playing in
// a channel page, the remote used lately. Written by the watch poll, the remote
// host and the Quick Player; read under one lock from any thread.
#include <optional>
#include <string>

namespace orlen {

struct OrlenLiveWork {
    // The sentence why an update must not be installed now, or none; logs
    // "[QXUpdate] live work: <reason>" when there is one.
    static std::optional<std::string> holdReason();

    // The rule: "a film is playing" for a watching probe 0-15 s old, else "the
    // remote was used <m> min ago" for a remote command 0-600 s old.
    static std::optional<std::string> holdReason(bool watching, std::optional<double> watchingAgo,
                                                 std::optional<double> remoteAgo);

    static void noteWatching(bool watching);  // a watching probe, now
    static void notePlaying();                // the Quick Player's film plays, now
    static void noteRemoteCommand();          // a remote command, now
    static void reset();

    // What idle quit reads: a film counts only while its stamp is 0-15 s old.
    struct Snapshot {
        bool watching = false;
        std::optional<double> remoteAgo;
    };
    static Snapshot snapshot();
    static Snapshot snapshotAt(double now);  // the same, at an uptime of the caller's

    // Seconds since boot (keeps counting through sleep).
    static double uptime();
};

}  // namespace orlen
