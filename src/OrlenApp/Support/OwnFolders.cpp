/*
 * Builds the list of the program's folders from the user's base folders, then claims them one
 * after another through PrivateFolder.
 */
#include "Support/OwnFolders.hpp"


namespace orlen {
namespace fs = std::filesystem;

OwnFolders::Homes OwnFolders::Homes::ofUser() {
    return {Environment::dataHome(), Environment::cacheHome(), Environment::stateHome(), Environment::configHome()};
}

std::vector<fs::path> OwnFolders::list(const Homes& homes, const std::optional<fs::path>& supportOverride) {
    std::vector<fs::path> folders{homes.data / "Orlen",         homes.cache / kBundleIdentifier,
                                  homes.cache / "Orlen Player", homes.cache / "orlen-player",
                                  homes.state / "Orlen Player", homes.config / kBundleIdentifier};
    // The override comes last and replaces nothing: six folders become seven.
    if (supportOverride) folders.push_back(*supportOverride);
    return folders;
}

std::vector<PrivateFolder::Outcome> OwnFolders::claim(const std::vector<fs::path>& folders) {
    std::vector<PrivateFolder::Outcome> outcomes;
    // A refused folder does not stop the loop, so outcome i belongs to folder i.
    for (const auto& folder : folders) outcomes.push_back(PrivateFolder::claimLogged(folder, "Orlen: ").outcome);
    return outcomes;
}

}  // namespace orlen
