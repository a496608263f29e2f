#pragma once
// What the music tests share: the loopback base of a fixture listing and its
// entries.
#include <memory>
#include <string>

#include "MediaServe/MeshWire.hpp"
#include "Music/DropboxMusic.hpp"
#include "Platform/Clock.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen::musictest {

inline const std::string base = "http://127.0.0.1:47110";

// A listed file whose title is its id.
inline MeshEntry listed(const std::string& id, const std::string& kind = "audio") {
    MeshEntry e;
    e.id = id;
    e.title = id;
    e.kind = kind;
    e.size = 4096;
    return e;
}

// What a store is made with in a test: a range client of the test's own,
// its own notification center and a clock that moves when told.
struct Rig {
    HttpClient ranges{HTTPByteSource::clientOptions()};
    NotificationCenter notifications;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    HTTPByteSource::Limits limits{};

    DropboxMusic::Services services() { return {ranges, notifications, clock, limits}; }
};

}  // namespace orlen::musictest
