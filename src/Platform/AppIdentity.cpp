#include "Platform/AppIdentity.hpp"

#include <fstream>
#include <sstream>

namespace orlen {

namespace fs = std::filesystem;

std::vector<fs::path> AppIdentity::dataFolders(const EnvMap& environment, const fs::path& installPrefix) {
    std::vector<fs::path> folders;
    if (!installPrefix.empty()) folders.push_back(installPrefix / "share");
    auto home = lookup(environment, "XDG_DATA_HOME");
    if (home && !home->empty() && fs::path(*home).is_absolute()) {
        folders.emplace_back(*home);
    } else if (auto h = lookup(environment, "HOME"); h && !h->empty()) {
        folders.push_back(fs::path(*h) / ".local" / "share");
    }
    std::string dirs = lookup(environment, "XDG_DATA_DIRS").value_or("");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::stringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty() && fs::path(dir).is_absolute()) folders.emplace_back(dir);
    return folders;
}

std::optional<std::string> AppIdentity::nameInEntry(const std::string& text) {
    std::stringstream lines(text);
    bool inEntry = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        if (key != "Name") continue;
        std::string value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        if (value.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> AppIdentity::desktopEntryName(const std::vector<fs::path>& dataFolders, const std::string& id) {
    for (const fs::path& folder : dataFolders) {
        const fs::path entry = folder / "applications" / (id + ".desktop");
        std::ifstream in(entry, std::ios::binary);
        if (!in) continue;
        std::string text(std::istreambuf_iterator<char>(in), {});
        if (text.size() > 65536) text.resize(65536);
        return nameInEntry(text);
    }
    return std::nullopt;
}

}  // namespace orlen
