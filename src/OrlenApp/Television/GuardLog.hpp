#pragma once
// The small plain-text logs of the television guards ("battery.log",
// "idle.log" in the log folder): each line is the local time
// "yyyy-MM-dd HH:mm:ss", one space and the message. Written on the calling
// thread, one append per line; at 1,000,000 bytes the file rolls to
// "<name>.1" (one older generation) and starts afresh. A folder or file that
// cannot be written is ignored: the guard goes on.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/Clock.hpp"

namespace orlen {

class GuardLog {
public:
    static constexpr std::uintmax_t rollAt = 1000000;

    // The log folder: $XDG_STATE_HOME (else ~/.local/state) + "Orlen Player/Logs".
    static std::filesystem::path defaultFolder();

    GuardLog(std::filesystem::path file, std::shared_ptr<Clock> clock);

    void write(std::string_view message) const;
    const std::filesystem::path& file() const { return file_; }

    // "2026-01-31 21:05:09": the wall time `seconds` since 1970 in local time.
    static std::string localStamp(double seconds);
    // "2026-01-31 21:05:09 +0000": the same in UTC.
    static std::string utcStamp(double seconds);

private:
    std::filesystem::path file_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace orlen
