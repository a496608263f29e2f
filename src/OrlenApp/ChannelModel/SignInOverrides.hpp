#pragma once
// The user's manual signed-in marks: a dictionary from channel id to Boolean
// (ChannelModelSettings::signedInOverride). Entries are read and written one by one:
// an entry that is not a Boolean counts as no mark but is written back as it
// was, so one odd value never costs the user the other marks. A stored value
// that is no dictionary at all is kept aside (signedInOverrideUnreadable)
// before a mark replaces it.
#include <optional>
#include <string>

#include "ChannelModel/ChannelModelSettings.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

class SignInOverrides {
public:
    explicit SignInOverrides(Defaults& defaults) : defaults_(defaults) {}

    // The mark for `id`, none when there is no Boolean entry.
    std::optional<bool> mark(const std::string& id) const;
    // Stores `signedIn` for `id`; none removes the entry.
    void set(const std::string& id, std::optional<bool> signedIn);

private:
    Defaults& defaults_;
};

}  // namespace orlen
