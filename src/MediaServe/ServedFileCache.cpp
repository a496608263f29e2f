/*
 * Each open first drops expired entries, then tries the path's cached file, and opens the file
 * afresh only if that fails. Callers share ownership, so dropping an entry does not close a file
 * still being sent.
 */
#include "MediaServe/ServedFileCache.hpp"

#include <algorithm>

namespace orlen {

ServedFileCache::ServedFileCache(std::shared_ptr<Clock> clock, std::size_t capacity, double validFor)
    : clock_(std::move(clock)), capacity_(capacity), validFor_(validFor) {}

std::shared_ptr<const ServedFile> ServedFileCache::open(const std::string& path) {
    const double now = clock_->monotonic();
    // Entries past their time go whatever their path, so that files deleted
    // meanwhile are not held open by a busy cache.
    std::erase_if(entries_, [&](const Entry& e) { return now - e.opened >= validFor_; });
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
    if (it != entries_.end()) {
        if (it->file->stillAt(path)) {
            // Only the use time moves. The opening time stays, so frequent requests cannot extend
            // an entry's life.
            it->used = now;
            return it->file;
        }
        entries_.erase(it);
    }
    auto opened = ServedFile::open(path);
    if (!opened) return nullptr;
    auto file = std::make_shared<const ServedFile>(std::move(*opened));
    // With no capacity the file is handed out uncached; going on would search an empty vector for
    // an entry to evict.
    if (capacity_ == 0) return file;
    if (entries_.size() >= capacity_)
        entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                        [](const Entry& a, const Entry& b) { return a.used < b.used; }));
    entries_.push_back(Entry{path, file, now, now});
    return file;
}

}  // namespace orlen
