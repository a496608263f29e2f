#include "PermissionKit/QXLossNotice.hpp"

#include <algorithm>
#include <iterator>

#include "PermissionKit/PermissionKitSettings.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"
#include "PermissionKit/RestartSurvival.hpp"
#include "Platform/Defaults.hpp"

namespace qx {

namespace {

std::vector<std::string> sorted(const std::set<std::string>& ids) { return {ids.begin(), ids.end()}; }

std::string joined(const std::vector<std::string>& parts, const std::string& by) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : by) + p;
    return out;
}

}  // namespace

QXLossNotice::QXLossNotice(QXPermissionWizard& wizard, orlen::Defaults& store, QXLossNoticeDelivery& delivery)
    : wizard_(wizard), store_(store), delivery_(delivery) {}

orlen::KeyedSetting<orlen::SettingList> QXLossNotice::surfacedSetting() const {
    return PermissionKitSettings::lossSurfaced.at(wizard_.product().slug);
}

std::set<std::string> QXLossNotice::surfaced() const {
    std::set<std::string> out;
    if (auto list = surfacedSetting().stored(store_))
        for (const auto& id : *list)
            if (id.is_string()) out.insert(id.get<std::string>());
    return out;
}

void QXLossNotice::setSurfaced(const std::set<std::string>& ids) { surfacedSetting().write(store_, sorted(ids)); }

void QXLossNotice::surface(const std::vector<std::string>& ids) {
    const std::set<std::string> lost(ids.begin(), ids.end());
    if (lost.empty()) return;
    lost_.insert(lost.begin(), lost.end());
    if (onLossMarkChanged) onLossMarkChanged(lost_);
    const auto fresh = newlyLost(lost, surfaced());
    if (fresh.empty()) {
        wizard_.emitDecision("wizard: loss of " + joinedIDs(sorted(lost_)) + " already surfaced this episode; mark only");
        return;
    }
    auto record = surfaced();
    record.insert(fresh.begin(), fresh.end());
    setSurfaced(record);
    wizard_.emitDecision("wizard: surfacing loss of " + joinedIDs(sorted(fresh)) + " (mark and notice)");
    post(wizard_.product().name + " lost " + joined(wizard_.permissionTitles(fresh), " and "), body, fresh);
}

void QXLossNotice::clear(const std::vector<std::string>& heldIDs) {
    const std::set<std::string> held(heldIDs.begin(), heldIDs.end());
    const auto stored = surfaced();
    if (auto left = afterHeld(stored, held); left != stored) setSurfaced(left);
    const bool marked = std::any_of(held.begin(), held.end(), [&](const auto& id) { return lost_.count(id) > 0; });
    if (!marked) return;
    for (const auto& id : held) lost_.erase(id);
    if (onLossMarkChanged) onLossMarkChanged(lost_);
    if (lost_.empty() && delivery_.isBundledApp()) delivery_.withdraw();
}

void QXLossNotice::post(const std::string& title, const std::string& text, const std::set<std::string>& ids) {
    // The desktop's notification service has no per-application consent to
    // ask for: a notice is allowed, and the desktop's own settings may mute it.
    if (!delivery_.isBundledApp()) return;
    delivery_.deliver(title, text, sorted(ids));
}

std::vector<std::string> QXLossNotice::quietLossIDs(const std::vector<std::string>& outstanding,
                                                    const std::set<std::string>& optional,
                                                    const std::set<std::string>& priorGranted, bool identityChanged) {
    std::vector<std::string> out;
    for (const auto& id : outstanding)
        if (priorGranted.count(id) || (identityChanged && !optional.count(id))) out.push_back(id);
    return out;
}

std::set<std::string> QXLossNotice::newlyLost(const std::set<std::string>& lost, const std::set<std::string>& surfaced) {
    std::set<std::string> out;
    std::set_difference(lost.begin(), lost.end(), surfaced.begin(), surfaced.end(), std::inserter(out, out.end()));
    return out;
}

std::set<std::string> QXLossNotice::afterHeld(const std::set<std::string>& surfaced, const std::set<std::string>& held) {
    return newlyLost(surfaced, held);
}

}  // namespace qx
