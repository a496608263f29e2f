#pragma once
// Where a channel page's "watching" reports go: the page of `channel` plays
// `title` at `url` (as the page reported them, untidied). The Recently
// watched history takes them. Main thread.
#include <string>

namespace orlen {

struct Channel;

class WatchReports {
public:
    virtual ~WatchReports() = default;
    virtual void note(const Channel& channel, const std::string& title, const std::string& url) = 0;
};

}  // namespace orlen
