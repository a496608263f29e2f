#pragma once
// What an error end of a playlist entry means to the user. libmpv takes a
// "loadfile" for a file it cannot read and only later ends that entry with an
// error, so an error end of an entry that never reached file-loaded is that
// entry's refusal to open, not a failure while playing: no card while a later
// entry remains to play, and "Orlen couldn't open “<first name>”." when no
// entry of the playlist loaded at all. An error end of an entry that did load
// is a real play failure: its text, and one "playback-error" counted.
//
// The judge keeps which entries loaded; the controller tells it (main thread).
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orlen {

class QuickEndJudge {
public:
    struct Verdict {
        std::string text;
        bool countsFailure = false;  // a "playback-error" for the diagnostics
        bool operator==(const Verdict&) const = default;
    };

    static std::string openFailure(const std::string& firstName);
    static std::string playFailure(const std::string& name);

    // Entry `index` (from 0) reached file-loaded.
    void loaded(std::size_t index);
    // Entry `index` of `names` ended with an error: the card to show, or none.
    std::optional<Verdict> errorEnd(std::size_t index, const std::vector<std::string>& names) const;

private:
    std::set<std::size_t> loaded_;
};

}  // namespace orlen
