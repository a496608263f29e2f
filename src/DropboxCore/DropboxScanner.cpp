#include "DropboxCore/DropboxScanner.hpp"

#include <exception>
#include <map>
#include <stdexcept>
#include <utility>

#include "Platform/SerialQueue.hpp"

namespace orlen {

namespace {

// One pass. Its callbacks, the index and the outcome are touched on the main
// loop only; the client, the list function and the generation are fixed at the
// start and read on the pass's queue.
struct ScanPass {
    DropboxScanner::Pass pass;
    DropboxScanner::Outcome outcome;
    std::int64_t generation = 0;
    std::optional<DropboxAPI> api;
    std::optional<DropboxTicket> ticket;
    std::unique_ptr<SerialQueue> queue;
};
using PassRef = std::shared_ptr<ScanPass>;

std::string failureText(const std::string& folder, const std::string& reason) { return folder + " (" + reason + ")"; }

// The description of whatever a listing or the account read threw.
std::string reasonOf(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(std::move(thrown));
    } catch (const DropboxAPI::Err& failure) {
        return failure.description();
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "an unknown failure";
    }
}

// On main: hands the outcome over and ends the pass's queue. The queue's last
// job has posted this and holds nothing of the pass any more; it only returns.
void finishPass(ScanPass& scan) {
    auto queue = std::move(scan.queue);
    scan.pass.done(scan.outcome);
    queue.reset();
}

void endStale(ScanPass& scan) {
    scan.outcome.stale = true;
    finishPass(scan);
}

// On main: the account could not be read while the sign-in stayed the same.
void accountFailed(ScanPass& scan, const std::string& reason) {
    for (const auto& folder : scan.pass.folders) scan.outcome.failed.push_back(failureText(folder, reason));
    if (auto current = scan.pass.current())
        for (const auto& folder : scan.pass.folders) scan.pass.index->markPrevious(folder, reason, *current, current);
    scan.pass.changed();
    finishPass(scan);
}

// On the pass's queue: one folder after another, every result posted to main
// in order.
void folderStage(PassRef pass, std::vector<std::string> folders,
                 std::map<std::string, DropboxIndex::Resume> resumes) {
    ScanPass& scan = *pass;
    for (const auto& folder : folders) {
        scan.pass.main([pass, folder] { pass->pass.progress(folder); });
        std::optional<DropboxIndex::Resume> resume;
        if (auto it = resumes.find(folder); it != resumes.end()) resume = std::move(it->second);
        std::optional<DropboxIndex::Listing> listing;
        std::string reason;
        try {
            listing = scan.pass.list(*scan.api, folder, resume);
        } catch (...) {
            reason = reasonOf(std::current_exception());
        }
        if (listing) {
            scan.pass.main([pass, folder, listing = std::move(*listing)]() mutable {
                ScanPass& s = *pass;
                auto current = s.pass.current();
                double now = s.pass.now();
                if (s.pass.index->apply(folder, std::move(listing), *s.ticket, current, now))
                    s.outcome.landed.push_back(folder);
                else
                    s.outcome.dropped.push_back(folder);
                s.pass.changed();
            });
        } else {
            scan.pass.main([pass, folder, reason] {
                ScanPass& s = *pass;
                if (s.pass.index->markPrevious(folder, reason, *s.ticket, s.pass.current()))
                    s.outcome.failed.push_back(failureText(folder, reason));
                else
                    s.outcome.dropped.push_back(folder);
                s.pass.changed();
            });
        }
    }
    // A copy: the pass may end on main before this call returns.
    auto post = scan.pass.main;
    post([pass = std::move(pass)] {
        ScanPass& s = *pass;
        auto current = s.pass.current();
        if (!current || *current != *s.ticket) s.outcome.stale = true;
        s.pass.progress(std::nullopt);
        finishPass(s);
    });
}

// On main: the owner is confirmed; the index moves to it and the folder
// stage starts.
void prepareFolders(PassRef pass) {
    ScanPass& scan = *pass;
    auto current = scan.pass.current();
    if (!current || *current != *scan.ticket) return endStale(scan);
    const std::string& owner = scan.ticket->owner;
    scan.pass.index->adopt(owner);
    std::vector<std::string> folders = scan.pass.selection ? scan.pass.selection->confirmed(owner) : scan.pass.folders;
    scan.pass.changed();
    const double now = scan.pass.now();
    std::map<std::string, DropboxIndex::Resume> resumes;
    for (const auto& folder : folders)
        if (auto resume = scan.pass.index->resume(folder, *scan.ticket, now)) resumes.insert_or_assign(folder, *resume);
    scan.outcome.fromCursors = static_cast<int>(resumes.size());
    scan.queue->post([pass = std::move(pass), folders = std::move(folders), resumes = std::move(resumes)]() mutable {
        folderStage(std::move(pass), std::move(folders), std::move(resumes));
    });
}

// On the pass's queue: whose account the sign-in is.
void accountStage(PassRef pass) {
    ScanPass& scan = *pass;
    std::optional<std::string> owner;
    std::optional<std::string> reason;
    try {
        owner = DropboxCredentials::owner(scan.api->currentAccount().accountID);
        if (!owner) reason = DropboxAPI::Err::badPayload().description();
    } catch (...) {
        reason = reasonOf(std::current_exception());
    }
    // A copy: the pass may end on main before a call of it returns.
    auto post = scan.pass.main;
    if (reason) {
        const bool sameSignIn = scan.pass.credentials->generation() == scan.generation;
        post([pass = std::move(pass), reason = *reason, sameSignIn] {
            if (sameSignIn) accountFailed(*pass, reason);
            else endStale(*pass);
        });
        return;
    }
    scan.ticket = scan.pass.credentials->confirm(*owner, scan.generation);
    if (!scan.ticket) {
        post([pass = std::move(pass)] { endStale(*pass); });
        return;
    }
    post([pass = std::move(pass)]() mutable { prepareFolders(std::move(pass)); });
}

}  // namespace

void DropboxScanner::run(Pass pass) {
    if (!pass.credentials || !pass.index || !pass.main || !pass.current || !pass.now || !pass.progress ||
        !pass.changed || !pass.done || (!pass.list && !pass.classify))
        throw std::invalid_argument("a Dropbox listing pass needs its credentials, index, queue and every callback");
    auto scan = std::make_shared<ScanPass>();
    scan->generation = pass.credentials->generation();
    if (!pass.list) {
        pass.list = [classify = pass.classify](const DropboxAPI& api, const std::string& folder,
                                               const std::optional<DropboxIndex::Resume>& resume) {
            return DropboxIndex::list(api, folder, resume, classify);
        };
    }
    scan->api = pass.makeAPI ? pass.makeAPI(scan->generation) : pass.credentials->api(scan->generation, pass.session);
    scan->pass = std::move(pass);
    scan->queue = std::make_unique<SerialQueue>("orlen.dropbox.scan");
    SerialQueue& queue = *scan->queue;
    queue.post([scan = std::move(scan)]() mutable { accountStage(std::move(scan)); });
}

}  // namespace orlen
