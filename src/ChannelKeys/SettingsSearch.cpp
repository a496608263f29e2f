#include "ChannelKeys/SettingsSearch.hpp"

#include "I18n/CaseMapping.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

const std::vector<SettingsSection>& SettingsSection::all() {
    static const std::vector<SettingsSection> sections{
        {"navigation",
         "Navigation",
         "sidebar.left",
         {"sidebar",        "autohide",      "always shown",  "shown at home",     "when closed",       "icon strip",
          "height",         "peek",          "recently watched", "selected tile",  "dim the rest",      "enlarge",
          "highlight",      "hubs",          "chips",         "caret",             "layout",            "one rail",
          "top tabs",       "top shelf",     "opens to",      "launch",            "full screen",       "space",
          "idle",           "close",         "quit",          "not in use",        "unused",            "background",
          "travel",         "traveling",     "away",          "home network",      "ready channels",    "keep ready",
          "dynamic",        "media mode",    "balanced",      "light footprint",   "memory",            "sound",
          "audio",          "speaker",       "play sound through", "output"}},
        {"appearance",
         "Appearance",
         "circle.lefthalf.filled",
         {"dark", "light", "look", "theme", "mark", "icon", "logo", "play thread", "color", "swatch"}},
        {"keyboard",
         "Keyboard",
         "keyboard",
         {"shortcut", "keys", "hotkey", "jump", "next channel", "previous channel", "reload", "seek", "skip", "play",
          "pause", "speed", "reset"}},
        {"shows",
         "Watching",
         "sparkles.tv",
         {"shows", "follow", "up next", "coming soon", "calendar", "streaming availability", "api key", "add shows"}},
        {"film", "Film Matching", "film", {"tmdb", "movies", "films", "posters", "match", "api key", "metadata"}},
        {"folders",
         "Folders",
         "folder",
         {"share", "library", "folder", "dropbox", "rclone", "app key", "music", "tags", "unnamed", "files"}},
        {"remote",
         "Remote",
         "iphone.radiowaves.left.and.right",
         {"phone",      "iphone",    "ipad",      "pair",           "pairing",    "code",
          "trackpad",   "pointer",   "siri remote", "apple tv remote", "bluetooth", "give back",
          "battery",    "sleep",     "plug in",   "tv",             "television", "big screen",
          "display",    "clamshell", "paired devices", "forget",    "activity",   "last command"}},
        {"signins",
         "Sign-ins",
         "person.badge.key",
         {"sign in", "login", "account", "marivone", "passphrase", "send sign-ins", "bring sign-ins", "file",
          "cookies"}},
        {"usage",
         "Usage and diagnostics",
         "chart.bar.doc.horizontal",
         {"usage", "counts", "counters", "diagnostics", "report", "support code", "crash", "privacy"}},
    };
    return sections;
}

std::vector<const SettingsSection*> SettingsSection::shown(std::string_view query) {
    const std::string q = unicode::lower(unicode::trimWhiteSpace(query));
    std::vector<const SettingsSection*> listed;
    for (const auto& section : all()) {
        bool match = q.empty() || unicode::lower(section.title).find(q) != std::string::npos;
        for (std::size_t i = 0; !match && i < section.keywords.size(); ++i)
            match = section.keywords[i].find(q) != std::string::npos;
        if (match) listed.push_back(&section);
    }
    return listed;
}

bool SettingsSection::searching(std::string_view query) { return !unicode::trimWhiteSpace(query).empty(); }

std::string SettingsSection::titleOf(std::string_view id) {
    for (const auto& section : all())
        if (section.id == id) return section.title;
    return "";
}

}  // namespace orlen
