#pragma once
// The remote host's required channel hooks for a test that has no channel
// pages: those the test left empty become no page on screen, the built-in
// skip lengths and no channels on home.
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "RemoteHost/RemoteCommands.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen::test {

inline RemoteCommands::Hooks& withoutPages(RemoteCommands::Hooks& hooks) {
    if (!hooks.page) hooks.page = []() -> WebKitWebView* { return nullptr; };
    if (!hooks.seekSteps) hooks.seekSteps = [] { return ShortcutStore::builtInSeek(); };
    if (!hooks.visible) hooks.visible = [] { return std::vector<Channel>{}; };
    return hooks;
}

}  // namespace orlen::test
