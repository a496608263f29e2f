#pragma once
// Files kept open between requests for the same path, so that a run of
// requests for one film (a player seeking, ranges fetched side by side) opens
// and resolves it once instead of every time.
//
// An entry is used again only while its path, final link not followed, still
// names the same regular file with the same size and modification time (one
// lstat), and for at most `validFor` seconds after it was opened: after that
// the file is opened and its real path resolved anew, so a file moved out of
// the served roots through a renamed folder is caught within that time too.
// At most `capacity` files stay open; the one used longest ago goes first.
//
// Not thread-safe: each server loop holds its own.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Clock.hpp"
#include "Platform/ServedFile.hpp"

namespace orlen {

class ServedFileCache {
public:
    ServedFileCache(std::shared_ptr<Clock> clock, std::size_t capacity = 16, double validFor = 1.0);

    // The regular file at `path` (ServedFile::open's rules), from the cache
    // when it may be used again; null when it cannot be opened.
    std::shared_ptr<const ServedFile> open(const std::string& path);
    // Closes every file held (those being sent stay open until sent).
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string path;
        std::shared_ptr<const ServedFile> file;
        double opened = 0;
        double used = 0;
    };
    std::shared_ptr<Clock> clock_;
    std::size_t capacity_;
    double validFor_;
    std::vector<Entry> entries_;
};

}  // namespace orlen
