#pragma once
// Times channel use: a "channel-open" usage span starts when a channel opens
// (or another one replaces it) and stops when none is open any more.
#include <string>

#include <sigc++/sigc++.h>

namespace orlen {

class ChannelState;

// Usage spans as diagnostics counts them.
class UsageSpans {
public:
    virtual ~UsageSpans() = default;
    virtual void start(const std::string& event) = 0;
    virtual void stop(const std::string& event) = 0;
};

class ChannelOpenSpans {
public:
    ChannelOpenSpans(ChannelState& state, UsageSpans& spans);
    ~ChannelOpenSpans();
    ChannelOpenSpans(const ChannelOpenSpans&) = delete;
    ChannelOpenSpans& operator=(const ChannelOpenSpans&) = delete;

    static constexpr const char* event = "channel-open";

private:
    sigc::connection willSet_;
};

}  // namespace orlen
