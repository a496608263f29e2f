/*
 * Compares the active channel before and after each assignment by id, so setting the same channel
 * again neither restarts nor stops the span.
 */
#include "ChannelModel/ChannelOpenSpans.hpp"

#include "ChannelModel/ChannelState.hpp"

namespace orlen {

ChannelOpenSpans::ChannelOpenSpans(ChannelState& state, UsageSpans& spans) {
    willSet_ = state.active.willSet.connect([&state, &spans](const std::optional<Channel>& next) {
        const auto& now = state.active.get();
        bool same = (!now && !next) || (now && next && now->id == next->id);
        if (same) return;
        if (next)
            spans.start(event);
        else
            spans.stop(event);
    });
}

// The handler holds references to state and spans, so both must outlive this object.
ChannelOpenSpans::~ChannelOpenSpans() { willSet_.disconnect(); }

}  // namespace orlen
