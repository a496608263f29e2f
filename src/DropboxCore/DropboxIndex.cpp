/*
 * Holds the listed rows, cursors and states of one owner's folders in memory and stores them in a
 * JSON file. `adopt` switches owner and loads that owner's file; `resume` then offers a cursor to
 * continue from, and `apply` or `markPrevious` takes the outcome if `accepts` finds its ticket
 * current and its folder wanted. `prune` sets which folders are wanted. None of these writes the
 * file: changes last only once `save` has run.
 */
#include "DropboxCore/DropboxIndex.hpp"

#include <stdexcept>

#include "I18n/CharacterClass.hpp"
#include "I18n/Utf8.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {

namespace {

constexpr std::string_view ownerFilePrefix = "dropbox-index-";

// A letter, mark or number of any script, or "-", and nothing else.
bool mayNameFile(std::string_view owner) {
    if (owner.empty() || !unicode::isValidUTF8(owner)) return false;
    std::size_t at = 0;
    while (at < owner.size()) {
        char32_t c = unicode::nextCodePoint(owner, at);
        // "dbx-1f" and "rclone" pass, while "a/b" and ".." do not, so the owner cannot add a path
        // step to the file name.
        if (c != U'-' && !unicode::isAlphanumeric(c)) return false;
    }
    return true;
}

}  // namespace

DropboxIndex::DropboxIndex(std::optional<std::filesystem::path> directory, std::optional<std::filesystem::path> file)
    : directory_(std::move(directory)), file_(std::move(file)) {
    // An index made by `atFile` has no directory and so no legacy file to fall back on.
    if (directory_) legacyFile_ = *directory_ / legacyName;
}

DropboxIndex DropboxIndex::inDirectory(std::optional<std::filesystem::path> directory) {
    return DropboxIndex(std::move(directory), std::nullopt);
}

DropboxIndex DropboxIndex::atFile(std::optional<std::filesystem::path> file) {
    return DropboxIndex(std::nullopt, std::move(file));
}

std::optional<std::filesystem::path> DropboxIndex::ownerFile(const std::optional<std::filesystem::path>& directory,
                                                             std::string_view owner) {
    if (!directory || !mayNameFile(owner)) return std::nullopt;
    return *directory / (std::string(ownerFilePrefix) + std::string(owner) + ".json");
}

std::optional<std::filesystem::path> DropboxIndex::fileFor(std::string_view owner) const {
    // A fixed file serves whichever owner is adopted; `candidate` then checks whose data it holds.
    if (file_) return file_;
    return ownerFile(directory_, owner);
}

std::optional<DropboxIndex::File> DropboxIndex::candidate(const std::optional<std::filesystem::path>& path,
                                                          const std::string& viewer, bool setAsideRefused) const {
    if (!path) return std::nullopt;
    auto bytes = AtomicFile::read(*path);
    if (!bytes) return std::nullopt;
    auto file = decode(*bytes);
    if (!file) {
        // The next save writes this name afresh: keep the unreadable bytes.
        if (setAsideRefused) AtomicFile::setAside(*path);
        return std::nullopt;
    }
    bool ownerKind = file->owner.starts_with(DropboxCredentials::ownerPrefix) || file->owner == DropboxOwner::rclone;
    // A file that decodes but has another version or owner is passed over and stays where it is,
    // even with `setAsideRefused`.
    if (file->version != version || !ownerKind || file->owner != viewer) return std::nullopt;
    return file;
}

void DropboxIndex::adopt(const std::optional<std::string>& viewer) {
    // Adopting the same owner again must not reload, as that would drop results not yet saved.
    if (viewer == owner_) return;
    roots_.clear();
    states_.clear();
    unsaved_ = false;
    owner_ = viewer;
    // The wanted set belonged to the previous owner; kept, it would make `accepts` refuse the new
    // owner's folders until the next `prune`.
    wanted_.reset();
    if (!viewer) return;
    auto loaded = candidate(fileFor(*viewer), *viewer, true);
    // The legacy file is never set aside here, because saving goes to the owner's own file and
    // does not overwrite it.
    if (!loaded) loaded = candidate(legacyFile_, *viewer, false);
    if (!loaded) return;
    roots_ = std::move(loaded->roots);
    for (const auto& [folder, root] : roots_) states_.insert_or_assign(folder, RootState{RootState::Kind::cached, {}});
}

std::vector<DropboxIndex::Row> DropboxIndex::rows(const std::optional<std::string>& viewer,
                                                  const std::vector<std::string>& folders) const {
    std::vector<Row> out;
    if (!viewer || viewer != owner_) return out;
    // Rows come in the order of `folders`; a folder not yet listed adds nothing, and one named
    // twice adds its rows twice.
    for (const auto& folder : folders)
        if (auto it = roots_.find(folder); it != roots_.end())
            out.insert(out.end(), it->second.rows.begin(), it->second.rows.end());
    return out;
}

std::map<std::string, std::size_t> DropboxIndex::counts(const std::optional<std::string>& viewer) const {
    std::map<std::string, std::size_t> out;
    if (!viewer || viewer != owner_) return out;
    // A folder listed as empty appears with 0, while one never listed is absent.
    for (const auto& [folder, root] : roots_) out.emplace(folder, root.rows.size());
    return out;
}

bool DropboxIndex::has(const std::string& folder, const std::optional<std::string>& viewer) const {
    return viewer && viewer == owner_ && roots_.contains(folder);
}

std::optional<DropboxIndex::RootState> DropboxIndex::state(const std::string& folder) const {
    auto it = states_.find(folder);
    if (it == states_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> DropboxIndex::savedCursor(const std::string& folder) const {
    // Checks neither age nor owner, unlike `resume`.
    auto it = roots_.find(folder);
    if (it == roots_.end()) return std::nullopt;
    return it->second.cursor;
}

std::optional<DropboxIndex::Resume> DropboxIndex::resume(const std::string& folder, const DropboxTicket& ticket,
                                                         double now) const {
    if (!owner_ || *owner_ != ticket.owner) return std::nullopt;
    auto it = roots_.find(folder);
    if (it == roots_.end() || !it->second.cursor) return std::nullopt;
    // A chain without a start counts as begun in the most distant past; one
    // that starts after `now` (the clock went back) is young.
    const auto& began = it->second.cursorAt;
    // An age of exactly `cursorMaxAge` is already too old. The age is that of the whole chain, so
    // frequent continuing does not keep it young.
    if (!began || now - *began >= cursorMaxAge) return std::nullopt;
    return Resume{*it->second.cursor, it->second.rows};
}

bool DropboxIndex::accepts(const std::string& folder, const DropboxTicket& ticket,
                           const std::optional<DropboxTicket>& current) const {
    // Owner and generation must both match: a ticket of generation 3 is refused at 4 even for the
    // same account.
    if (!current || ticket != *current) return false;
    if (!owner_ || *owner_ != ticket.owner) return false;
    // Until `prune` has run for this owner, no folder is refused.
    return !wanted_ || wanted_->contains(folder);
}

bool DropboxIndex::apply(const std::string& folder, Listing listing, const DropboxTicket& ticket,
                         const std::optional<DropboxTicket>& current, double now) {
    if (!accepts(folder, ticket, current)) return false;
    auto existing = roots_.find(folder);
    if (listing.from) {
        // A continuation counts only on top of the cursor it started from. If two passes start
        // from "c1" and the first stores "c2", the second is refused.
        if (existing == roots_.end() || existing->second.cursor != listing.from) return false;
    }
    std::optional<double> cursorAt;
    if (listing.cursor) {
        if (!listing.from) cursorAt = now;
        else cursorAt = existing->second.cursorAt.value_or(now);
    }
    // The rows replace the old ones and are not appended, so a continued listing has to bring the
    // resumed rows along.
    roots_.insert_or_assign(folder, Root{std::move(listing.rows), std::move(listing.cursor), cursorAt, now});
    states_.insert_or_assign(folder, RootState{RootState::Kind::current, {}});
    return true;
}

bool DropboxIndex::markPrevious(const std::string& folder, const std::string& reason, const DropboxTicket& ticket,
                                const std::optional<DropboxTicket>& current) {
    if (!accepts(folder, ticket, current)) return false;
    // Only the state changes; rows and cursor stay, so the folder can still be shown and resumed.
    states_.insert_or_assign(folder, RootState::previous(reason));
    return true;
}

bool DropboxIndex::prune(const std::set<std::string>& keep) {
    // Remembered so that a listing still under way for a dropped folder is refused when it
    // arrives.
    wanted_ = keep;
    const auto before = roots_.size();
    std::erase_if(roots_, [&](const auto& item) { return !keep.contains(item.first); });
    std::erase_if(states_, [&](const auto& item) { return !keep.contains(item.first); });
    // True only when stored rows went; states are not part of what `save` encodes, so dropping one
    // alone does not count.
    return roots_.size() < before;
}

bool DropboxIndex::save() {
    if (!owner_) return true;
    auto path = fileFor(*owner_);
    // Having nowhere to write counts as success, so an index without a directory or file works in
    // memory alone.
    if (!path) return true;
    std::optional<std::string> failure;
    try {
        failure = AtomicFile::write(*path, encode(version, *owner_, roots_));
    } catch (const std::invalid_argument& e) {
        failure = e.what();
    }
    unsaved_ = failure.has_value();
    // A successful save also clears the error of an earlier one.
    lastSaveError_ = std::move(failure);
    return !unsaved_;
}

}  // namespace orlen
