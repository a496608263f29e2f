/*
 * Names a recording by the cheapest means that works. identify(path) reads the tags first and
 * stops there when they hold a real title and artist; otherwise identify(path, label) fingerprints
 * the audio, sends the print to the client and lets AcoustID::resolve weigh the reply against the
 * gate. Both are noexcept and turn a std::exception into a result, so a caller has one value to
 * look at. The text filters before them decide which tag values count as names.
 */
#include "MediaFingerprint/AcoustIDIdentifier.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include "I18n/CaseMapping.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaFingerprint/Decimals.hpp"
#include "MediaFingerprint/FileByteSource.hpp"
#include "MediaFingerprint/Fingerprinter.hpp"
#include "MediaTags/TagReader.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {

// "^(track|audio|untitled)\s*\d*$", case ignored.
bool placeholderPattern(std::string_view text) {
    // "Track 07" is lowered, loses its word, then its space, then its digits, and matches; "track
    // 7b" stops at the "b" and does not.
    const std::string lowered = unicode::lower(text);
    std::string_view rest = lowered;
    bool word = false;
    for (std::string_view w : {"untitled", "track", "audio"})
        if (rest.starts_with(w)) {
            rest.remove_prefix(w.size());
            word = true;
            break;
        }
    if (!word) return false;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        // nextCodePoint moves `at`, and pos follows only once the character is accepted, so the
        // digit loop starts on the first character that is not a space.
        std::size_t at = pos;
        if (!unicode::isWhiteSpace(unicode::nextCodePoint(rest, at))) break;
        pos = at;
    }
    while (pos < rest.size()) {
        std::size_t at = pos;
        if (!unicode::isDecimalDigit(unicode::nextCodePoint(rest, at))) return false;
        pos = at;
    }
    return true;
}

bool holdsLetterOrNumber(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (unicode::isLetterOrNumber(unicode::nextCodePoint(text, pos))) return true;
    return false;
}

}  // namespace

std::shared_ptr<AcoustIDIdentifier> AcoustIDIdentifier::make(const std::string& appName, const std::string& version,
                                                             const EnvMap& environment, AcoustID::Setup setup) {
    auto client = AcoustID::make(appName, version, environment, std::move(setup));
    if (!client) return nullptr;
    return std::make_shared<AcoustIDIdentifier>(std::move(client));
}

AcoustIDIdentifier::AcoustIDIdentifier(std::unique_ptr<AcoustID> client, double gate)
    : client_(std::move(client)), gate_(gate) {}

void AcoustIDIdentifier::log(std::string_view line) { Log::tagged("ORLEN_ACOUSTID ", line); }

std::optional<std::string> AcoustIDIdentifier::real(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view trimmed = unicode::trimWhiteSpace(*text);
    if (trimmed.empty()) return std::nullopt;
    const std::string lowered = unicode::lower(trimmed);
    // The whole text has to equal a placeholder: "Various" is dropped, while "Various Positions"
    // goes on to the later tests.
    if (std::find(placeholderWords.begin(), placeholderWords.end(), lowered) != placeholderWords.end())
        return std::nullopt;
    if (placeholderPattern(trimmed)) return std::nullopt;
    // Catches texts made of punctuation alone, such as "---", which the word tests let through.
    if (!holdsLetterOrNumber(trimmed)) return std::nullopt;
    return std::string(trimmed);
}

bool AcoustIDIdentifier::usable(const AudioTags& tags) {
    return real(tags.title) && (real(tags.artist) || real(tags.albumArtist));
}

std::optional<AudioTags> AcoustIDIdentifier::localTags(const std::string& path) {
    auto source = FileByteSource::open(path);
    if (!source) return std::nullopt;
    std::string extension = std::filesystem::path(path).extension().string();
    // extension() keeps the dot, so ".mp3" becomes "mp3" for the reader.
    if (!extension.empty()) extension.erase(0, 1);
    try {
        return TagReader::read(*source, extension);
    } catch (const std::exception&) {
        // A reader that throws counts as a file without tags, which sends identify on to the
        // fingerprint instead of ending there.
        return std::nullopt;
    }
}

RecordingIdentification AcoustIDIdentifier::identify(const std::string& path) noexcept {
    try {
        // Inside the try because building the path and the string may throw, and an exception
        // leaving a noexcept function would terminate the program.
        const std::string label = std::filesystem::path(path).filename().string();
        if (!FileSystem::isReadableFile(path)) return RecordingIdentification::notApplicable("not a local file");
        if (auto tags = localTags(path); tags && usable(*tags)) {
            log("path=tags file=" + label + ": the file's own tags name it, fingerprint not needed");
            return RecordingIdentification::notApplicable("the file's tags name it");
        }
        return identify(path, label);
    } catch (const std::exception& e) {
        return RecordingIdentification::unreadable(e.what());
    }
}

RecordingIdentification AcoustIDIdentifier::identify(const std::string& path, const std::string& label) noexcept {
    const std::string head = "path=fingerprint file=" + label;
    try {
        auto print = Fingerprinter::fingerprint(path);
        if (!print) {
            const std::string why = print.error().description();
            log(head + " outcome=unreadable (" + why + ")");
            return RecordingIdentification::unreadable(why);
        }
        std::string body;
        // The inner try keeps a failed lookup (unavailable) apart from a file that could not be
        // processed (unreadable), which the outer catch reports.
        try {
            // The lookup takes whole seconds: a length of 183.6 is sent as 184.
            body = client_->lookup(std::llround(print->duration), print->fingerprint);
        } catch (const AcoustID::Err& e) {
            log(head + " outcome=unreachable (" + e.description() + ")");
            return RecordingIdentification::unavailable(e.description());
        }
        const AcoustID::Resolution r = AcoustID::resolve(body, gate_);
        if (r.error) {
            log(head + " outcome=error (" + *r.error + ")");
            return RecordingIdentification::unavailable(*r.error);
        }
        // Two decimals are for the texts only; a match carries the full score.
        const std::string score = fixedDecimals(r.score, 2);
        const std::string gate = fixedDecimals(r.gate, 2);
        // recordingID is dereferenced in this branch, so an applied resolution alone is not enough
        // to enter it.
        if (r.applied && r.recordingID) {
            log(head + " outcome=matched score=" + score + " gate=" + gate + " recording=" + *r.recordingID);
            return RecordingIdentification::matched(*r.recordingID, r.score);
        }
        log(head + " outcome=refused best=" + score + " gate=" + gate);
        return RecordingIdentification::refused("best AcoustID score " + score + " is under the gate " + gate);
    } catch (const std::exception& e) {
        log(head + " outcome=unreadable (" + e.what() + ")");
        return RecordingIdentification::unreadable(e.what());
    }
}

}  // namespace orlen
