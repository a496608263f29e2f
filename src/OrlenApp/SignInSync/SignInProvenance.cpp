/*
 * Folds the stored marks onto their website data stores at each read, so the other methods see one
 * mark per store even where the record holds entries for both a hub and its parent. The methods
 * that change the record take the lock, read, edit the copies and write them back, so the folded
 * form replaces the older entries at the next write of the marks. The stored times serve only to
 * shield a fresh mark from a signed-out reading.
 */
#include "SignInSync/SignInProvenance.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

#include "Platform/Defaults.hpp"
#include "SignInSync/SignInSyncSettings.hpp"

namespace orlen {
using nlohmann::json;

SignInProvenance::SignInProvenance(Defaults& defaults, StoreOf storeOf, std::shared_ptr<Clock> clock)
    : defaults_(defaults), storeOf_(std::move(storeOf)), clock_(std::move(clock)) {}

std::map<std::string, std::string> SignInProvenance::marks() const {
    std::map<std::string, std::string> folded;
    auto v = SignInSyncSettings::provenance.value(defaults_);
    if (!v || !v->is_object()) return folded;
    for (auto& [k, e] : v->items())
        if (!e.is_string()) return {};  // a value of another type: the whole record reads empty
    // json objects iterate in ascending key order.
    for (auto& [k, e] : v->items()) {
        // With a hub h mapped to its parent p, stored h=file and p=file fold to p=file, while
        // h=file and p=A fold to p=conflicting. A further entry for p cannot undo that.
        std::string store = storeOf_(k), value = e.get<std::string>();
        auto it = folded.find(store);
        if (it == folded.end())
            folded.emplace(store, value);
        else if (it->second != value)
            it->second = conflicting;
    }
    return folded;
}

std::map<std::string, double> SignInProvenance::dates() const {
    std::map<std::string, double> out;
    auto v = SignInSyncSettings::provenanceAt.value(defaults_);
    if (!v || !v->is_object()) return out;
    for (auto& [k, e] : v->items()) {
        if (!e.is_number()) return {};
        out[k] = e.get<double>();
    }
    return out;
}

void SignInProvenance::write(const std::map<std::string, std::string>& m, const std::map<std::string, double>& d) {
    SignInSyncSettings::provenance.write(defaults_, json(m));
    SignInSyncSettings::provenanceAt.write(defaults_, json(d));
}

void SignInProvenance::recordApplied(const std::vector<std::string>& ids, const std::string& source) {
    if (ids.empty()) return;
    std::lock_guard hold(lock_);
    auto m = marks();
    auto d = dates();
    double t = clock_->wall();
    for (auto& id : ids) {
        std::string store = storeOf_(id);
        m[store] = source;
        d[store] = t;
    }
    write(m, d);
}

void SignInProvenance::noteSignedOut(const std::vector<std::string>& ids) {
    std::lock_guard hold(lock_);
    auto m = marks();
    auto d = dates();
    double t = clock_->wall();
    bool removed = false;
    for (auto& id : ids) {
        if (storeOf_(id) != id) continue;
        // A mark applied 60 s ago stays (60 < 120), one applied 120 s ago may go. A mark without a
        // stored time counts as settled.
        if (auto at = d.find(id); at != d.end() && t - at->second < settle) continue;
        if (!m.count(id)) continue;
        m.erase(id);
        d.erase(id);
        removed = true;
    }
    if (removed) write(m, d);
}

std::optional<std::string> SignInProvenance::source(const std::string& id) const {
    auto m = marks();
    auto it = m.find(storeOf_(id));
    if (it == m.end()) return std::nullopt;
    return it->second;
}

bool SignInProvenance::travels(const std::string& id, const std::string& account) const {
    auto mark = source(id);
    return !mark || *mark == account;
}

int SignInProvenance::adoptFileMarks(const std::string& account) {
    std::lock_guard hold(lock_);
    // The stored account is the guard, not the count: it is written below even when no file mark
    // was found, so file marks recorded later are not handed to a second account.
    if (SignInSyncSettings::firstAccount.stored(defaults_)) return 0;
    auto m = marks();
    int count = 0;
    for (auto& [store, value] : m)
        if (value == fromFile) {
            value = account;
            ++count;
        }
    if (count > 0) SignInSyncSettings::provenance.write(defaults_, json(m));
    SignInSyncSettings::firstAccount.write(defaults_, account);
    return count;
}

}  // namespace orlen
