#include "QXUSwapHelper/DesktopEntries.hpp"

#include "Platform/AtomicFile.hpp"
#include "Platform/DirectoryHandle.hpp"
#include "QXUSwapHelper/Relaunch.hpp"

namespace qx {

namespace {

bool endsPath(const std::string& text, std::size_t at) {
    return at == text.size() || text[at] == '/' || text[at] == ' ' || text[at] == '"' || text[at] == '\'' ||
           text[at] == '\t';
}

}  // namespace

std::string DesktopEntries::repointLine(const std::string& line, const std::string& from, const std::string& to) {
    if (from.empty()) return line;
    bool keyed = false;
    for (const char* key : {"Exec=", "TryExec=", "Icon="})
        if (line.rfind(key, 0) == 0) keyed = true;
    if (!keyed) return line;
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = line.find(from, pos);
        if (hit == std::string::npos) break;
        const bool starts = hit == 0 || line[hit - 1] == '=' || line[hit - 1] == ' ' || line[hit - 1] == '"' ||
                            line[hit - 1] == '\'';
        if (starts && endsPath(line, hit + from.size())) {
            out += line.substr(pos, hit - pos) + to;
        } else {
            out += line.substr(pos, hit + from.size() - pos);
        }
        pos = hit + from.size();
    }
    return out + line.substr(pos);
}

int DesktopEntries::repoint(const std::string& folder, const std::string& from, const std::string& to) {
    auto handle = orlen::DirectoryHandle::open(folder);
    if (!handle) return 0;
    auto names = handle->names();
    if (!names) return 0;
    int rewritten = 0;
    for (const auto& name : *names) {
        if (name.size() <= 8 || name.compare(name.size() - 8, 8, ".desktop") != 0) continue;
        std::string text;
        orlen::FileStatus opened;
        if (!handle->readFile(name, [&](const char* data, std::size_t size) { text.append(data, size); }, &opened))
            continue;
        std::string changed;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            const bool last = end == std::string::npos;
            if (last) end = text.size();
            changed += repointLine(text.substr(pos, end - pos), from, to);
            if (!last) changed += '\n';
            pos = end + 1;
        }
        if (changed == text) continue;
        if (!orlen::AtomicFile::write(folder + "/" + name, changed, opened.mode & 0777)) ++rewritten;
    }
    return rewritten;
}

void DesktopEntries::reregister(const std::string& folder, const std::string& from, const std::string& to) {
    repoint(folder, from, to);
    spawn("/usr/bin/update-desktop-database", {"-q", folder});
}

}  // namespace qx
