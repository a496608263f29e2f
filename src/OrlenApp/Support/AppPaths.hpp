#pragma once
// The support folder (databases, JSON stores, small logs) and the library roots.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

// Made once by the composition root from the environment it was handed and
// passed to whoever keeps files there.
class AppPaths {
public:
    // `supportOverride`: a test instance's own support folder (SupportVerify);
    // `dataHome` and `stateHome`: the user's XDG data and state folders.
    AppPaths(std::optional<std::filesystem::path> supportOverride, std::filesystem::path dataHome,
             std::filesystem::path stateHome);

    // The override when there is one, else <data home>/Orlen; created on
    // every read when missing (a failure is left to the later writes).
    std::filesystem::path support() const;
    const std::optional<std::filesystem::path>& supportOverride() const { return supportOverride_; }
    std::string databasePath() const;          // library.sqlite
    std::string progressPath() const;          // progress.sqlite
    std::filesystem::path rootsFile() const;   // roots.json
    // <state home>/Orlen Player/Logs, created (0700) on read.
    std::filesystem::path logFolder() const;

private:
    std::optional<std::filesystem::path> supportOverride_;
    std::filesystem::path dataHome_;
    std::filesystem::path stateHome_;
};

// The library folders the household library indexes.
struct Roots {
    std::vector<std::string> paths;

    // The stored list; the defaults (or, with a support override, an empty list)
    // when there is none or it cannot be used. A file that cannot be read or
    // decoded is set aside as "refused-roots.json" so the next save cannot
    // write away the user's list.
    static Roots load(const AppPaths& paths);
    // Writes "roots.json" atomically; answers the failure, which is also logged.
    std::optional<std::string> save(const AppPaths& where) const;
    // The user's videos and music folders that exist, in that order.
    static std::vector<std::string> defaultPaths();

    bool operator==(const Roots&) const = default;
};

// Where the library folders are kept, for whoever indexes them.
class RootsStore {
public:
    virtual ~RootsStore() = default;
    virtual Roots load() = 0;
    // The failure, when the list could not be kept.
    virtual std::optional<std::string> save(const Roots& roots) = 0;
};

// The application's: "roots.json" in its support folder.
class RootsFile final : public RootsStore {
public:
    explicit RootsFile(const AppPaths& paths) : paths_(paths) {}
    Roots load() override { return Roots::load(paths_); }
    std::optional<std::string> save(const Roots& roots) override { return roots.save(paths_); }

private:
    const AppPaths& paths_;
};

}  // namespace orlen
