/*
 * Checks the shipped command pack and then the pack rules themselves. The pack's bytes go through
 * the general rules first, then through extra checks on its channel rows, which tie each row's
 * name and link to its id. After that, small broken packs go through the same rules, and each must
 * raise the problem it was built to raise. The decoys run even when the pack could not be read, so
 * a missing pack does not hide a broken rule.
 */
#include "ChannelKeysSelftest/PellimarPackSelftest.hpp"

#include "ChannelKeys/OrlenLink.hpp"
#include "Core/Json.hpp"

namespace orlen {

std::vector<std::string> PellimarPackSelftest::selftest(const std::optional<std::string>& pack) {
    std::vector<std::string> failures;
    if (!pack) {
        failures.push_back("pack file: could not be read");
    } else {
        for (auto& line : problems(*pack)) failures.push_back("pack file: " + line);
        auto doc = json::parse(*pack);
        // The row checks need a parsed object with a list of command objects. Without one they are
        // skipped, and only the lines from the general rules speak for the pack.
        if (doc && doc->is_object()) {
            auto commands = doc->find("commands");
            if (commands != doc->end() && isArrayOfObjects(*commands)) {
                bool any = false, crunchyroll = false;
                for (const auto& command : *commands) {
                    auto id = json::stringMember(command, "id");
                    // Commands with other ids, or with none, are not channel rows and are passed
                    // over.
                    if (!id || !id->starts_with("ch.")) continue;
                    any = true;
                    // Drops the three characters of the prefix: "ch.crunchyroll" gives
                    // "crunchyroll", which is then used to build the link the row must open.
                    const std::string channel = id->substr(3);
                    if (*id == "ch.crunchyroll") crunchyroll = true;
                    const std::string name = text(command, "name");
                    if (!name.ends_with(" on Orlen"))
                        failures.push_back("pack file: " + channel + "'s row is not named '<Channel> on Orlen' (" + name + ")");
                    auto urls = command.find("urls");
                    // The list must hold exactly this one link, so a second URL beside the right
                    // one fails too.
                    if (urls == command.end() || *urls != json::Value::array({OrlenLink::channelURL(channel)}))
                        failures.push_back("pack file: " + channel + "'s row does not open its own channel");
                    if (command.contains("keyword"))
                        failures.push_back("pack file: " + channel +
                                           "'s row carries a keyword, so it is no longer a bare-query row");
                }
                if (!any)
                    failures.push_back("pack file: no bare-query channel rows, so typing a channel's name never finds Orlen");
                if (!crunchyroll)
                    failures.push_back("pack file: Crunchyroll has no bare-query row (ch.crunchyroll), so typing its name "
                                       "never finds Orlen");
            }
        }
    }

    // The backslashes stay in the text, because it is pasted inside a JSON string, where \" stands
    // for a plain quote in the script.
    const std::string rows = " --pellimar-rows \\\"$1\\\"";
    // Each pack is paired with a piece of the problem text it must cause, so rewording a problem
    // in the rules can break a case here. The last two script decoys differ only in the test for
    // the pack path: without it the wanted problem is "predates the rows flag", with it "no time
    // limit".
    const std::pair<std::string, const char*> decoys[] = {
        {R"({"version":1,"commands":[{"id":"a","name":"A","keyword":"x","kind":"open","urls":["orlen://home"]},)"
         R"({"id":"b","name":"B","keyword":"X","kind":"open","urls":["orlen://library"]}]})",
         "duplicate keyword"},
        {R"({"version":1,"commands":[{"id":"a","name":"A","kind":"open","urls":["orlen://home"]},)"
         R"({"id":"a","name":"B","kind":"open","urls":["orlen://library"]}]})",
         "duplicate id"},
        {R"({"version":1,"commands":[{"id":"w","name":"W","keyword":"orlen","kind":"list"}]})", "list with no script"},
        {R"({"version":1,"commands":[{"id":"w","name":"W","kind":"list","script":"/opt/orlen-player/bin/orlen-player)" +
             rows + R"("}]})",
         "hardcodes"},
        {R"({"version":1,"commands":[{"id":"h","name":"H","kind":"open","urls":["orlen://channel/../x"]}]})", "refuses"},
        {R"({"version":1,"commands":[{"id":"w","name":"W","kind":"list","script":"exec \"$b\")" + rows + R"("}]})",
         "predates the rows flag"},
        {R"({"version":1,"commands":[{"id":"w","name":"W","kind":"list","script":"test -f x/)" + std::string(packPath) +
             R"( && exec \"$b\")" + rows + R"("}]})",
         "no time limit"},
        {R"({"version":1,"commands":[{"id":"s","name":"S","kind":"search","url":"orlen://channel/"}]})", "no {query}"},
        {R"({"version":1,"commands":[{"id":"s","name":"S","kind":"teleport"}]})", "unknown kind"},
    };
    for (const auto& [bytes, expected] : decoys) {
        bool caught = false;
        // One matching line is enough, and a decoy may raise other problems as well.
        for (const auto& line : problems(bytes))
            if (line.find(expected) != std::string::npos) caught = true;
        if (!caught) failures.push_back(std::string("pack decoy not caught: ") + expected);
    }
    return failures;
}

}  // namespace orlen
