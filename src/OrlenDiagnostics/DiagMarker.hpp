#pragma once
// The session marker: notices that the previous run ended without an orderly
// termination, so that an automatic report can be made for it, and keeps one
// process at a time in charge of the diagnostics folder.
//
// `begin` claims the folder through an advisory lock on "running.lock" (a
// second running copy gets `secondInstance` and touches nothing else), reads
// the marker the previous run left ("session.json") and the sessions whose
// report could not be spooled before ("unsent.json"), hands each unclean one
// to the caller's spooling callback unless the ledger ("reported.json") has
// dealt with it, consent is off, or the 86,400 s breaker holds it, and writes
// the new session's marker. The running application refreshes the marker's
// alive time every 300 s and marks it clean when it terminates in order
// (SIGTERM at logout goes through that path); a kill, the OOM killer, a crash
// or a power loss leave it unclean.
//
// Files are compact JSON with sorted keys and times as seconds since 1970,
// written through DiagFiles (0600, atomic; "session.json" flushed to the disk
// first). All calls come from one thread (the main thread); the marker takes
// no lock of its own.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/Json.hpp"
#include "OrlenDiagnostics/DiagIdentity.hpp"
#include "OrlenDiagnostics/DiagSabotage.hpp"
#include "OrlenDiagnostics/DiagVocabulary.hpp"
#include "Platform/FileLock.hpp"

namespace orlen {

class DiagMarker {
public:
    static constexpr double breakerWindow = 86'400.0;
    static constexpr std::size_t maxHandled = 32;
    static constexpr std::size_t maxUnsent = 4;
    static constexpr const char* lockFile = "running.lock";
    static constexpr const char* sessionFile = "session.json";
    static constexpr const char* unsentFile = "unsent.json";
    static constexpr const char* ledgerFile = "reported.json";

    struct Session {
        std::string id;  // upper-case UUID text
        double startedAt = 0;
        double aliveAt = 0;
        bool clean = false;
        std::string appVersion;
        std::string appBuild;

        json::Value document() const;
        static std::optional<Session> from(const json::Value& value);
        bool operator==(const Session&) const = default;
    };

    // A previous session that ended uncleanly, as `begin` dealt with it;
    // `held` says why no report was spooled for it ("already-handled",
    // "switch-off", "breaker", "unsent"), none when the callback took it.
    struct Previous {
        Session session;
        std::optional<std::string> held;

        SessionLength length() const { return SessionLength::bucket(session.aliveAt - session.startedAt); }
        bool operator==(const Previous&) const = default;
    };

    struct Ledger {
        std::vector<std::string> handled;  // oldest first, at most 32
        std::optional<double> lastAutoReportAt;

        json::Value document() const;
        static std::optional<Ledger> from(const json::Value& value);
        bool operator==(const Ledger&) const = default;
    };

    struct Started {
        std::optional<Previous> previous;
        bool operator==(const Started&) const = default;
    };
    struct Unavailable {
        std::string sentence;
        bool operator==(const Unavailable&) const = default;
    };
    struct SecondInstance {
        bool operator==(const SecondInstance&) const = default;
    };
    using Start = std::variant<Started, Unavailable, SecondInstance>;
    // "started", "unavailable(\"<sentence>\")" or "secondInstance".
    static std::string text(const Start& start);

    // Spools the automatic report of a previous session; returns false when
    // it could not be spooled and must be tried again at the next launch.
    using Queue = std::function<bool(const Previous&)>;

    DiagMarker(std::filesystem::path dir, DiagSabotage sabotage);
    ~DiagMarker() = default;
    DiagMarker(const DiagMarker&) = delete;
    DiagMarker& operator=(const DiagMarker&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    const std::optional<Session>& current() const { return current_; }
    bool holdsLock() const { return lock_.has_value(); }

    Start begin(double now, const DiagIdentity& version, bool autoReportOn, const Queue& queue,
                bool stopBeforeNewSession);
    void heartbeat(double now);
    void markClean(double now);
    void release();

    static bool write(const json::Value& value, const std::filesystem::path& url, const DiagSabotage& sabotage,
                      bool durable = false);

private:
    void rewriteCurrent(double now, bool clean);

    std::filesystem::path dir_;
    DiagSabotage sabotage_;
    std::optional<FileLock> lock_;
    std::optional<Session> current_;
};

}  // namespace orlen
