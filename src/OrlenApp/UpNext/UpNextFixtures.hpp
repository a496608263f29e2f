#pragma once
// The fixed data Up Next shows in its fixtures mode (ORLEN_VERIFY_UPNEXT=1):
// five followed shows and a film queue, placed relative to `now` (seconds
// since 1970) in the host's current time zone, rebuilt on every call.
#include <vector>

#include "MediaLedger/QueueState.hpp"
#include "UpNext/FollowedShow.hpp"
#include "UpNext/FollowOffer.hpp"

namespace orlen::UpNextFixtures {

std::vector<FollowedShow> shows(double now);
// The queue of a fresh ledger of the device "fixture" after the fixture
// operations (refusals skipped).
QueueState queue(double now);
// The one fixture offer; `homePage` is the youtube channel's start page.
FollowOffer offer(const std::string& homePage);

}  // namespace orlen::UpNextFixtures
