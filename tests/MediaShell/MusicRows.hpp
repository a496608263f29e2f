#pragma once
// A Dropbox audio item for the music model's and the play queue's tests.
#include <string>

#include "MediaServe/PeerLibrary.hpp"

namespace orlen::test {

inline UnifiedItem audioItem(const std::string& id) {
    UnifiedItem item;
    item.peer = "Dropbox";
    item.entry.id = id;
    item.entry.title = id;
    item.entry.kind = "audio";
    item.streamURL = "http://127.0.0.1:9/stream/" + id;
    return item;
}

}  // namespace orlen::test
