// The check of where updates may be installed, on folders laid out for it.
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileSystem.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "UpdaterSelftest/InstallLockSelftest.hpp"

namespace qx {

// Lays the rows out, adds the link, then asks installsInPlace about each row with both the home
// folder and the root moved under the scratch folder. Rows marked inPlace must be accepted and the
// others refused, so a rule that gives one answer to everything fails.
std::vector<std::string> InstallLockSelftest::locationSelftest() {
    // The rule is judged on real folders and links laid out under a scratch
    // folder that stands in for "/"; the lines name the paths as they would be.
    int error = 0;
    auto scratch = orlen::FileSystem::makeTemporaryFolder("orlen-location-", &error);
    if (!scratch) return {"the location self-test could not make its scratch folder (errno " + std::to_string(error) + ")"};
    const std::string top = scratch->string(), home = "/home/someone";
    // An installation has the executable and the identity file, a folder has just its bin, and
    // nothing is not created at all.
    enum class Laid { installation, folder, nothing };
    struct Row {
        const char* path;
        Laid laid;
        bool inPlace;
    } rows[] = {
        {"/home/someone/.local/opt/Example App", Laid::installation, true},
        {"/opt/Example App", Laid::installation, true},
        {"/home/someone/Apps/Example App", Laid::nothing, true},  // Apps is a link to /opt
        {"/opt/Moved Away", Laid::nothing, true},                 // gone: judged by its place
        {"/opt/Example App/opt/Helper", Laid::installation, false},
        {"/home/someone/src/orlen/build", Laid::installation, false},
        {"/usr", Laid::installation, false},
        {"/opt/Vendor/Example App", Laid::installation, false},
        {"/opt/Empty Folder", Laid::folder, false},
        {"/opt/Example App.old", Laid::installation, false},
        {"/opt/.Example App.incoming", Laid::installation, false},
        {"/opt-old/Example App", Laid::installation, false},
        {"/home/someone/.local/opt-backup/Example App", Laid::installation, false},
        {"/home/someone/Downloads/Example App", Laid::installation, false},
    };
    std::vector<std::string> failures;
    std::error_code ec;
    for (auto& row : rows) {
        // Joined as text: the path operator / would drop the scratch folder in front of an
        // absolute part such as "/opt/Example App" and reach the real one.
        std::filesystem::path folder = top + row.path;
        if (row.laid == Laid::nothing) continue;
        std::filesystem::create_directories(folder / "bin", ec);
        if (row.laid == Laid::installation) {
            orlen::AtomicFile::write(folder / BundleIdentity::kExecutable, "", 0755);
            orlen::AtomicFile::write(folder / BundleIdentity::kRelativePath,
                                     BundleIdentity{"com.example.app", "Example App", "1.0", "1"}.json());
        }
        // The results of the two writes are not looked at; isInstallFolder reads the layout back
        // and so catches a write that failed.
        if (ec || (row.laid == Laid::installation && !BundleIdentity::isInstallFolder(folder.string())))
            failures.push_back(std::string("the location self-test could not lay out ") + row.path);
    }
    // Made after the rows, which have created the home folder it sits in. Through it
    // "/home/someone/Apps/Example App" leads to the installation laid at "/opt/Example App".
    std::filesystem::create_symlink(top + "/opt", top + home + "/Apps", ec);
    if (ec) failures.push_back("the location self-test could not lay out " + home + "/Apps");
    for (auto& row : rows) {
        // On an incomplete layout the rule's answers would mean nothing, so only the layout
        // failures are reported.
        if (!failures.empty()) break;
        bool inPlace = installsInPlace(top + row.path, top + home, top);
        if (row.inPlace && !inPlace)
            failures.push_back(std::string("control: refused to update the installed copy at ") + row.path);
        if (!row.inPlace && inPlace) failures.push_back(std::string("decoy: would swap an update over ") + row.path);
    }
    // Removes the Apps link itself without following it; an error here is not counted as a
    // failure.
    std::filesystem::remove_all(*scratch, ec);
    return failures;
}

}  // namespace qx
