#pragma once
// Whether a channel page, as the remote-navigation collector reads it, is a
// sign-in form rather than a catalogue: no content card anywhere, and at least
// two focusable elements whose labels hold a sign-in phrase. Reads only the
// kinds and labels, so it needs no table per service. Pure; callable from any
// thread.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelKeys/RemoteNavPolicy.hpp"

namespace orlen {

struct SignInWall {
    // Lower case, matched as parts of a lower-cased label, in this order.
    static constexpr std::array<std::string_view, 14> phrases = {
        "sign in",        "sign-in",         "signin",         "log in",
        "login",          "password",        "create account", "create your account",
        "get started",    "forgot",          "don't know my email", "don't know my password",
        "continue with email", "enter your email",
    };

    static bool looksSignedOut(const std::vector<RemoteNavPolicy::Item>& items);
};

}  // namespace orlen
