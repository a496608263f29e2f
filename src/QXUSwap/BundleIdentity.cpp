#include "QXUSwap/BundleIdentity.hpp"

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileStatus.hpp"

namespace qx {

std::optional<BundleIdentity::Members> BundleIdentity::members(const std::string& bundle) {
    auto bytes = orlen::AtomicFile::read(bundle + "/" + kRelativePath);
    if (!bytes || bytes->size() > 64 * 1024) return std::nullopt;
    auto doc = orlen::json::parse(*bytes);
    if (!doc || !doc->is_object()) return std::nullopt;
    auto text = [&](const char* key) { return orlen::json::stringMember(*doc, key); };
    return Members{text("identifier"), text("name"), text("version"), text("build"), text("executable")};
}

std::optional<BundleIdentity> BundleIdentity::read(const std::string& bundle) {
    auto m = members(bundle);
    if (!m || !m->identifier || m->identifier->empty()) return std::nullopt;
    BundleIdentity id{*m->identifier, m->name.value_or(""), m->version.value_or(""), m->build.value_or("")};
    // Only a plain name inside bin/: never a path that leads elsewhere.
    const auto& exe = m->executable;
    if (exe && !exe->empty() && *exe != "." && *exe != ".." && exe->find('/') == std::string::npos &&
        exe->find('\0') == std::string::npos)
        id.executable = *exe;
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
    if (executable != kDefaultExecutable) doc["executable"] = executable;
    return orlen::json::write(doc, {});
}

}  // namespace qx
