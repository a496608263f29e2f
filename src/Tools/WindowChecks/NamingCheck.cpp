/*
 * Renames one library video through the mesh's candidate search and reports what the library holds
 * afterwards. run() picks the target at once, and the rest happens in two callbacks, one for the
 * search result and one after the candidate is applied. Each outcome writes a single report,
 * except that a callback arriving after this object has gone writes nothing.
 */
#include "WindowChecks/NamingCheck.hpp"

#include <optional>

#include "MediaLibrary/LibraryStore.hpp"
#include "Mesh/MeshCoordinator.hpp"
#include "Shell/VerificationHooks.hpp"

namespace orlen {

NamingCheck::NamingCheck(MeshCoordinator& mesh, VerificationHooks& frame, bool testSupport)
    : mesh_(mesh), frame_(frame), testSupport_(testSupport) {}

// The callbacks hold weak pointers to this flag; it expires with the object, and they return
// before touching a member.
NamingCheck::~NamingCheck() { *alive_ = false; }

// The result points into `candidates`, so it must not outlive that vector.
const Enricher::Candidate* NamingCheck::choose(const std::vector<Enricher::Candidate>& candidates) {
    for (const auto& c : candidates)
        if (c.year == preferredYear) return &c;
    return candidates.empty() ? nullptr : &candidates.front();
}

void NamingCheck::run() {
    if (!testSupport_) {
        frame_.writeReport(topic, notMeasured);
        return;
    }
    const auto store = mesh_.store();
    std::optional<LibraryStore::Attention> target;
    if (store) {
        // No store, a failed listing and a list without an unnamed video all end in the same NO
        // TARGET report.
        if (auto list = store->needingAttention(attentionLimit)) {
            for (const auto& a : *list)
                if (!a.isNamed && a.kind == MediaKind::video) {
                    target = a;
                    break;
                }
        }
    }
    if (!target) {
        frame_.writeReport(topic, "NO TARGET: nothing unnamed to repoint");
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    mesh_.findCandidates(query, MediaKind::video, [this, alive, store, target = *target](MeshCoordinator::Candidates found) {
        if (alive.expired()) return;
        if (!found) {
            frame_.writeReport(topic, "SEARCH FAILED: " + found.error().text());
            return;
        }
        const auto& list = *found;
        std::string text = "target=" + target.filename + "\nwas=" + target.displayTitle +
                           "\ncandidates=" + std::to_string(list.size()) + "\n";
        for (std::size_t i = 0; i < list.size(); ++i)
            text += (i ? "\n" : "") + std::string("  ") + list[i].title + " | " + list[i].detail;
        text += "\n";
        const Enricher::Candidate* chosen = choose(list);
        if (!chosen) {
            frame_.writeReport(topic, text + "NO CANDIDATE TO APPLY\n");
            return;
        }
        // The title and text are copied because this can run after the found list is gone. The
        // flag passed in is ignored: the row read back shows whether the name was taken.
        auto readBack = [this, alive, store, target, title = chosen->title, text](bool) {
            if (alive.expired()) return;
            std::optional<LibraryStore::EnrichedItem> item;
            if (auto rows = store->listEnriched(readBackLimit))
                for (const auto& row : *rows)
                    if (row.path == target.path) {
                        item = row;
                        break;
                    }
            std::string report = text + "applied=" + title + "\n";
            report += "now=" + (item ? item->displayTitle : std::string("nil")) + "\n";
            report += "artwork=" + (item && item->artworkPath ? *item->artworkPath : std::string("none")) + "\n";
            report += "source=" + (item && item->matchSource ? *item->matchSource : std::string("nil")) + "\n";
            frame_.writeReport(topic, report);
        };
        // The store may have gone since the search began; the read back then still writes the
        // report, using the one captured at the start.
        if (mesh_.store()) mesh_.applyCandidate(*chosen, target.path, target.kind, readBack);
        else readBack(false);
    });
}

}  // namespace orlen
