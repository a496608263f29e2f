/*
 * Holds the parts around a language model that need no model: the prompt built from a file name,
 * the schema and strict parsing of a `Reading`, and the rules that turn a reading into candidates
 * or sort an error into declined or failed. The questions themselves are answered with a failure
 * at once, without looking at the file name or the stop token. There is no state, so no call
 * depends on an earlier one.
 */
#include "MediaMetadata/OnDeviceTitleProposer.hpp"

#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaMetadata/ModelTerms.hpp"
#include "Platform/Log.hpp"

namespace orlen {

json::Value OnDeviceTitleProposer::Reading::schema() {
    auto property = [](const char* name, const char* description, const char* type) {
        return json::Value{{"name", name}, {"description", description}, {"type", type}};
    };
    return json::Value{{"type", "Reading"},
                       {"properties", json::Value::array({property("isRelease", isReleaseDescription, "boolean"),
                                                          property("title", titleDescription, "string"),
                                                          property("year", yearDescription, "string")})}};
}

// All three properties must be present with the exact type: a year given as the number 1942
// instead of the string "1942" rejects the whole reading. Empty strings pass and are dealt with in
// `candidates`.
std::optional<OnDeviceTitleProposer::Reading> OnDeviceTitleProposer::Reading::fromContent(const json::Value& content) {
    if (!content.is_object()) return std::nullopt;
    auto release = content.find("isRelease");
    auto title = content.find("title");
    auto year = content.find("year");
    if (release == content.end() || !release->is_boolean()) return std::nullopt;
    if (title == content.end() || !title->is_string()) return std::nullopt;
    if (year == content.end() || !year->is_string()) return std::nullopt;
    return Reading{release->get<bool>(), title->get<std::string>(), year->get<std::string>()};
}

json::Value OnDeviceTitleProposer::Reading::content() const {
    return json::Value{{"isRelease", isRelease}, {"title", title}, {"year", year}};
}

bool OnDeviceTitleProposer::available() { return false; }

// The first line keeps the name untouched, extension included; only the second is cleaned.
// "The.Dark__KnightRises.mkv" gives the words "The Dark Knight Rises".
std::string OnDeviceTitleProposer::prompt(std::string_view fileName) {
    std::string_view base = ModelTerms::base(fileName);
    std::string words;
    for (std::size_t i = 0; i < base.size();) {
        if (base[i] == '.' || base[i] == '_') {
            while (i < base.size() && (base[i] == '.' || base[i] == '_')) ++i;
            words += ' ';
        } else {
            words += base[i++];
        }
    }
    return "Filename: " + std::string(fileName) + "\nWords: " + ModelTerms::splitCase(words);
}

ModelAnswer<std::vector<TitleCandidate>> OnDeviceTitleProposer::propose(const std::string&, std::stop_token) {
    return ModelAnswer<std::vector<TitleCandidate>>::failed(unavailableText);
}

ModelAnswer<bool> OnDeviceTitleProposer::isRelease(const std::string&, std::stop_token) {
    return ModelAnswer<bool>::failed(unavailableText);
}

std::string OnDeviceTitleProposer::reading(const std::string&) { return unavailableText; }

// A reading that is no release, or whose title is blank, is still an answer, with an empty list,
// not a failure. A title " Jaws " with a blank year yields "Jaws" and no year.
ModelAnswer<std::vector<TitleCandidate>> OnDeviceTitleProposer::candidates(const Reading& reading) {
    std::string title(unicode::trimWhiteSpace(unicode::withReplacements(reading.title)));
    std::string year(unicode::trimWhiteSpace(unicode::withReplacements(reading.year)));
    std::vector<TitleCandidate> list;
    if (reading.isRelease && !title.empty())
        list.push_back({std::move(title), year.empty() ? std::nullopt : std::optional<std::string>(std::move(year))});
    return ModelAnswer<std::vector<TitleCandidate>>::answer(std::move(list));
}

std::string OnDeviceTitleProposer::describe(const Reading& reading) {
    return std::string("isRelease=") + (reading.isRelease ? "true" : "false") + " title=\u201C" + reading.title +
           "\u201D year=\u201C" + reading.year + "\u201D";
}

std::string OnDeviceTitleProposer::describe(const ModelError& error) { return "error: " + error.description; }

// These kinds mean the model would not treat this input; `classify` reports every other kind as a
// failure.
bool OnDeviceTitleProposer::declines(const ModelError& error) {
    using Kind = ModelError::Kind;
    return error.kind == Kind::guardrailViolation || error.kind == Kind::unsupportedLanguageOrLocale ||
           error.kind == Kind::refusal;
}

// Returns the description so that `classify` can log and take its text in one step.
std::string OnDeviceTitleProposer::logged(const ModelError& error) {
    Log::tagged("metadata ", "on-device title model: " + error.description);
    return error.description;
}

}  // namespace orlen
