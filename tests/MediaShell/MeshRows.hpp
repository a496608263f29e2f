#pragma once
// Rows of other computers' libraries for the shell's and the library view's
// tests: an entry of a peer's library and the peer/id keys of listed items.
#include <string>
#include <utility>
#include <vector>

#include "MediaShell/LibraryViewModel.hpp"

namespace orlen::test {

inline MeshEntry meshEntry(std::string id, std::string title, std::string kind = "video") {
    MeshEntry e;
    e.id = std::move(id);
    e.title = std::move(title);
    e.kind = std::move(kind);
    e.size = 1;
    return e;
}

// "peer/id" of each item, in order.
template <class Items>
std::vector<std::string> peerIds(const Items& items) {
    std::vector<std::string> out;
    for (auto& i : items) out.push_back(i.peer + "/" + i.entry.id);
    return out;
}

}  // namespace orlen::test
