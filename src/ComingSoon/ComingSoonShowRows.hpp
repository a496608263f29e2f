#pragma once
// The feed builder's show-row step: one followed show's row from its listed
// airings, its episode items in the window and its progress, and the order
// the rows are listed in.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "I18n/Collator.hpp"

namespace orlen {

struct ComingSoonShowRows {
    // One airing of a show after repeated episode ids were dropped, placed
    // once in the screen calendar.
    struct Listed {
        const TVmazeAiring* airing = nullptr;
        std::string id;  // a special's; a numbered airing's is made with its item
        std::optional<double> instant;
        // The air date's day as its number (DayKey::number), for an airing
        // without an exact moment; 0 for none.
        std::int64_t date = 0;

        // The day of the exact moment in `calendar`, else the air date's.
        std::optional<DayKey> day(const unicode::ZoneCalendar& calendar) const;
        // Out by `now`: the exact moment has come, or without one the day is
        // `today` or earlier; never without either.
        bool isOut(double now, const DayKey& today) const;
    };

    // The show's numbered episodes, ascending and each once, with the first
    // listed airing of each: the key list and the airing index in one.
    using KeyIndex = std::vector<std::pair<EpisodeKey, const Listed*>>;

    // What one row is built from besides the show.
    struct Context {
        double now = 0;
        const DayKey* today = nullptr;
        const unicode::ZoneCalendar* calendar = nullptr;
        const TitleLinks::Hosts* linkHosts = nullptr;
        const TitleLinks::UsableHosts* usableHosts = nullptr;  // checked from `linkHosts`
    };

    // The show's channel, poster, anime flag and IMDb id into an episode
    // item or a row.
    template <class Value>
    static void copyShow(const ComingSoonSnapshot::Show& show, Value& into) {
        into.channelID = show.channelID;
        into.channelName = show.channelName;
        into.posterPath = show.posterPath;
        into.isAnime = show.isAnime;
        into.imdbID = show.imdbID;
    }

    static ComingSoonFeed::ShowRow row(const ComingSoonSnapshot::Show& show, const std::vector<Listed>& airings,
                                       const KeyIndex& index, std::vector<ComingSoonFeed::EpisodeItem> upcoming,
                                       const EpisodeProgress& progress, const Context& context);

    // Stably: rows whose next episode is out first, then by the day of the
    // first upcoming item ("9999" without one), then by name under
    // `collator`.
    static void sort(std::vector<ComingSoonFeed::ShowRow>& rows, const unicode::Collator& collator);
};

}  // namespace orlen
