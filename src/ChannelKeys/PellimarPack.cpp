#include "ChannelKeys/PellimarPack.hpp"

#include "ChannelKeys/OrlenLink.hpp"
#include "Core/Ascii.hpp"
#include "Core/Json.hpp"

namespace orlen {

namespace {

// A missing value, or one of another type, reads as empty.
std::string text(const json::Value& object, const char* key) {
    return json::stringMember(object, key).value_or("");
}

std::vector<std::string> texts(const json::Value& object, const char* key) {
    std::vector<std::string> out;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (const auto& v : *it)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

bool blank(const std::string& s) { return Ascii::trim(s, Ascii::whiteSpace).empty(); }

bool isArrayOfObjects(const json::Value& v) {
    if (!v.is_array()) return false;
    for (const auto& e : v)
        if (!e.is_object()) return false;
    return true;
}

}  // namespace

const std::vector<std::string>& PellimarPack::fixedInstallPaths() {
    static const std::vector<std::string> paths = {"/opt/orlen-player", "/usr/bin/orlen-player"};
    return paths;
}

const std::set<std::string>& PellimarPack::kinds() {
    static const std::set<std::string> names = {"open", "script", "app", "search", "system", "files", "list", "jump"};
    return names;
}

std::vector<std::string> PellimarPack::problems(std::string_view bytes) {
    auto doc = json::parse(bytes);
    if (!doc || !doc->is_object()) return {"pack: not a JSON object"};
    std::vector<std::string> out;
    if (json::strictInt(*doc, "version") != 1) out.push_back("pack: version is not 1");
    auto commands = doc->find("commands");
    if (commands == doc->end() || !isArrayOfObjects(*commands) || commands->empty()) {
        out.push_back("pack: no commands");
        return out;
    }
    std::set<std::string> ids, keywords;
    for (const auto& command : *commands) {
        const std::string id = text(command, "id");
        if (blank(id)) out.push_back("pack: a command has no id");
        if (id.starts_with("pack:")) out.push_back("pack: " + id + " prefixes itself; Pellimar namespaces ids");
        if (blank(text(command, "name"))) out.push_back("pack: " + id + " has no name");
        if (!ids.insert(id).second) out.push_back("pack: duplicate id " + id);
        if (auto keyword = json::stringMember(command, "keyword")) {
            auto folded = Ascii::lower(*keyword);
            if (!folded.empty() && !keywords.insert(folded).second) out.push_back("pack: duplicate keyword " + folded);
        }
        const std::string kind = text(command, "kind");
        if (!kinds().contains(kind)) {
            out.push_back("pack: " + id + " has unknown kind \"" + kind + "\"");
            continue;
        }
        if (kind == "open") {
            std::vector<std::string> links;
            for (auto& u : texts(command, "urls"))
                if (!u.empty()) links.push_back(u);
            if (links.empty()) out.push_back("pack: " + id + " is open with no urls");
            for (const auto& link : links) {
                auto verdict = OrlenLink::parse(std::string_view(link));
                if (verdict.kind == OrlenLink::Kind::refused)
                    out.push_back("pack: " + id + " opens " + link + ", which the app refuses (" + verdict.payload + ")");
            }
        } else if (kind == "list") {
            const std::string script = text(command, "script");
            if (script.empty()) out.push_back("pack: " + id + " is list with no script");
            if (script.find("--pellimar-rows") == std::string::npos)
                out.push_back("pack: " + id + " does not ask Orlen for its rows");
            if (script.find(packPath) == std::string::npos)
                out.push_back("pack: " + id + " can run a Orlen that predates the rows flag");
            if (script.find("alarm ") == std::string::npos)
                out.push_back("pack: " + id + " runs Orlen with no time limit");
            for (const auto& fixed : fixedInstallPaths())
                if (script.find(fixed) != std::string::npos) {
                    out.push_back("pack: " + id + " hardcodes an install path");
                    break;
                }
            if (command.contains("onSelect"))
                out.push_back("pack: " + id + " has onSelect; a row's arg is a link Pellimar opens itself");
        } else if (kind == "search") {
            if (text(command, "url").find("{query}") == std::string::npos)
                out.push_back("pack: " + id + " is search with no {query}");
        }
    }
    return out;
}

std::vector<std::string> PellimarPack::selftest(const std::optional<std::string>& pack) {
    std::vector<std::string> failures;
    if (!pack) {
        failures.push_back("pack file: could not be read");
    } else {
        for (auto& line : problems(*pack)) failures.push_back("pack file: " + line);
        auto doc = json::parse(*pack);
        if (doc && doc->is_object()) {
            auto commands = doc->find("commands");
            if (commands != doc->end() && isArrayOfObjects(*commands)) {
                bool any = false, crunchyroll = false;
                for (const auto& command : *commands) {
                    auto id = json::stringMember(command, "id");
                    if (!id || !id->starts_with("ch.")) continue;
                    any = true;
                    const std::string channel = id->substr(3);
                    if (*id == "ch.crunchyroll") crunchyroll = true;
                    const std::string name = text(command, "name");
                    if (!name.ends_with(" on Orlen"))
                        failures.push_back("pack file: " + channel + "'s row is not named '<Channel> on Orlen' (" + name + ")");
                    auto urls = command.find("urls");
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

    const std::string rows = " --pellimar-rows \\\"$1\\\"";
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
        for (const auto& line : problems(bytes))
            if (line.find(expected) != std::string::npos) caught = true;
        if (!caught) failures.push_back(std::string("pack decoy not caught: ") + expected);
    }
    return failures;
}

}  // namespace orlen
