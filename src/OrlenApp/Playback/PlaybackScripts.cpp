#include "Playback/PlaybackScripts.hpp"

#include <map>

#include <gio/gio.h>

extern "C" GResource* orlen_playback_get_resource(void);
extern "C" void orlen_playback_register_resource(void);

namespace orlen::PlaybackScripts {

namespace {
std::map<std::string, std::string> readAll() {
    orlen_playback_register_resource();
    std::map<std::string, std::string> scripts;
    for (const char* name : {playPress, hitTest, videoCensus}) {
        const std::string path = std::string("/com/marivone/orlen/playback/") + name;
        GBytes* bytes = g_resource_lookup_data(orlen_playback_get_resource(), path.c_str(),
                                               G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        if (!bytes) continue;
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        scripts.emplace(name, std::string(data, size));
        g_bytes_unref(bytes);
    }
    return scripts;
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
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
        out.replace(at, mark.size(), value);
    return out;
}

}  // namespace orlen::PlaybackScripts
