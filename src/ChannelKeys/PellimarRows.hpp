#pragma once
// The rows the command launcher Pellimar asks this program for: the channels
// (those on home first) ranked for a typed query, with Orlen Home and Orlen
// Library after them when the query begins their name; and the rows' JSON.
#include <string>
#include <vector>

namespace orlen {

struct PellimarRows {
    struct Channel {
        std::string id;
        std::string name;
        bool isMusic = false;
        bool inSidebar = false;  // shown on home
    };
    struct Row {
        std::string title;
        std::string subtitle;
        std::string arg;   // the "orlen" link the launcher opens
        std::string icon;  // a symbol name
        bool operator==(const Row&) const = default;
    };

    static std::vector<Row> rows(const std::vector<Channel>& channels, const std::string& query);
    // One array of objects, keys sorted, slashes unescaped, no white space;
    // "[]" when the rows cannot be written.
    static std::string json(const std::vector<Row>& rows);
};

}  // namespace orlen
