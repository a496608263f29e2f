#pragma once
// The plain text rules film matching applies to a video's file name and to the
// titles a language model proposes for it: camera and screen-recording names,
// release tags, the plain words after a name's year, words and cores of
// titles, whether a proposal is really spelled in the name, the searches a
// proposal yields, and when a film found that way may be taken.
//
// Every function is pure and may be called from any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaMetadata/TitleProposer.hpp"

namespace orlen {

struct ModelTerms {
    // Words that mark a commercial release (resolution, source, service,
    // codec, audio, edition, language and container words), lower case.
    static const std::array<std::string_view, 102> releaseTagList;
    // The release tags that are also ordinary words or numbers: they never
    // make a name tagged on their own.
    static const std::array<std::string_view, 40> ordinaryTagList;

    static bool isReleaseTag(std::string_view lowerWord);
    static bool isOrdinaryTag(std::string_view lowerWord);
    // A release tag that is not an ordinary one.
    static bool isStrongTag(std::string_view lowerWord);

    // The name without its extension (the last dot and what follows it); a
    // name without one, or a hidden name such as ".mkv", is its own base.
    static std::string_view base(std::string_view fileName);
    // Pieces of `text` cut at every character (grapheme cluster) whose first
    // scalar is neither alphabetic nor of a numeric type; empty pieces dropped.
    static std::vector<std::string> wordPieces(std::string_view text);
    // The runs of characters whose first scalar is of a numeric type.
    static std::vector<std::string> digitRuns(std::string_view text);

    // A space between every lower-case ASCII letter and the upper-case ASCII
    // letter after it ("KnightRises" reads "Knight Rises").
    static std::string splitCase(std::string_view text);

    // A camera, phone or screen-recording file name.
    static bool isCameraName(std::string_view fileName);
    // The name carries a strong release tag.
    static bool hasReleaseTag(std::string_view fileName);
    // The plain words after the name's last year: neither release tags nor
    // the release group of a tagged name. Empty without a year.
    static std::vector<std::string> untaggedAfterYear(std::string_view fileName);
    // Lower-case words, diacritics folded, split between lower and upper
    // case and between letters and digits.
    static std::vector<std::string> words(std::string_view text);
    // `words` without a leading article (a lone article stays).
    static std::vector<std::string> bareWords(std::string_view text);
    // Only the letters, marks and numbers of `text`.
    static std::string letters(std::string_view text);
    // The bare words run together, folded: "The Dark Knight" is "darkknight".
    static std::string core(std::string_view title);
    // The name's last four-digit year (19xx or 20xx) that is not one of the
    // title's words; none for a camera name.
    static std::optional<std::string> year(std::string_view fileName, const std::optional<std::string>& title);
    // The candidate's title (word for word, or glued into one name word) and
    // its year are written in the name.
    static bool grounded(const TitleCandidate& candidate, std::string_view fileName);
    // The searches a proposal yields: at most two, the full title first.
    static std::vector<TitleCandidate> queries(const TitleCandidate& candidate, std::string_view fileName);
    // Whether a film found through a proposal may be taken.
    static bool accepts(const std::optional<std::string>& filmYear, std::int64_t voteCount,
                        const std::optional<std::string>& nameYear);
};

}  // namespace orlen
