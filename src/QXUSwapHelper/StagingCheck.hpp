#pragma once
// The checks on what an install puts in place of an installed folder: where
// the staged copy sits (a "QXUpdate-" folder of this account, neither the
// installation's folder nor above it nor inside the folders being replaced),
// and whose seal it carries. Each answers nothing when the check passes and
// otherwise the sentence that says why; what cannot be examined is refused.
#include <optional>
#include <string>
#include <vector>

#include "QXUSwap/Seal.hpp"
#include "QXUSwapHelper/FileID.hpp"
#include "QXUSwapHelper/Report.hpp"

namespace qx {

// The identities of `path` (when `includeSelf`) and of every folder above it
// up to the root, in that order, skipping any that does not exist.
std::vector<FileID> ancestorIDs(const std::string& path, bool includeSelf);

// Why the staging container may not be used, or nothing. `installation`: the
// folder the install folder is in, then the install folder paths; `bundles`:
// the install folder paths the install replaces.
std::optional<std::string> stagingRefusal(const std::string& container, const std::vector<std::string>& installation,
                                          const std::vector<std::string>& bundles);

// Why the install folder at `path` may not be put in place: no seal that
// verifies, or (with a team) not sealed by that team's publisher key.
std::optional<std::string> signatureRefusal(const Seal& seal, const std::string& path,
                                            const std::optional<std::string>& team);
// The same for the copy an install made; without a team it first says so to `report`.
std::optional<std::string> copySignatureRefusal(const Seal& seal, const std::string& path,
                                                const std::optional<std::string>& team, Report& report);

}  // namespace qx
