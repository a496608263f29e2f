#pragma once
// What a scripted run of the Coming Soon screen reads back while it verifies
// (ComingSoonVerify, fixed at start): one line per screen action in a trace file ("<unix seconds> <text>"),
// the last action's text kept in memory, and a one-time summary of the first
// feed written over the file.
//
// The file sits in /tmp, where another user may plant a link or a file of
// their own under its name: lines are appended only to a regular file of this
// user reached without a link (AppendFile); anything else is replaced through
// a temporary file and a rename, mode 0600. Every file failure is silent: the
// line is lost and the caller goes on. Main thread.
#include <filesystem>
#include <memory>
#include <string>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoon/ComingSoonLayout.hpp"
#include "Platform/Clock.hpp"

namespace orlen {

class ComingSoonTrace {
public:
    static constexpr const char* logPath = "/tmp/orlen-comingsoon.txt";
    ComingSoonTrace(bool verifying, std::shared_ptr<Clock> clock, std::filesystem::path path = logPath);

    bool isVerifying() const { return verifying_; }
    const std::filesystem::path& path() const { return path_; }
    // The text of the latest trace() while verifying; empty before.
    const std::string& lastLine() const { return lastLine_; }

    // While verifying: keeps `text` as the last line and appends it.
    void trace(const std::string& text);
    // While verifying: appends `text`, leaving the last line alone.
    void verdict(const std::string& text);

    // The header "layout=... days=... episodes=... films=... shows=..." and
    // one "day <key> <summary>: <entry ids>" line for each of the first six
    // days.
    static std::string summary(ComingSoonLayout layout, const ComingSoonFeed& feed);
    // Replaces the file with summary() (whatever the verification state: the
    // model decides when).
    void writeSummary(ComingSoonLayout layout, const ComingSoonFeed& feed);

private:
    void write(const std::string& text);
    void replace(const std::string& bytes);

    bool verifying_;
    std::shared_ptr<Clock> clock_;
    std::filesystem::path path_;
    std::string lastLine_;
};

}  // namespace orlen
