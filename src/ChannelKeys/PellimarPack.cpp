/*
 * Checks a command pack and returns its faults as sentences; an empty list means none was found.
 * problems() gives up early when the bytes are no JSON object or hold no usable command array, and
 * otherwise walks the commands and gathers faults instead of stopping at the first. Ids and
 * keywords are collected in sets across the walk to find duplicates, and the kind of a command
 * selects its further rules. Links are judged by OrlenLink::parse, the reader of the application's
 * own links.
 */
#include "ChannelKeys/PellimarPack.hpp"

#include "ChannelKeys/OrlenLink.hpp"
#include "Core/Ascii.hpp"
#include "Core/Json.hpp"

namespace orlen {

namespace {

std::vector<std::string> texts(const json::Value& object, const char* key) {
    std::vector<std::string> out;
    auto it = object.find(key);
    // A missing key and a value that is no array both give an empty list, so problems() reports
    // either as having no urls.
    if (it == object.end() || !it->is_array()) return out;
    for (const auto& v : *it)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

bool blank(const std::string& s) { return Ascii::trim(s, Ascii::whiteSpace).empty(); }

}  // namespace

std::string PellimarPack::text(const json::Value& object, const char* key) {
    // Without a string member the result is "", so the checks treat a missing text like an empty
    // one.
    return json::stringMember(object, key).value_or("");
}

bool PellimarPack::isArrayOfObjects(const json::Value& v) {
    // An empty array passes, which is why problems() tests for emptiness itself.
    if (!v.is_array()) return false;
    for (const auto& e : v)
        if (!e.is_object()) return false;
    return true;
}

const std::vector<std::string>& PellimarPack::fixedInstallPaths() {
    static const std::vector<std::string> paths = {"/opt/orlen-player", "/usr/bin/orlen-player"};
    return paths;
}

const std::set<std::string>& PellimarPack::kinds() {
    // Only open, list and search have further rules in problems(); the other names pass once they
    // are recognised.
    static const std::set<std::string> names = {"open", "script", "app", "search", "system", "files", "list", "jump"};
    return names;
}

std::vector<std::string> PellimarPack::problems(std::string_view bytes) {
    auto doc = json::parse(bytes);
    if (!doc || !doc->is_object()) return {"pack: not a JSON object"};
    std::vector<std::string> out;
    if (json::strictInt(*doc, "version") != 1) out.push_back("pack: version is not 1");
    auto commands = doc->find("commands");
    // The comparison with end() must come first, as the later tests dereference the iterator. A
    // version fault found above is still returned.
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
        // Commands without an id share the empty string, so the second of them is reported as a
        // duplicate as well.
        if (!ids.insert(id).second) out.push_back("pack: duplicate id " + id);
        if (auto keyword = json::stringMember(command, "keyword")) {
            auto folded = Ascii::lower(*keyword);
            // "TV" and "tv" clash, since the folded form is stored. Empty keywords are not
            // recorded and may repeat.
            if (!folded.empty() && !keywords.insert(folded).second) out.push_back("pack: duplicate keyword " + folded);
        }
        const std::string kind = text(command, "kind");
        if (!kinds().contains(kind)) {
            out.push_back("pack: " + id + " has unknown kind \"" + kind + "\"");
            // The rules below depend on the kind, so this command is done, while the next ones are
            // still checked.
            continue;
        }
        if (kind == "open") {
            std::vector<std::string> links;
            for (auto& u : texts(command, "urls"))
                if (!u.empty()) links.push_back(u);
            if (links.empty()) out.push_back("pack: " + id + " is open with no urls");
            for (const auto& link : links) {
                auto verdict = OrlenLink::parse(std::string_view(link));
                // Only a refusal is a fault: a link to the host "pair" passes as notForNavigation,
                // but one with another scheme is reported.
                if (verdict.kind == OrlenLink::Kind::refused)
                    out.push_back("pack: " + id + " opens " + link + ", which the app refuses (" + verdict.payload + ")");
            }
        } else if (kind == "list") {
            const std::string script = text(command, "script");
            if (script.empty()) out.push_back("pack: " + id + " is list with no script");
            // These tests search the text independently, so one script can collect several faults.
            if (script.find("--pellimar-rows") == std::string::npos)
                out.push_back("pack: " + id + " does not ask Orlen for its rows");
            if (script.find(packPath) == std::string::npos)
                out.push_back("pack: " + id + " can run a Orlen that predates the rows flag");
            if (script.find("alarm ") == std::string::npos)
                out.push_back("pack: " + id + " runs Orlen with no time limit");
            for (const auto& fixed : fixedInstallPaths())
                if (script.find(fixed) != std::string::npos) {
                    out.push_back("pack: " + id + " hardcodes an install path");
                    // One report per command is enough, even when both paths occur.
                    break;
                }
            if (command.contains("onSelect"))
                out.push_back("pack: " + id + " has onSelect; a row's arg is a link Pellimar opens itself");
        } else if (kind == "search") {
            // A missing url reads as "" and gives the same fault.
            if (text(command, "url").find("{query}") == std::string::npos)
                out.push_back("pack: " + id + " is search with no {query}");
        }
    }
    return out;
}

}  // namespace orlen
