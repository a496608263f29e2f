#pragma once
// A link as the sign-in roads read it: its scheme, its host and its query
// items in order, values percent-decoded. It reads any scheme ("orlen://auth?
// state=…&code=…", "https://host/path?…") without judging it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marivone {

struct MarivoneLink {
    struct Item {
        std::string name;
        std::optional<std::string> value;  // none for an item without "="
    };

    std::string scheme;  // as written
    std::optional<std::string> host;  // none without "//" or with an empty authority
    // Empty when a name or value does not decode (a broken "%" escape).
    std::vector<Item> query;

    // None when the text has no scheme ("name:" of a letter and then
    // letters, digits, "+", "-" or ".").
    static std::optional<MarivoneLink> parse(std::string_view text);
    // The first item named `name`; none when there is none.
    const Item* first(std::string_view name) const;
};

}  // namespace marivone
