/*
 * Builds launcher rows from a small fixed channel list and checks their order, subtitles, links
 * and JSON form. The list for an empty query is made once and reused by the later checks, while
 * the other queries build their own rows. Links are also put through the app's own link parser, so
 * rows and parser cannot drift apart unnoticed. Each broken expectation adds a line, and an empty
 * result means all held.
 */
#include "ChannelKeysSelftest/PellimarRowsSelftest.hpp"

#include "ChannelKeys/OrlenLink.hpp"
#include "Core/Json.hpp"

namespace orlen {

std::vector<std::string> PellimarRowsSelftest::selftest() {
    std::vector<std::string> failures;
    // The first flag marks a music channel, the second one that is in the sidebar. The repeated
    // netflix id and the malformed last id are there to be dropped.
    const std::vector<Channel> fixed = {
        {"netflix", "Netflix", false, true},   {"udio", "Udio", true, false},
        {"disneyplus", "Disney+", false, true}, {"spotify", "Spotify", true, true},
        {"starz", "Starz", false, false},      {"netflix", "Netflix again", false, false},
        {"../evil", "Evil", false, true},
    };
    auto titles = [](const std::vector<Row>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.title);
        return out;
    };
    // The pointer aims into the vector passed in, so that vector must outlive it. Passing a
    // temporary would leave it dangling.
    auto first = [](const std::vector<Row>& rows, const std::string& title) -> const Row* {
        for (const auto& r : rows)
            if (r.title == title) return &r;
        return nullptr;
    };

    const auto all = rows(fixed, "");
    const auto allTitles = titles(all);
    // Sidebar channels come first in list order (Netflix, Disney+, Spotify), then the others in
    // list order (Udio, Starz).
    if (allTitles != std::vector<std::string>{"Netflix", "Disney+", "Spotify", "Udio", "Starz"}) {
        std::string list;
        for (const auto& t : allTitles) list += (list.empty() ? "\"" : ", \"") + t + "\"";
        failures.push_back("rows: empty query order was [" + list +
                           "], wanted sidebar first then the rest, no duplicate, no bad id");
    }
    if (all.empty() || all.front().arg != "orlen://channel/netflix") failures.push_back("rows: arg is not the channel link");
    if (auto* r = first(all, "Spotify"); !r || r->subtitle != "Music")
        failures.push_back("rows: a sidebar music row does not say Music");
    if (auto* r = first(all, "Starz"); !r || r->subtitle != "TV, not in your sidebar")
        failures.push_back("rows: an off-sidebar TV row does not say so");
    for (const auto& t : allTitles)
        if (t.starts_with("Orlen ")) {
            failures.push_back("rows: an empty query listed the places");
            // One line is enough, however many places were listed.
            break;
        }
    // No title holds this word, so the match must come from the kind of channel, and it must find
    // Udio although that is not in the sidebar.
    if (titles(rows(fixed, "music")) != std::vector<std::string>{"Spotify", "Udio"})
        failures.push_back("rows: 'music' did not list exactly the music channels");
    if (auto dis = rows(fixed, "dis"); dis.empty() || dis.front().title != "Disney+")
        failures.push_back("rows: 'dis' did not put Disney+ first");
    // Starz shows the word in its subtitle, but that note is for display and must not take part in
    // matching.
    if (!rows(fixed, "sidebar").empty()) failures.push_back("rows: the sidebar note made a row match");
    const auto ho = rows(fixed, "ho");
    if (ho.size() != 1 || ho.front().arg != "orlen://home") failures.push_back("rows: 'ho' did not offer Orlen Home alone");
    if (auto lib = rows(fixed, "lib"); lib.size() != 1 || lib.front().arg != "orlen://library")
        failures.push_back("rows: 'lib' did not offer Orlen Library alone");
    // Covers both channel and place rows. A link the parser knows but does not navigate to fails
    // here too.
    for (const auto* list : {&all, &ho})
        for (const auto& r : *list) {
            auto kind = OrlenLink::parse(std::string_view(r.arg)).kind;
            if (kind != OrlenLink::Kind::channel && kind != OrlenLink::Kind::home && kind != OrlenLink::Kind::library)
                failures.push_back("rows: " + r.arg + " is not a link the app opens");
        }

    bool jsonGood = false;
    // Checks for an empty array before the first element is read below, and the equal size shows
    // that no row was lost or added.
    if (auto back = json::parse(json(all)); back && back->is_array() && !back->empty() && back->size() == all.size()) {
        jsonGood = true;
        for (const auto& object : *back) {
            if (!object.is_object()) jsonGood = false;
            else
                for (const auto& [key, value] : object.items())
                    if (!value.is_string()) jsonGood = false;
        }
        const auto& head = (*back)[0];
        // The flag is tested first, so members are read only once the element is known to be an
        // object of strings.
        if (jsonGood && (json::stringMember(head, "title") != "Netflix" ||
                         json::stringMember(head, "arg") != "orlen://channel/netflix"))
            jsonGood = false;
    }
    if (!jsonGood) failures.push_back("rows: JSON is not an array of {title, subtitle, arg, icon}");
    return failures;
}

}  // namespace orlen
