// The film queue and episode progress read from the queue preferences'
// register winners, and the questions the viewing screens ask of a show.
#include "MediaLedger/QueueState.hpp"

#include <algorithm>

#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/QueueKey.hpp"
#include "MediaLedger/WinnerSlots.hpp"

namespace orlen {
namespace {

std::vector<EpisodeKey> regularSorted(const std::vector<EpisodeKey>& episodes) {
    std::vector<EpisodeKey> out;
    out.reserve(episodes.size());
    for (const auto& e : episodes)
        if (e.season >= 1) out.push_back(e);
    // Episode lists mostly come in order already.
    if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

QueueState Ledger::queue(LedgerRules rules) const {
    WinnerSlots slots(*this, rules, WinnerSlots::watermarks | WinnerSlots::preferences);
    QueueState state;
    state.rule = rules.episodeTicks;

    // The pieces of each film and the readable ticks are gathered flat and
    // sorted once; the maps are then filled in key order, each insertion at
    // the end.
    // What the walk reads of a film's op, so that joining a film's pieces
    // does not reach back into the ledger: a flag with its `at`, or the
    // index of a readable seed in `seeds` (kNone when it did not read).
    struct FilmPiece {
        std::int64_t id;
        QueueKey::Parsed::Kind kind;
        bool flag;
        std::uint32_t seed;
        std::int64_t at;
        bool operator<(const FilmPiece& o) const { return id < o.id; }
    };
    std::vector<FilmSeed> seeds;
    struct TickPiece {
        std::int64_t show;
        EpisodeKey episode;
        std::uint32_t tick;  // index in `tickNodes`
        bool operator<(const TickPiece& o) const {
            if (show != o.show) return show < o.show;
            if (episode.season != o.episode.season) return episode.season < o.episode.season;
            return episode.number < o.episode.number;
        }
    };
    std::vector<FilmPiece> filmPieces;
    std::vector<TickPiece> tickPieces;
    // Each tick's map node is made while the walk goes through the ops in
    // memory order (a walk in episode order would reach them all over the
    // ledger) and linked into its show's map afterwards, without a copy.
    using TickMap = std::map<EpisodeKey, EpisodeProgress::Tick>;
    TickMap maker;
    std::vector<TickMap::node_type> tickNodes;
    filmPieces.reserve(slots.prefs.size());
    tickPieces.reserve(slots.prefs.size());
    tickNodes.reserve(slots.prefs.size());
    auto wrongType = [&](const std::string& key) { state.diagnostics.push_back("wrong value type for " + key); };

    // Visited in the order the ops are held, which walks memory forwards: the
    // winners are marked by slot and the marks read in order.
    std::vector<char> winning(held_.size(), 0);
    for (std::uint32_t slot : slots.prefs) winning[slot] = 1;
    for (std::uint32_t slot = 0; slot < winning.size(); ++slot) {
        if (!winning[slot]) continue;
        const LedgerOp& op = held_[slot].op;
        const auto& key = *op.key;
        if (!key.starts_with(QueueKey::kPrefix)) continue;
        auto parsed = QueueKey::parse(key);
        if (!parsed) {
            state.diagnostics.push_back("unreadable queue key " + key);
            continue;
        }
        const bool isFlag = op.value && op.value->asBool();
        switch (parsed->kind) {
        case QueueKey::Parsed::Kind::filmSeed: {
            if (!op.value || !op.value->asString()) {
                wrongType(key);
                break;
            }
            std::uint32_t index = SlotTable::kNone;
            if (auto seed = FilmSeed::readable(op.value.get())) {
                index = static_cast<std::uint32_t>(seeds.size());
                seeds.push_back(std::move(*seed));
            } else {
                state.diagnostics.push_back("unreadable film seed for " + key);
            }
            filmPieces.push_back({parsed->id, parsed->kind, false, index, op.at});
            break;
        }
        case QueueKey::Parsed::Kind::filmIn:
        case QueueKey::Parsed::Kind::filmWatched:
            if (!isFlag) wrongType(key);
            else filmPieces.push_back({parsed->id, parsed->kind, *op.value->asBool(), SlotTable::kNone, op.at});
            break;
        case QueueKey::Parsed::Kind::episode:
            if (!isFlag) {
                wrongType(key);
                break;
            }
            tickPieces.push_back({parsed->id, parsed->episode, static_cast<std::uint32_t>(tickNodes.size())});
            tickNodes.push_back(
                maker.extract(maker.emplace(std::piecewise_construct, std::forward_as_tuple(parsed->episode),
                                            std::forward_as_tuple(EpisodeProgress::Tick{*op.value->asBool(), LedgerStamp(op, held_[slot].counter)}))
                                  .first));
            break;
        }
    }

    // One winner per key, so a film has at most one piece of each kind.
    std::sort(filmPieces.begin(), filmPieces.end());
    for (std::size_t i = 0; i < filmPieces.size();) {
        const std::int64_t id = filmPieces[i].id;
        std::uint32_t seed = SlotTable::kNone;
        const FilmPiece* in = nullptr;
        bool watched = false;
        for (; i < filmPieces.size() && filmPieces[i].id == id; ++i) {
            const FilmPiece& piece = filmPieces[i];
            switch (piece.kind) {
            case QueueKey::Parsed::Kind::filmSeed: seed = piece.seed; break;
            case QueueKey::Parsed::Kind::filmIn: in = &piece; break;
            case QueueKey::Parsed::Kind::filmWatched: watched = piece.flag; break;
            case QueueKey::Parsed::Kind::episode: break;
            }
        }
        if (!in) continue;  // a seed or watched flag alone is no queue entry
        if (seed == SlotTable::kNone) {
            state.diagnostics.push_back("film " + std::to_string(id) + " is in the queue with no readable seed");
            continue;
        }
        state.films.emplace_hint(state.films.end(), id, QueueFilm{id, std::move(seeds[seed]), in->flag, watched, in->at});
    }

    std::sort(tickPieces.begin(), tickPieces.end());
    EpisodeProgress* show = nullptr;
    for (const TickPiece& piece : tickPieces) {
        if (!show || show->tmdbTVID != piece.show) {
            show = &state.progress.emplace_hint(state.progress.end(), piece.show, EpisodeProgress{})->second;
            show->tmdbTVID = piece.show;
            show->rule = rules.episodeTicks;
        }
        show->ticks.insert(show->ticks.end(), std::move(tickNodes[piece.tick]));
    }

    for (const WinnerSlots::ShowSlots& show : slots.shows) {
        const std::int64_t id = show.show;
        if (id < 1 || show.seenEpisode == WinnerSlots::none) continue;
        const LedgerOp& op = held_[show.seenEpisode].op;
        EpisodeProgress& progress = state.progress[id];
        progress.tmdbTVID = id;
        progress.rule = rules.episodeTicks;
        progress.watermark = EpisodeProgress::Watermark{EpisodeKey{op.s.value_or(0), op.e.value_or(0)}, op};
    }

    std::sort(state.diagnostics.begin(), state.diagnostics.end());
    return state;
}

EpisodeProgress Ledger::showProgress(std::int64_t tmdbTVID) const {
    EpisodeProgress progress;
    progress.tmdbTVID = tmdbTVID;
    if (tmdbTVID < 1) return progress;  // no key of such a show reads, no watermark counts
    // `order_` is ledger order, so the last op seen of a register is its winner.
    const std::string prefix = "q.ep." + std::to_string(tmdbTVID) + ".";
    std::map<EpisodeKey, const LedgerOp*> ticks;
    const LedgerOp* watermark = nullptr;
    for (std::uint32_t slot : order_) {
        const LedgerOp& op = held_[slot].op;
        if (op.op == LedgerOpKind::seen) {
            if (op.show == tmdbTVID && (op.s || op.e)) watermark = &op;
        } else if (op.op == LedgerOpKind::pref && op.key && op.key->starts_with(prefix)) {
            auto parsed = QueueKey::parse(*op.key);
            if (parsed) ticks[parsed->episode] = &op;
        }
    }
    for (const auto& [episode, op] : ticks)
        if (const bool* seen = op->value ? op->value->asBool() : nullptr)
            progress.ticks.emplace_hint(progress.ticks.end(), episode, EpisodeProgress::Tick{*seen, LedgerStamp(*op)});
    if (watermark)
        progress.watermark = EpisodeProgress::Watermark{EpisodeKey{watermark->s.value_or(0), watermark->e.value_or(0)}, *watermark};
    return progress;
}

std::vector<QueueFilm> QueueState::queuedFilms() const {
    std::vector<QueueFilm> out;
    for (const auto& [id, film] : films)
        if (film.inQueue) out.push_back(film);
    // `films` is by id, so a stable sort by time leaves equal times by id.
    std::stable_sort(out.begin(), out.end(),
                     [](const QueueFilm& a, const QueueFilm& b) { return a.changedAt < b.changedAt; });
    return out;
}

EpisodeProgress QueueState::progressFor(std::int64_t tmdbTVID) const {
    if (auto it = progress.find(tmdbTVID); it != progress.end()) return it->second;
    EpisodeProgress empty;
    empty.tmdbTVID = tmdbTVID;
    empty.rule = rule;
    return empty;
}

bool EpisodeProgress::isSeen(const EpisodeKey& k) const {
    const bool covered = watermark && k.season >= 1 && k <= watermark->through;
    if (rule == EpisodeTickRule::collapsed) {
        if (ticks.empty()) return covered;
        const Tick* latest = nullptr;
        const EpisodeKey* latestKey = nullptr;
        for (const auto& [key, tick] : ticks)
            if (!latest || LedgerStamp::before(latest->op, tick.op)) {
                latest = &tick;
                latestKey = &key;
            }
        return latest->seen ? k <= *latestKey : k < *latestKey;
    }
    auto tick = ticks.find(k);
    if (tick == ticks.end()) return covered;
    if (!covered) return tick->second.seen;
    // Both speak of k: the later op decides.
    return LedgerStamp::before(tick->second.op, watermark->op) || tick->second.seen;
}

std::optional<EpisodeKey> EpisodeProgress::furthestSeen(const std::vector<EpisodeKey>& episodes) const {
    // With nothing ticked and no watermark nothing is seen.
    if (ticks.empty() && !watermark) return std::nullopt;
    // Ticked one by one without a watermark, only a tick that says seen
    // makes its episode seen: the greatest such one of season 1 or later is
    // the furthest, whatever `episodes` holds.
    if (rule == EpisodeTickRule::perEpisode && !watermark) {
        for (auto it = ticks.rbegin(); it != ticks.rend() && it->first.season >= 1; ++it)
            if (it->second.seen) return it->first;
        return std::nullopt;
    }
    // The greatest seen one: each list is walked from its end (the lists
    // mostly come in order), and what is not above the best so far needs no
    // look.
    std::optional<EpisodeKey> best;
    auto consider = [&](const EpisodeKey& key) {
        if (key.season < 1 || (best && key <= *best)) return;
        if (isSeen(key)) best = key;
    };
    if (watermark) consider(watermark->through);
    for (auto it = ticks.rbegin(); it != ticks.rend(); ++it) consider(it->first);
    for (auto it = episodes.rbegin(); it != episodes.rend(); ++it) consider(*it);
    return best;
}

std::optional<EpisodeKey> EpisodeProgress::next(const std::vector<EpisodeKey>& episodes) const {
    return next(episodes, furthestSeen(episodes));
}

std::optional<EpisodeKey> EpisodeProgress::next(const std::vector<EpisodeKey>& episodes,
                                                const std::optional<EpisodeKey>& furthest) {
    // The least regular episode after the furthest, in one pass.
    std::optional<EpisodeKey> first;
    for (const EpisodeKey& e : episodes)
        if (e.season >= 1 && (!furthest || *furthest < e) && (!first || e < *first)) first = e;
    return first;
}

std::vector<EpisodeKey> EpisodeProgress::earlierUnseen(const std::vector<EpisodeKey>& episodes) const {
    auto furthest = furthestSeen(episodes);
    if (!furthest) return {};
    std::vector<EpisodeKey> out;
    for (const auto& e : regularSorted(episodes)) {
        if (!(e < *furthest)) break;
        if (!isSeen(e)) out.push_back(e);
    }
    return out;
}

}  // namespace orlen
