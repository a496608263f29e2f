#pragma once
// The names under which a copy of the application may be listed where its
// grant is given, so that the wizard can tell the person which other name to
// look for. A copy here is an install prefix; its names are its desktop
// entry's Name=, its program's file name and the prefix folder's own name,
// each once without regard to letter case (full Unicode lower-casing).
//
// Other copies ("twins") matter where a grant list shows every copy of one
// application id under one row. A device rule is no such list: it names the
// device, not the copy, so no grant hides under another copy's name and the
// scan of other copies answers empty here. The rules of the names lists stay
// whole for the screens' waiting line.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qx {

class QXBundleTwins {
public:
    // The copy that runs: its install prefix and application id.
    QXBundleTwins(std::filesystem::path runningPrefix, std::string appID);

    // The listed names of the copy at `prefix`: the Name= of
    // <prefix>/share/applications/<appID>.desktop, the file name of
    // <prefix>/bin/orlen-player when it exists, the prefix folder's name;
    // empty candidates skipped, each name once without regard to case, the
    // first spelling kept.
    static std::vector<std::string> listedNames(const std::filesystem::path& prefix, const std::string& appID);

    // The names of every other copy known under `appID`: none on this
    // system (see above), and none without an id.
    static std::vector<std::string> scan(const std::optional<std::string>& appID,
                                         const std::filesystem::path& selfPrefix);

    // scan() of the running copy, made once on first use (from any thread).
    const std::vector<std::string>& all() const;

    // This copy's listed names, then `all()`, without any name equal to
    // `name` without regard to case and each once in that sense.
    std::vector<std::string> names(const std::string& differingFrom) const;

    // The rule of `names` over given lists. Pure.
    static std::vector<std::string> differing(const std::vector<std::string>& own,
                                              const std::vector<std::string>& twins, const std::string& name);

private:
    std::filesystem::path prefix_;
    std::string appID_;
    mutable std::once_flag once_;
    mutable std::vector<std::string> all_;
};

}  // namespace qx
