#include "QXUSwap/BundleIdentity.hpp"

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileStatus.hpp"

namespace qx {

std::optional<BundleIdentity> BundleIdentity::read(const std::string& bundle) {
    auto bytes = orlen::AtomicFile::read(bundle + "/" + kRelativePath);
    if (!bytes || bytes->size() > 64 * 1024) return std::nullopt;
    auto doc = orlen::json::parse(*bytes);
    if (!doc || !doc->is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::string {
        auto it = doc->find(key);
        return it != doc->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    BundleIdentity id{text("identifier"), text("name"), text("version"), text("build")};
    if (id.identifier.empty()) return std::nullopt;
    return id;
}

bool BundleIdentity::isInstallFolder(const std::string& folder) {
    for (const char* part : {kExecutable, kRelativePath}) {
        auto st = orlen::FileStatus::of(folder + "/" + part);
        if (!st || !st->isRegular()) return false;
    }
    return true;
}

std::string BundleIdentity::json() const {
    orlen::json::Value doc = orlen::json::Value::object();
    doc["identifier"] = identifier;
    doc["name"] = name;
    doc["version"] = version;
    doc["build"] = build;
    return orlen::json::write(doc, {});
}

}  // namespace qx
