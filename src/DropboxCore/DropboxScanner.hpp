#pragma once
// One listing pass of the signed-in Dropbox: it reads the account, binds it
// as the sign-in's owner, switches the index to that owner, then lists the
// chosen folders one after another, each from its stored cursor while the
// cursor chain is younger than a day and in full otherwise.
//
// The network work runs on a serial queue of the pass's own; every change of
// the index and every callback runs through `main` (the main loop), in the
// order the pass posts them. A result is stored only while the sign-in is
// still the one the pass began under. `done` is called exactly once, last.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DropboxCore/DropboxCredentials.hpp"
#include "DropboxCore/DropboxFolderSelection.hpp"
#include "DropboxCore/DropboxIndex.hpp"
#include "DropboxCore/DropboxSession.hpp"

namespace orlen {

struct DropboxScanner {
    // What became of a pass's folders.
    struct Outcome {
        std::vector<std::string> landed;   // stored in the index, in completion order
        std::vector<std::string> failed;   // "<folder> (<description>)"
        std::vector<std::string> dropped;  // refused: the ticket, owner or chosen folders changed
        int fromCursors = 0;               // folders that had a resume point when listing began
        bool stale = false;                // the sign-in changed during the pass
    };

    using Post = std::function<void(std::function<void()>)>;
    using MakeAPI = std::function<DropboxAPI(std::int64_t generation)>;
    using List = std::function<DropboxIndex::Listing(const DropboxAPI&, const std::string& folder,
                                                     const std::optional<DropboxIndex::Resume>&)>;

    struct Pass {
        // The folders to list without a selection; also those reported when
        // the account cannot be read.
        std::vector<std::string> folders;
        std::shared_ptr<DropboxCredentials> credentials;
        // Carries the standard client's requests.
        DropboxSession session;
        std::shared_ptr<DropboxIndex> index;
        // Runs a function on the main loop, in posting order (MainQueue::post).
        Post main;
        // The sign-in's ticket as it is now.
        std::function<std::optional<DropboxTicket>()> current;
        // The time (seconds since 1970).
        std::function<double()> now;
        // Called on the listing thread.
        DropboxIndex::Classify classify;
        // Each folder before it is listed, and none when the pass ends normally.
        std::function<void(const std::optional<std::string>& folder)> progress;
        // After the index changed or a folder's result was counted.
        std::function<void()> changed;
        // None: the credentials' client pinned to the pass's generation, over `session`.
        MakeAPI makeAPI;
        // None: DropboxIndex::list with `classify`.
        List list;
        // When given, the folders to list are its folders of the confirmed owner.
        std::shared_ptr<DropboxFolderSelection> selection;
        std::function<void(const Outcome&)> done;
    };

    // Starts the pass and returns at once. Throws std::invalid_argument when
    // a member other than `makeAPI`, `list` and `selection` is missing (`classify`
    // may be missing when `list` is given).
    static void run(Pass pass);
};

}  // namespace orlen
