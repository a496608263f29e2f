#pragma once
// The touch log ("touch.log"): one line per touch decision, "2026-01-31T20:15:07Z"
// (UTC), a space and the line. Lines may come from any thread; one serial
// writer takes them in order and, for each, checks the size and appends in
// one step, so every line ends up whole and none lands in a file being
// started over. Above 512,000 bytes the next line starts a new file. Folder
// and write errors are ignored: the log never holds up input.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/Clock.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {

class TouchLog {
public:
    static constexpr std::uint64_t startOverAbove = 512000;

    // `stateHome` + the application name as a folder name + "/Logs/touch.log".
    static std::filesystem::path fileFor(const std::filesystem::path& stateHome, std::string_view app);
    // "2026-01-31T20:15:07Z": the wall time `seconds` since 1970 in UTC.
    static std::string stamp(double seconds);

    TouchLog(std::filesystem::path file, std::shared_ptr<Clock> clock);
    // Writes every line already queued.
    ~TouchLog();
    TouchLog(const TouchLog&) = delete;
    TouchLog& operator=(const TouchLog&) = delete;

    // Stamps the line now and queues it.
    void write(std::string_view line);
    // Waits until every line queued so far is written.
    void flush();
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::shared_ptr<Clock> clock_;
    SerialQueue queue_{"touch.log"};
};

}  // namespace orlen
