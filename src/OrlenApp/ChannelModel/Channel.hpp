#pragma once
// One channel: a streaming or music web service (or a site the user added)
// shown in a web view of its own with a website data store of its own.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orlen {

struct Channel {
    std::string id{};                        // "netflix", "peacock-nbcsports", "site-1a2b3c4d"
    std::string name{};
    std::string startURL{};                  // absolute address the channel opens on
    std::uint32_t brandHex = 0;              // 0xRRGGBB
    bool fullscreenNeedsHelp = false;
    std::optional<std::string> safariWebApp{}; // name of the service's installed web app
    std::string note{};
    std::optional<std::int64_t> appStoreID{};
    std::optional<std::string> injectedCSS{};
    bool blocksAdsByDefault = false;
    bool isCustom = false;
    std::optional<std::string> parentID{};   // the channel whose sign-in and store this one uses
    bool hiddenByDefault = false;
    std::string category{};                  // "video", "music" or "hub"
    std::optional<std::string> brandIconURL{};

    bool operator==(const Channel&) const = default;

    bool isMusic() const { return category == "music"; }
    // The channel whose website data store (and so sign-in) this one uses.
    const std::string& storeChannelID() const { return parentID ? *parentID : id; }

    // The desktop entry of the service's installed web app: a ".desktop" file in
    // $XDG_DATA_HOME/applications whose Name is `safariWebApp`, looked up on
    // every call; nullopt when the channel names no web app or none is installed.
    std::optional<std::filesystem::path> safariWebAppURL() const;
    // Starts that web app; false when there is none or it would not start.
    bool openSafariWebApp() const;
};

}  // namespace orlen

template <>
struct std::hash<orlen::Channel> {
    size_t operator()(const orlen::Channel& c) const noexcept;
};
