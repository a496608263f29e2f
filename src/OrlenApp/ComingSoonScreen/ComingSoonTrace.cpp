/*
 * Stamps each trace text with the clock's whole seconds and tries to append it to the file that is
 * already there. When the append is refused, the file is replaced by that one line, so earlier
 * lines are lost but the newest survives. The two trace calls do nothing unless verification is
 * on, whereas the feed summary skips that test.
 */
#include "ComingSoonScreen/ComingSoonTrace.hpp"

#include <cmath>

#include "Platform/AppendFile.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {

ComingSoonTrace::ComingSoonTrace(bool verifying, std::shared_ptr<Clock> clock, std::filesystem::path path)
    : verifying_(verifying), clock_(std::move(clock)), path_(std::move(path)) {}

void ComingSoonTrace::trace(const std::string& text) {
    if (!verifying_) return;
    lastLine_ = text;
    write(text);
}

void ComingSoonTrace::verdict(const std::string& text) {
    if (!verifying_) return;
    write(text);
}

void ComingSoonTrace::write(const std::string& text) {
    const double now = clock_->wall();
    // A non-finite reading is stamped 0, because converting it to an integer would be undefined;
    // 12.9 becomes 12.
    const auto seconds = std::isfinite(now) ? static_cast<long long>(std::trunc(now)) : 0LL;
    const std::string line = std::to_string(seconds) + " " + text + "\n";
    AppendFile::Options options;
    // With creation off, an absent file makes the append fail, which leaves making the file to
    // replace() and its mode.
    options.create = false;
    if (AppendFile::append(path_, line, options)) return;
    // Missing, a link, not a regular file, not ours, or not writable: the
    // line starts the file anew.
    replace(line);
}

void ComingSoonTrace::replace(const std::string& bytes) {
    AtomicFile::Options options;
    options.mode = 0600;
    options.durable = false;
    options.createFolders = false;
    (void)AtomicFile::replace(path_, bytes, options);
}

std::string ComingSoonTrace::summary(ComingSoonLayout layout, const ComingSoonFeed& feed) {
    std::string out = "layout=" + std::string(layout.id()) + " days=" + std::to_string(feed.days.size()) +
                      " episodes=" + std::to_string(feed.episodeCount) + " films=" + std::to_string(feed.filmCount) +
                      " shows=" + std::to_string(feed.shows.size()) + "\n";
    std::size_t n = 0;
    for (const auto& day : feed.days) {
        // The count is compared before it grows, so six days are written and the seventh ends the
        // loop.
        if (n++ == 6) break;
        out += "day " + day.key.raw + " " + day.summary + ": ";
        bool first = true;
        for (const auto& entry : day.entries) {
            if (!first) out += ", ";
            first = false;
            out += entry.id();
        }
        out += "\n";
    }
    return out;
}

void ComingSoonTrace::writeSummary(ComingSoonLayout layout, const ComingSoonFeed& feed) {
    replace(summary(layout, feed));
}

}  // namespace orlen
