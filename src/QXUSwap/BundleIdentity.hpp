#pragma once
// What an install folder says about itself: a small JSON file
// "share/orlen-player/bundle.json" inside it,
// {"identifier": ..., "name": ..., "version": ..., "build": ...}, and
// optionally "executable", the program's name under bin/ (a test install
// folder runs a program of its own name; "orlen-player" when absent).
#include <optional>
#include <string>

namespace qx {

struct BundleIdentity {
    std::string identifier{};
    std::string name{};   // the application's name; may be empty
    std::string version{};  // may be empty
    std::string build{};  // may be empty
    std::string executable = kDefaultExecutable;

    static constexpr const char* kDefaultExecutable = "orlen-player";

    static constexpr const char* kRelativePath = "share/orlen-player/bundle.json";
    // The program inside an install folder.
    static constexpr const char* kExecutable = "bin/orlen-player";

    // The identity of the install folder at `bundle`; nullopt when the file is
    // missing, unreadable, not a JSON object, or its identifier is not a
    // non-empty string. Other members that are not strings read as empty.
    static std::optional<BundleIdentity> read(const std::string& bundle);

    // The members as the file states them: each absent when it is missing or
    // not a string. nullopt when the file is missing, unreadable or not a
    // JSON object.
    struct Members {
        std::optional<std::string> identifier, name, version, build, executable;
    };
    static std::optional<Members> members(const std::string& bundle);
    // Whether `folder` is an install folder: it holds the program and the
    // identity file, both regular files (links to them followed).
    static bool isInstallFolder(const std::string& folder);
    // The file's text (sorted keys; "executable" only when it is not the default).
    std::string json() const;

    bool operator==(const BundleIdentity&) const = default;
};

}  // namespace qx
