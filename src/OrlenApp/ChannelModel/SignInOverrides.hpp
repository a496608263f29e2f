#pragma once
// The user's manual signed-in marks: a dictionary from channel id to Boolean
// under ChannelPresence::overrideKey. Entries are read and written one by one:
// an entry that is not a Boolean counts as no mark but is written back as it
// was, so one odd value never costs the user the other marks. A stored value
// that is no dictionary at all is kept under the key + ".unreadable" before a
// mark replaces it.
#include <optional>
#include <string>

#include "Platform/Defaults.hpp"

namespace orlen {

class SignInOverrides {
public:
    SignInOverrides(Defaults& defaults, std::string key) : defaults_(defaults), key_(std::move(key)) {}

    // The mark for `id`, none when there is no Boolean entry.
    std::optional<bool> mark(const std::string& id) const;
    // Stores `signedIn` for `id`; none removes the entry.
    void set(const std::string& id, std::optional<bool> signedIn);

    const std::string& key() const { return key_; }
    std::string unreadableKey() const { return key_ + ".unreadable"; }

private:
    Defaults& defaults_;
    std::string key_;
};

}  // namespace orlen
