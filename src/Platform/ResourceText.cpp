#include "Platform/ResourceText.hpp"

#include <gio/gio.h>

namespace orlen::ResourceText {

std::map<std::string, std::string> read(GResource* resource, const std::string& prefix,
                                        const std::vector<std::string>& names) {
    std::map<std::string, std::string> texts;
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        GBytes* bytes = g_resource_lookup_data(resource, path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        if (!bytes) continue;
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        texts.emplace(name, std::string(data, size));
        g_bytes_unref(bytes);
    }
    return texts;
}

}  // namespace orlen::ResourceText
