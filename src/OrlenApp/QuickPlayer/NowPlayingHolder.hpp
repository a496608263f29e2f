#pragma once
// A player that can hold the desktop's Now Playing: what the Now Playing
// bridge reads of it and asks of it. The Quick Player's controller is one.
#include "ChannelKeys/QuickKeyMap.hpp"

namespace orlen {

class QuickPlayerModel;

class NowPlayingHolder {
public:
    virtual ~NowPlayingHolder() = default;
    virtual QuickPlayerModel& model() = 0;
    virtual bool shown() const = 0;
    virtual bool closing() const = 0;
    // False for a bench player unless it was asked to claim.
    virtual bool claimsNowPlaying() const = 0;
    // Play or pause; does nothing without an engine, while closing or failed.
    virtual void setPaused(bool paused) = 0;
    virtual void perform(const QuickKeyMap::Action& action) = 0;
    // Brings its window forward.
    virtual void raise() = 0;
};

}  // namespace orlen
