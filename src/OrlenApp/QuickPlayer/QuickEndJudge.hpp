#pragma once
// What an error end of a playlist entry means to the user. libmpv takes a
// "loadfile" for a file it cannot read and only later ends that entry with an
// error, so an error end of an entry that never reached file-loaded is that
// entry's refusal to open, not a failure while playing: no card while a later
// entry remains to play, and "Orlen couldn't open “<first name>”." when no
// entry of the playlist loaded at all, followed by why: the file is not there,
// cannot be read, or is no video or audio this player reads. An error end of an entry that did load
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

    // Why a file did not open, as the file's state tells it.
    enum class OpenCause { unknown, missing, unreadable, notMedia };
    static std::string openFailure(const std::string& firstName);
    // The same with the sentence of its cause (none for unknown).
    static std::string openFailure(const std::string& firstName, OpenCause cause);
    static std::string playFailure(const std::string& name);

    // Entry `index` (from 0) reached file-loaded.
    void loaded(std::size_t index);
    // Entry `index` of `names` ended with an error: the card to show, or none.
    // `firstCause` is why the first entry would not open.
    std::optional<Verdict> errorEnd(std::size_t index, const std::vector<std::string>& names,
                                    OpenCause firstCause = OpenCause::unknown) const;

private:
    std::set<std::size_t> loaded_;
};

}  // namespace orlen
