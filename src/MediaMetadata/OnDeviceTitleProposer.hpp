#pragma once
// The title proposer that asks an on-device language model. Linux has no such
// model, so `available()` is false and both questions fail at once with
// "model unavailable"; callers then pass no proposer and film matching runs
// on its file-name rules alone. What a model component would need is here
// and tested: the instructions and prompt it is sent, the structured reading
// it returns, the rules that turn a reading into candidates, and how its
// errors are told apart.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Json.hpp"
#include "MediaMetadata/TitleProposer.hpp"

namespace orlen {

class OnDeviceTitleProposer : public TitleProposer {
public:
    // What the model is asked to produce about one file name.
    struct Reading {
        bool isRelease = false;
        std::string title;
        std::string year;
        bool operator==(const Reading&) const = default;

        static constexpr const char* isReleaseDescription =
            "true only when the filename names a released film or television episode, false for home videos, "
            "camera files and personal recordings";
        static constexpr const char* titleDescription =
            "The title exactly as written in the filename, with release tags, group names, resolution, codecs, "
            "languages, edition words and separators removed. Never a word that is not in the filename.";
        static constexpr const char* yearDescription =
            "The four-digit release year if the filename contains one, otherwise empty";

        // The generation schema: type "Reading", the three properties in order.
        static json::Value schema();
        // Generated content by the property names "isRelease", "title" and
        // "year"; none when one is missing or of the wrong kind.
        static std::optional<Reading> fromContent(const json::Value& content);
        json::Value content() const;
    };

    // An error of the model's session, as far as matching tells them apart.
    struct ModelError {
        enum class Kind { guardrailViolation, unsupportedLanguageOrLocale, refusal, other };
        Kind kind = Kind::other;
        std::string description;
    };

    static constexpr const char* instructions =
        "You read video filenames and return the film or show title written in them, as words separated by spaces. "
        "Remove release tags, group names in brackets, resolution, codecs, audio formats, languages, streaming "
        "service tags, edition and version words, and separators. Never add a word that is not in the filename, "
        "never translate, never guess a title the filename does not spell.\n"
        "isRelease is true for a commercially released film or show: names carrying release tags (1080p, BluRay, "
        "WEB, x265, Remastered, a service such as AMZN or NF) are releases, and so is a known title written on its "
        "own. isRelease is false for a personal recording: family events and everyday moments (a birthday, a trip, "
        "a game, a party, a holiday at home, a pet), names with a person's name or a relationship (mom, grandpa, "
        "our), and camera file names (IMG_, MVI_, DSC_, PXL_ followed by numbers).\n"
        "Examples: \"Casablanca.1942.1080p.BluRay.x264.mkv\" -> isRelease true, title \"Casablanca\", year \"1942\". "
        "\"jaws_1975_remastered.mp4\" -> true, \"jaws\", \"1975\". \"tommys soccer tournament 2020.mov\" -> false. "
        "\"MVI_0042.MOV\" -> false. \"skiing in tahoe 2014.mp4\" -> false.";

    static constexpr const char* unavailableText = "model unavailable";

    // Whether a model can be asked. No on-device language model runs on
    // Linux: always false.
    static bool available();

    // "Filename: <name>\nWords: <name without extension, dots and
    // underscores as spaces, lower-upper pairs split>".
    static std::string prompt(std::string_view fileName);

    ModelAnswer<std::vector<TitleCandidate>> propose(const std::string& fileName, std::stop_token stop) override;
    ModelAnswer<bool> isRelease(const std::string& fileName, std::stop_token stop) override;
    // A one-line diagnostic of what the model read.
    std::string reading(const std::string& fileName);

    // The candidates of a reading: the trimmed title and year of a release
    // with a title, else none.
    static ModelAnswer<std::vector<TitleCandidate>> candidates(const Reading& reading);
    // `isRelease=true title=“…” year=“…”`, the fields as returned.
    static std::string describe(const Reading& reading);
    // "error: " and the error's description.
    static std::string describe(const ModelError& error);
    // A refusal, a guardrail or an unsupported language declines; anything
    // else fails. Either way the error is logged under "metadata".
    template <typename T>
    static ModelAnswer<T> classify(const ModelError& error) {
        std::string text = logged(error);
        return declines(error) ? ModelAnswer<T>::declined(std::move(text)) : ModelAnswer<T>::failed(std::move(text));
    }
    static bool declines(const ModelError& error);

private:
    // Writes "on-device title model: <description>" to the log; returns the description.
    static std::string logged(const ModelError& error);
};

}  // namespace orlen
