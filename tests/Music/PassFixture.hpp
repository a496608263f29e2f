#pragma once
// What the cover and sound pass tests share: the log lines a store writes,
// a store over a fresh home with the rig's fakes, and the replies the
// MusicBrainz fake gives.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Music/DropboxMusic.hpp"
#include "Music/MusicFixture.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "support/Waits.hpp"

namespace orlen::musictest {

// Captures the process's log lines while it lives.
class LogLines {
public:
    LogLines() {
        Log::setSink(
            [](std::string_view line, void* context) {
                auto* self = static_cast<LogLines*>(context);
                std::lock_guard g(self->lock_);
                self->lines_.emplace_back(line);
            },
            this);
    }
    ~LogLines() { Log::setSink(nullptr, nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The lines that begin with `prefix`, in order.
    std::vector<std::string> starting(std::string_view prefix) const {
        std::lock_guard g(lock_);
        std::vector<std::string> out;
        for (const std::string& l : lines_)
            if (l.starts_with(prefix)) out.push_back(l);
        return out;
    }
    // Runs the main loop until `count` lines begin with `prefix`.
    bool waitFor(std::string_view prefix, std::size_t count = 1) const {
        return MainQueue::runUntil([&] { return starting(prefix).size() >= count; }, test::waitCeiling);
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// A store over a fresh home in the rig; what it posted.
struct PassStore {
    explicit PassStore(const std::string& hint, EnvMap environment = {})
        : home(test::freshFolder(hint)), music(setup(home), withEnvironment(std::move(environment))) {
        changed = rig.notifications.observe("orlen.dropbox.changed", [this](const Notification&) { ++posted; });
    }
    static DropboxMusic::Setup setup(const std::filesystem::path& home) {
        DropboxMusic::Setup s;
        s.home = home;
        return s;
    }
    DropboxMusic::Services withEnvironment(EnvMap environment) {
        rig.environment = std::move(environment);
        return rig.services();
    }
    // Stores `row` as the record of `id` and lists the entry (of `size`
    // bytes) at the end of the listing, not handed in yet.
    void put(const std::string& id, MusicRow row, std::int64_t size = 4096) {
        music.store(id, row);
        MeshEntry e = listed(id);
        e.size = size;
        entries.push_back(e);
    }
    // Reloads the records and hands the listing in with `base`.
    void hand(const std::optional<std::string>& base) {
        music.loadRows();
        music.update(entries, base);
    }

    Rig rig;
    std::filesystem::path home;
    DropboxMusic music;
    std::vector<MeshEntry> entries;
    int posted = 0;
    NotificationCenter::Token changed;
};

// A MusicBrainz recording object as the service writes it.
inline std::string recordingJSON(const std::string& id, const std::string& title, const std::string& artist,
                                 const std::optional<std::string>& release, const std::string& releaseID,
                                 const std::string& groupID, const std::string& date = "1999-05-01",
                                 int score = 100) {
    std::string out = R"({"id":")" + id + R"(","score":)" + std::to_string(score) + R"(,"title":")" + title +
                      R"(","artist-credit":[{"name":")" + artist + R"("}])";
    if (release) {
        out += R"(,"releases":[{"id":")" + releaseID + R"(","title":")" + *release + R"(","date":")" + date + "\"";
        if (!groupID.empty()) out += R"(,"release-group":{"id":")" + groupID + R"("})";
        out += "}]";
    }
    return out + "}";
}

// A UUID of the tests whose last digits are `n`.
inline std::string uuid(int n, char kind = 'a') {
    std::string tail = std::to_string(n);
    return std::string(8, kind) + "-0000-4000-8000-" + std::string(12 - tail.size(), '0') + tail;
}

}  // namespace orlen::musictest
