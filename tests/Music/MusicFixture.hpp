#pragma once
// What the music tests share: the loopback base of a fixture listing and its
// entries.
#include <string>

#include "MediaServe/MeshWire.hpp"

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

}  // namespace orlen::musictest
