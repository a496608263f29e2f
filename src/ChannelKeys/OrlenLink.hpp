#pragma once
// The application's own "orlen" links: building their texts, and reading any
// address into one verdict (open a channel, show home or the library, leave
// the link to the subsystem that owns it, or refuse it with a reason shown to
// the user). Pure: no I/O, no shared state, any thread.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelKeys/UrlParts.hpp"

namespace orlen {

struct OrlenLink {
    enum class Kind { channel, notForNavigation, refused, home, library };

    Kind kind = Kind::refused;
    // The channel id, the owner's host (lower case) or the refusal reason.
    std::string payload;

    bool operator==(const OrlenLink&) const = default;

    static OrlenLink channel(std::string id) { return {Kind::channel, std::move(id)}; }
    static OrlenLink notForNavigation(std::string host) { return {Kind::notForNavigation, std::move(host)}; }
    static OrlenLink refused(std::string reason) { return {Kind::refused, std::move(reason)}; }
    static OrlenLink home() { return {Kind::home, {}}; }
    static OrlenLink library() { return {Kind::library, {}}; }

    static constexpr const char* scheme = "orlen";
    static constexpr const char* channelHost = "channel";
    static const std::set<std::string>& othersHosts();  // "dropbox-auth", "pair", "show"
    static constexpr const char* homeURL = "orlen://home";
    static constexpr const char* libraryURL = "orlen://library";

    // "orlen://channel/" + id, unchecked.
    static std::string channelURL(std::string_view id);
    // 1 to 64 bytes of lower-case ASCII letters, digits and "-", the first a
    // letter or a digit.
    static bool isValidChannelID(std::string_view id);

    // Reads text as an address the way a browser hands one over: every
    // character outside the URI alphabet (a space, a back-quote, non-ASCII
    // bytes...) is percent-escaped first; the address's `text` stays the text
    // as given. nullopt when it still is no address.
    static std::optional<UrlParts> readURL(std::string_view text);

    static OrlenLink parse(const UrlParts& url);
    // "not a URL" when the text cannot be read as an address at all.
    static OrlenLink parse(std::string_view text);

    // The case name, with the payload in double quotes in parentheses:
    // channel("netflix"), home.
    std::string describe() const;
};

}  // namespace orlen
