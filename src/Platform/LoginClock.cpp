/*
 * Finds the login time by asking logind over D-Bus first, and reads the utmpx records only when
 * that gives nothing. The rules on records and times are static functions without I/O. A failed
 * step ends as an empty optional, which since() passes on instead of counting it as zero.
 */
#include "Platform/LoginClock.hpp"

#include <pwd.h>
#include <unistd.h>
#include <utmpx.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "Platform/SystemBus.hpp"

namespace orlen {

namespace {

bool digitsFrom(const std::string& s, std::size_t at) {
    // Nothing after the prefix counts as no match, so a bare "tty" or ":" is not a seat.
    if (at >= s.size()) return false;
    return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(at), s.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string userName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives a return value of 0 and a null result, hence both checks.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return found->pw_name;
}

// A utmpx field that fills its whole array has no terminating zero, so the length is bounded by
// the array's size.
std::string field(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// The C library keeps one cursor over the login records (and one file name
// for it) per process: every walk holds this from the choice of file to the
// close, so two threads never share a walk.
std::mutex utmpxLock;

}  // namespace

LoginClock::LoginClock() : LoginClock(Sources{}) {}
LoginClock::LoginClock(Sources sources) : sources_(std::move(sources)) {}

bool LoginClock::isSeatLine(const std::string& line) {
    // "tty2" passes, while "ttyS0" fails at the S; "pts/3" matches none of the three prefixes.
    if (line.rfind("tty", 0) == 0) return digitsFrom(line, 3);
    if (line.rfind(":", 0) == 0) return digitsFrom(line, 1);
    return line.rfind("seat", 0) == 0 && line.size() > 4;
}

std::optional<std::int64_t> LoginClock::latestSeatLogin(const std::vector<Record>& records, const std::string& user) {
    std::optional<std::int64_t> latest;
    for (const Record& r : records) {
        if (!r.userProcess || r.user != user || !isSeatLine(r.line)) continue;
        // Compares times because the records need not be in order: 100, 300, 200 gives 300.
        if (!latest || r.seconds > *latest) latest = r.seconds;
    }
    return latest;
}

std::optional<double> LoginClock::since(std::optional<double> login, double now) {
    if (!login) return std::nullopt;
    // A clock set back after the login would give a negative age: login 1000 and now 990 yield 0.
    return std::max(0.0, now - *login);
}

// Makes two calls: one for the object path of the session this process belongs to, one for that
// session's Timestamp property. Neither starts logind when it is not running.
std::optional<double> LoginClock::logindSessionStart() const {
    std::string error;
    auto connection = bus::connect(sources_.systemBus, error);
    if (!connection) return std::nullopt;
    GError* raw = nullptr;
    bus::VariantPtr path(g_dbus_connection_call_sync(
        connection.get(), "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, sources_.busTimeoutMs, nullptr, &raw));
    bus::ErrorPtr failed(raw);
    if (!path) return std::nullopt;
    const gchar* session = nullptr;
    // "&o" borrows the string from `path`, which therefore has to live until the second call is
    // made.
    g_variant_get(path.get(), "(&o)", &session);
    raw = nullptr;
    bus::VariantPtr value(g_dbus_connection_call_sync(
        connection.get(), "org.freedesktop.login1", session, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.login1.Session", "Timestamp"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, sources_.busTimeoutMs, nullptr, &raw));
    bus::ErrorPtr getFailed(raw);
    if (!value) return std::nullopt;
    GVariant* inner = nullptr;
    // Unlike the borrowed path above, "v" gives a new reference, which `held` takes over.
    g_variant_get(value.get(), "(v)", &inner);
    bus::VariantPtr held(inner);
    if (!inner || !g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT64)) return std::nullopt;
    const guint64 micros = g_variant_get_uint64(inner);
    if (micros == 0) return std::nullopt;
    // The integer division drops the fraction: 1700000000900000 microseconds become 1700000000
    // seconds.
    return static_cast<double>(micros / 1000000);
}

std::optional<double> LoginClock::recordedLogin(const std::string& user) const {
    std::vector<Record> records;
    std::lock_guard<std::mutex> walk(utmpxLock);
    if (!sources_.utmp.empty() && utmpxname(sources_.utmp.c_str()) != 0) return std::nullopt;
    setutxent();
    while (utmpx* u = getutxent()) {
        Record r;
        r.userProcess = u->ut_type == USER_PROCESS;
        r.user = field(u->ut_user, sizeof u->ut_user);
        r.line = field(u->ut_line, sizeof u->ut_line);
        r.seconds = u->ut_tv.tv_sec;
        records.push_back(std::move(r));
    }
    endutxent();
    // The file name is process-wide, so the default is put back for the next walk.
    if (!sources_.utmp.empty()) utmpxname(UTMPX_FILE);
    auto latest = latestSeatLogin(records, user);
    if (!latest) return std::nullopt;
    return static_cast<double>(*latest);
}

std::optional<double> LoginClock::loginTime() const {
    if (auto start = logindSessionStart()) return start;
    const std::string user = userName();
    if (user.empty()) return std::nullopt;
    return recordedLogin(user);
}

}  // namespace orlen
