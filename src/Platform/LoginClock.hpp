#pragma once
// When this user logged in: the logind session's start (its "Timestamp", asked
// on the system bus within 250 ms), else this user's latest login on a seat in
// the login records (utmpx). Readings soon after a login may still be stale,
// so the permission layer asks how long ago that was.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

class LoginClock {
public:
    // One login record as the rule reads it.
    struct Record {
        bool userProcess = false;  // of type USER_PROCESS
        std::string user;
        std::string line;          // "tty2", ":0", "seat0", "pts/3"
        std::int64_t seconds = 0;  // login time, seconds since 1970
    };

    struct Sources {
        std::string systemBus;             // empty: the system bus
        std::filesystem::path utmp;        // empty: the system's login records
        int busTimeoutMs = 250;
    };

    LoginClock();
    explicit LoginClock(Sources sources);

    // Seconds since 1970 of this session's login, or none.
    std::optional<double> loginTime() const;
    // `now` (seconds since 1970) minus the login time, never negative; none
    // without a login time.
    std::optional<double> secondsSinceLogin(double now) const { return since(loginTime(), now); }

    // The logind session of this process: its Timestamp in seconds, or none.
    std::optional<double> logindSessionStart() const;
    // The latest login among the records of `user` on a seat, or none.
    std::optional<double> recordedLogin(const std::string& user) const;

    // Pure rules.
    // A seat's line: a virtual console ("tty" followed by digits), an X
    // display (":" followed by digits) or a seat name ("seat..."); never a
    // pseudo-terminal or a remote login.
    static bool isSeatLine(const std::string& line);
    static std::optional<std::int64_t> latestSeatLogin(const std::vector<Record>& records, const std::string& user);
    static std::optional<double> since(std::optional<double> login, double now);

private:
    Sources sources_;
};

}  // namespace orlen
