/*
 * Serves the page scripts from the program's built-in resources: the first lookup reads the whole
 * set into one map, and later lookups only search that map.
 */
#include "Playback/PlaybackScripts.hpp"

#include <map>

#include <gio/gio.h>

#include "Platform/ResourceText.hpp"

extern "C" GResource* orlen_playback_get_resource(void);
extern "C" void orlen_playback_register_resource(void);

namespace orlen::PlaybackScripts {

namespace {
std::map<std::string, std::string> readAll() {
    orlen_playback_register_resource();
    return ResourceText::read(orlen_playback_get_resource(), "/com/marivone/orlen/playback/",
                              {playPress, hitTest, videoCensus, historyRecorder, historyRead, watchLinksMute, watchLinksHarvest});
}
}  // namespace

const std::string& text(const std::string& name) {
    static const std::map<std::string, std::string> scripts = readAll();
    static const std::string none;
    auto found = scripts.find(name);
    return found != scripts.end() ? found->second : none;
}

std::string withID(const std::string& name, long long id) {
    std::string out = text(name);
    const std::string mark = "ORLEN_ID", value = std::to_string(id);
    // The search goes on behind the digits just written, so replaced text is not scanned again. An
    // unknown name gives an empty script, and the loop then does not run.
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
        out.replace(at, mark.size(), value);
    return out;
}

}  // namespace orlen::PlaybackScripts
