/*
 * Asks a fresh copy of the process, at most once per interval, how it reads the permissions, and
 * acts when it reads them all held. The regular tick either clears old failures and loss notices,
 * when everything reads held here, or starts one question whose answer arrives in answered. The
 * asking flag and the last ask time keep questions from overlapping or crowding.
 */
#include "PermissionKit/StaleRecheck.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXLossNotice.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"
#include "Platform/Log.hpp"

namespace qx {

StaleRecheck::StaleRecheck(QXPermissionWizard& wizard, QXForcedWindowSwitch& forced, QXLossNotice& loss)
    : wizard_(wizard), forced_(forced), loss_(loss) {}

// An answer may arrive after this object is gone; the callback tests this flag before it touches
// any member.
StaleRecheck::~StaleRecheck() { *alive_ = false; }

bool StaleRecheck::due(bool capable, std::optional<double> lastAsk, double now) {
    if (capable) return false;
    return !lastAsk || now - *lastAsk >= interval;
}

std::string StaleRecheck::answerLine(const std::vector<std::string>& ids,
                                     const std::optional<QXFreshCopy::Readings>& answer) {
    if (!answer) return std::string(linePrefix) + "nothing (no answer)";
    // An id the answer leaves out counts as off, so a partial answer never reads as held.
    const bool held = std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
        auto it = answer->find(id);
        return it != answer->end() && it->second;
    });
    return std::string(linePrefix) + (held ? "it held" : "it off too");
}

void StaleRecheck::tick(bool capable, double now, std::function<void(const std::string&)> log) {
    std::vector<std::string> ids;
    for (const auto& p : wizard_.permissions()) ids.push_back(p.id());
    bool allHeld = false;
    if (capable) {
        // Only a forced reading on a test machine can say otherwise here.
        allHeld = std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return forced_.reading(true, id); });
        if (allHeld) {
            wizard_.forgiveRestarts(std::set<std::string>(ids.begin(), ids.end()));
            loss_.clear(ids);
        }
    }
    if (asking_ || allHeld) return;
    // The interval runs from the start of the last question, not from its answer.
    if (lastAsk_ && now - *lastAsk_ < interval) return;
    if (!wizard_.freshCheckInstalled() || ids.empty()) return;
    // Set before the call, so that an answer delivered during it would still leave the flag
    // cleared.
    asking_ = true;
    lastAsk_ = now;
    wizard_.freshProcessGrants([this, alive = alive_, log = std::move(log)](std::optional<QXFreshCopy::Readings> answer) {
        if (*alive) answered(answer, log);
    });
}

void StaleRecheck::answered(const std::optional<QXFreshCopy::Readings>& answer,
                            const std::function<void(const std::string&)>& log) {
    asking_ = false;
    // The ids are read anew, so the answer is judged against the permissions as they stand now.
    std::vector<std::string> ids;
    for (const auto& p : wizard_.permissions()) ids.push_back(p.id());
    const auto line = answerLine(ids, answer);
    orlen::Log::line("QXPermissionWizard: " + line);
    if (log) log(line);
    // The restart hangs on the wording of answerLine: changing "it held" there without changing it
    // here would stop it.
    if (answer && line.ends_with("it held")) wizard_.restartOrPresent(ids, answer, false);
}

}  // namespace qx
