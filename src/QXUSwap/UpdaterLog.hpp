#pragma once
// The updater log: one plain-text file per user that the application, its
// relauncher and the swap helper all append to, one line per event:
// "yyyy-MM-dd HH:mm:ss <role>: <text>\n" in local time.
#include <ctime>
#include <string>
#include <string_view>

namespace qx {

struct UpdaterLog {
    // Role words.
    static constexpr const char* kApp = "app";
    static constexpr const char* kShim = "shim";      // the swap helper's "install" runs
    static constexpr const char* kHelper = "helper";  // every other swap helper command

    static constexpr const char* kFileName = "updater.log";

    // "$XDG_STATE_HOME/<appName>/Logs/updater.log".
    static std::string pathFor(const std::string& appName);

    // Local time as "yyyy-MM-dd HH:mm:ss" (Gregorian, ASCII digits).
    static std::string stamp(std::time_t when);
    // One finished line; control characters in `text` are escaped so a line can
    // never be split or forged.
    static std::string line(std::time_t when, std::string_view role, std::string_view text);

    // Appends one finished line (AppendFile, mode 0644): creates the folder,
    // refuses a link or a file that is not this user's regular file, writes
    // through partial writes and EINTR. Best effort: any failure drops the line.
    static void append(const std::string& path, std::string_view finishedLine);
};

}  // namespace qx
