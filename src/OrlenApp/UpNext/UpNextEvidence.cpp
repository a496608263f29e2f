// The Up Next store's watch evidence: "watching" messages and watch-poll
// ticks into the evidence record, the followed shows' marks and the pending
// ticks, and the pending ticks into the watch ledger.
#include <algorithm>

#include "I18n/Utf8.hpp"
#include "Platform/AtomicFile.hpp"
#include "UpNext/LocalDays.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "UpNext/EvidenceRules.hpp"

namespace orlen {

namespace {

// The normalised show name of a page title, or none when the title gives no
// evidence: too long, not UTF-8, or a pattern ran out of time.
std::optional<std::string> evidenceName(const std::string& tidied, const std::string& raw) {
    if (!unicode::isValidUTF8(raw) || unicode::codePointCount(raw) > UpNextStore::titleLimit) return std::nullopt;
    if (!unicode::isValidUTF8(tidied) || unicode::codePointCount(tidied) > UpNextStore::titleLimit) return std::nullopt;
    auto name = UpNextStore::showName(tidied);
    if (!name) return std::nullopt;
    return UpNextStore::normalize(*name);
}

// A name that stands for the channel or its pages rather than a show.
bool namesNoShow(const std::string& name, const Channel& channel) {
    return UpNextStore::isGeneric(name) || name == UpNextStore::normalize(channel.name);
}

}  // namespace

const std::string& UpNextLedgerStore::today() {
    const double now = services_.time->wall();
    if (now >= today_.start && now < today_.end) return today_.key;
    LocalDays days;
    auto start = days.startOf(now);
    auto end = start ? days.addDays(*start, 1) : std::nullopt;
    today_ = {start.value_or(now), end.value_or(now), days.isoDate(now)};
    return today_.key;
}

bool UpNextLedgerStore::writeOwnFile(const char* name, const std::string& bytes) {
    if (fixtures()) return false;
    setAsideRefused();
    const std::filesystem::path path = fileOf(name);
    // A file that did not read and could not be set aside is never written over.
    if (std::find(refused_.begin(), refused_.end(), path) != refused_.end()) return false;
    return !AtomicFile::write(path, bytes);
}

void UpNextLedgerStore::noteWatch(const Channel& channel, const std::string& cleanTitle, const std::string& rawTitle,
                                  const std::string& url) {
    if (fixtures()) return;
    auto name = evidenceName(cleanTitle, rawTitle);
    if (!name || namesNoShow(*name, channel) || name->starts_with("prime video watch") || name->starts_with("watch "))
        return;
    const std::string key = EvidenceRules::key(channel, *name);
    const std::string day = today();
    auto& days = evidence_.days[key];
    if (std::find(days.begin(), days.end(), day) == days.end()) days.push_back(day);
    evidence_.urls[key] = url;
    saveLedger();

    auto list = shows.get();
    if (auto at = EvidenceRules::matchingShow(list, *name)) {
        FollowedShow& show = list[*at];
        show.lastWatchedAt = services_.time->wall();
        show.lastURL = url;
        auto episode = UpNextStore::episode(rawTitle);
        if (!episode) episode = UpNextStore::episode(cleanTitle);
        const bool advanced = episode && EvidenceRules::advances(*episode, show);
        if (advanced) {
            show.lastSeenSeason = episode->season;
            show.lastSeenEpisode = episode->number;
        }
        if (advanced || show.ledgerURL != url) {
            const auto season = advanced ? std::optional(episode->season) : std::nullopt;
            const auto number = advanced ? std::optional(episode->number) : std::nullopt;
            // Only an address the ledger holds is not sent again: a refused
            // one is tried on the next watch.
            if (services_.ledger.seen(show.tmdbID, season, number, url)) show.ledgerURL = url;
        }
        shows = std::move(list);
        save();
    }
    rebuildOffers();
}

void UpNextLedgerStore::noteTick(const Channel& channel, const std::string& rawTitle, const std::string& url,
                                 double seconds) {
    if (fixtures() || !(seconds > 0 && seconds < 60)) return;
    if (!unicode::isValidUTF8(rawTitle) || unicode::codePointCount(rawTitle) > UpNextStore::titleLimit) return;
    const std::string tidied = services_.history.cleanTitle(rawTitle, channel);
    auto name = evidenceName(tidied, rawTitle);
    // Under two characters is no show, as for a "watching" message.
    if (!name || unicode::codePointCount(*name) < 2 || namesNoShow(*name, channel)) return;
    const std::string key = EvidenceRules::key(channel, *name);
    const std::string day = today();
    const double total = evidence_.seconds[key][day] += seconds;
    evidence_.urls[key] = url;
    const bool minute = EvidenceRules::passedMinute(total, seconds);
    if (minute) {
        saveLedger();
        rebuildOffers();
    }
    const std::string& channelKey = channel.storeChannelID();
    auto pending = std::find_if(pendingTicks_.begin(), pendingTicks_.end(), [&](const PendingTick& t) {
        return t.channel == channelKey && t.title == *name && t.day == day;
    });
    if (pending == pendingTicks_.end()) {
        pendingTicks_.push_back({channelKey, *name, day, seconds});
        pending = pendingTicks_.end() - 1;
    } else {
        pending->seconds += seconds;
    }
    if (pending->seconds >= flushAt) {
        flushTicks();
        return;
    }
    if (minute) savePendingTicks();
}

void UpNextLedgerStore::flushTicks() {
    if (fixtures() || pendingTicks_.empty()) return;
    const std::vector<PendingTick> before = pendingTicks_;
    auto [ready, remainders] = EvidenceRules::split(before);
    pendingTicks_ = remainders;
    // The file says what stays pending before anything goes to the ledger;
    // when it cannot, nothing goes and the whole list waits.
    if (!savePendingTicks()) {
        pendingTicks_ = before;
        return;
    }
    // A tick the ledger refuses for now (sync blocked, a failed save) stays
    // pending: it is recorded as this computer's running total for its key
    // and day, so trying again later adds nothing twice. One that can never
    // be recorded is dropped.
    std::vector<PendingTick> refused;
    for (const PendingTick& tick : ready) {
        auto whole = EvidenceRules::wholeSeconds(tick.seconds);
        if (!whole) continue;
        if (services_.ledger.noteWatch(tick.channel, tick.title, tick.day, *whole)) continue;
        if (!services_.ledger.lastLine().starts_with(MacLedger::couldNotRecord)) refused.push_back(tick);
    }
    if (refused.empty()) return;
    std::vector<PendingTick> kept;
    for (const PendingTick& tick : before) {
        const bool waits = std::find(refused.begin(), refused.end(), tick) != refused.end() ||
                           std::find(remainders.begin(), remainders.end(), tick) != remainders.end();
        if (waits) kept.push_back(tick);
    }
    pendingTicks_ = std::move(kept);
    savePendingTicks();
}

bool UpNextLedgerStore::savePendingTicks() {
    if (fixtures()) return false;
    std::string bytes;
    try {
        bytes = PendingTick::encode(pendingTicks_);
    } catch (const std::exception&) {
        return false;
    }
    return writeOwnFile(PendingTick::fileName, bytes);
}

void UpNextLedgerStore::saveLedger() {
    if (fixtures()) return;
    std::string bytes;
    try {
        bytes = evidence_.encode();
    } catch (const std::exception&) {
        return;
    }
    writeOwnFile(EvidenceRecord::fileName, bytes);
}

std::map<std::string, std::map<std::string, double>> UpNextLedgerStore::watchSeconds() const {
    auto merged = evidence_.seconds;
    if (!services_.ledger.meta().migrated) return merged;
    const LedgerState state = services_.ledger.ledger().materialize();
    for (const auto& [key, days] : state.watchSeconds) {
        auto& local = merged[key];
        for (const auto& [day, seconds] : days) {
            double& value = local[day];
            value = std::max(value, static_cast<double>(seconds));
        }
    }
    return merged;
}

}  // namespace orlen
