/*
 * Turns a title, an artist or an identifier into recordings read from the web service's JSON.
 * Search and lookup both go through `get`, which spaces, sends and retries one request, then
 * through the static `recording`, which reads one object of the reply. Failures travel as `Err`:
 * network trouble comes from `get`, unreadable replies and empty results from its callers.
 * `lastCall_` carries the spacing from one request to the next without a lock; the pacer is held
 * by reference and must outlive the client.
 */
#include "MediaMetadata/MusicBrainz.hpp"

#include <chrono>
#include <cmath>
#include <thread>

#include "Core/Ascii.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Letters.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaMetadata/ReplyDecoding.hpp"
#include "MediaMetadata/TextPattern.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "MediaMetadata/MediaMetadataSettings.hpp"

#ifndef ORLEN_PROJECT_PAGE
#define ORLEN_PROJECT_PAGE "https://marivone.com/orlen"
#endif

namespace orlen {

namespace {

// Needs a separator after one to three digits: "07 - Yesterday" loses its prefix, while "1979
// Demo" keeps all four digits.
const TextPattern trackNumber(R"(^\s*\d{1,3}[\s\-\.]+)");
const TextPattern bracketedPart(R"([\[\(][^\]\)]*[\]\)])");
// The word boundaries keep longer words whole: "audio" goes, "audiobook" stays.
const TextPattern releaseWords(R"((?i)\b(1080p|720p|4k|flac|mp3|remaster(ed)?|official|audio)\b)");

std::string describe(MusicBrainz::Err::Kind kind, const std::string& text) {
    switch (kind) {
        case MusicBrainz::Err::Kind::network: return "musicbrainz unreachable: " + text;
        case MusicBrainz::Err::Kind::decode: return "musicbrainz returned an unreadable payload: " + text;
        case MusicBrainz::Err::Kind::notFound: return "no recording matched: " + text;
    }
    return text;
}

// The pointer refers into `object` and is valid only as long as that value lives unchanged.
const json::Value* stringMember(const json::Value& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &*it : nullptr;
}

std::optional<std::string> textOf(const json::Value& object, const char* key) {
    if (auto* v = stringMember(object, key)) return v->get<std::string>();
    return std::nullopt;
}

// An empty array passes, so callers test for emptiness themselves; a single element of another
// kind rejects the whole list.
bool isListOfObjects(const json::Value& v) {
    if (!v.is_array()) return false;
    for (auto& e : v)
        if (!e.is_object()) return false;
    return true;
}

}  // namespace

// The description is built once and stored because `what()` hands out a pointer into it and may
// not throw. It reads the members, since `text` has already been moved from.
MusicBrainz::Err::Err(Kind kind, std::string text)
    : kind_(kind), text_(std::move(text)), description_(describe(kind_, text_)) {}

// `sleepGiven_` reads the member `sleep_`, so it must stay declared after it. It records whether
// the options brought a sleep, which `rest` then prefers to its own ways of waiting.
MusicBrainz::MusicBrainz(std::string appName, std::string version, std::string contact, RequestPacer& pacer,
                         std::shared_ptr<const Clock> clock, Options options)
    : userAgent_(appName + "/" + version + " ( " + contact + " )"),
      base_(options.base ? std::move(*options.base) : *ServiceBase::parse(defaultBase)),
      session_(options.session ? std::move(options.session) : std::make_shared<HttpClient>()),
      now_(options.now ? std::move(options.now) : [clock = std::move(clock)] { return clock->monotonic(); }),
      sleep_(std::move(options.sleep)),
      sleepGiven_(static_cast<bool>(sleep_)),
      pacer_(pacer),
      requestWait_(options.requestWait) {}

MusicBrainz::~MusicBrainz() = default;

std::string MusicBrainz::projectPage() { return ORLEN_PROJECT_PAGE; }

// A contact of nothing but white space counts as unset; any other is returned as stored,
// untrimmed.
std::string MusicBrainz::configuredContact(const Defaults& settings) {
    auto value = MediaMetadataSettings::metadataContact.stored(settings);
    if (value && !Ascii::trim(*value, Ascii::whiteSpace).empty()) return *value;
    return projectPage();
}

// The result of the pause is dropped: a wait cut short by the stop flag simply returns, and `get`
// checks `stopped()` before it sends anything.
void MusicBrainz::rest(double seconds) {
    if (sleepGiven_)
        sleep_(seconds);
    else if (stop_)
        (void)stop_->pause(seconds);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The client's own gap comes first, then the shared pacer. With the last call at 10.0 and the time
// now 10.5, it rests 1.5 s. The initial minus infinity lets the first call through without a wait.
// The clock is read again at the end because both waits may have moved it on.
void MusicBrainz::throttle() {
    double since = now_() - lastCall_;
    if (since < minInterval) rest(minInterval - since);
    pacer_.pass(now_, [this](double seconds) { rest(seconds); });
    lastCall_ = now_();
}

std::string MusicBrainz::get(const std::string& url) {
    // Ended by the owner: no further attempt.
    const auto abandoned = [] { return Err::network("abandoned"); };
    if (stopped()) throw abandoned();
    throttle();
    HttpClient::Request request;
    request.url = url;
    request.headers = {{"User-Agent", userAgent_}, {"Accept", "application/json"}};
    request.totalLimit = requestWait_;
    if (stop_) request.abandon = stop_->flag();
    std::optional<Err> remembered;
    int status = 0;
    std::string body;
    // Only transport errors, 429 and 503 go round again; any other status leaves the loop at once,
    // so a plain 404 costs one request.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0) {
            // Yields 2, 4 and 8 s for attempts 1, 2 and 3. The throttle still follows, since other
            // clients may have used the shared pacer meanwhile.
            rest(std::ldexp(1.0, attempt));
            throttle();
        }
        if (stopped()) throw abandoned();
        HttpClient::Response r = session_->get(request);
        // A stop raised while the request ran discards even a complete reply.
        if (r.abandoned || stopped()) throw abandoned();
        status = r.status;
        if (r.error) {
            remembered = Err::network(r.timedOut ? std::string("timed out") : *r.error);
            continue;
        }
        if (status == 429 || status == 503) {
            remembered = Err::network("HTTP " + std::to_string(status) + " (throttled)");
            continue;
        }
        body = std::move(r.body);
        break;
    }
    // A 200 wins over an error remembered from an earlier attempt.
    if (status == 200) return body;
    if (remembered) throw *remembered;
    throw Err::network("HTTP " + std::to_string(status));
}

std::vector<Recording> MusicBrainz::rawSearch(const std::string& query, int limit) {
    std::string url = base_.origin() + "/ws/2/recording?query=" + HttpClient::percentEncode(query) +
                      "&fmt=json&limit=" + std::to_string(limit);
    std::string body = get(url);
    auto root = json::parse(body);
    if (!root || !root->is_object()) throw Err::decode("no recordings array");
    auto it = root->find("recordings");
    if (it == root->end() || !isListOfObjects(*it)) throw Err::decode("no recordings array");
    // Only a list that arrives empty throws. Objects without a title or id are skipped below, so
    // the returned vector can still be empty, and callers must not assume a first element.
    if (it->empty()) throw Err::notFound(query);
    std::vector<Recording> out;
    for (auto& object : *it) {
        auto score = json::strictInt(object, "score").value_or(0);
        if (auto r = recording(object, score)) out.push_back(std::move(*r));
    }
    return out;
}

std::string MusicBrainz::phrase(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // The backslash is escaped as well as the quote, or one at the end of the text would
        // swallow the closing quote: `Say "Hi"` becomes `"Say \"Hi\""`.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::vector<Recording> MusicBrainz::searchRecording(const std::string& title, const std::optional<std::string>& artist,
                                                    int limit) {
    std::string query = "recording:" + phrase(title);
    if (artist && !artist->empty()) query += " AND artist:" + phrase(*artist);
    return rawSearch(query, limit);
}

// Later results are not tried when the first one fails a test. Containment is checked both ways,
// so "Queen" matches a credit of "Queen, David Bowie" and the reverse.
std::optional<Recording> MusicBrainz::bestMatch(const std::string& title, const std::optional<std::string>& artist,
                                                int minScore) {
    auto results = searchRecording(title, artist, 5);
    if (results.empty() || results.front().score < minScore) return std::nullopt;
    const Recording& first = results.front();
    if (artist && !artist->empty()) {
        std::string wanted = unicode::lower(*artist), credited = unicode::lower(first.artist);
        if (wanted.find(credited) == std::string::npos && credited.find(wanted) == std::string::npos)
            return std::nullopt;
    }
    return first;
}

// Dashes must stand at exactly 8, 13, 18 and 23, giving groups of 8, 4, 4, 4 and 12 hex digits in
// either case. Callers put the text into an address unescaped and rely on this check.
bool MusicBrainz::isUUID(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = s[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) return false;
    }
    return true;
}

Recording MusicBrainz::recording(const std::string& mbid) {
    if (!isUUID(mbid)) throw Err::notFound(mbid);
    std::string url =
        base_.origin() + "/ws/2/recording/" + Ascii::lower(mbid) + "?inc=artists+releases+release-groups&fmt=json";
    std::string body;
    try {
        body = get(url);
    } catch (const Err& e) {
        // Compares with the text `get` builds for a status, so the wording there and here must
        // change together.
        if (e.kind() == Err::Kind::network && (e.text() == "HTTP 404" || e.text() == "HTTP 400"))
            throw Err::notFound(mbid);
        throw;
    }
    auto root = json::parse(body);
    if (!root || !root->is_object()) throw Err::decode("not a JSON object");
    // A lookup by identifier has no search score, so it takes 100.
    auto r = recording(*root, 100);
    if (!r) throw Err::decode("no title or id");
    return std::move(*r);
}

// Title and id are required; everything else is optional and its absence never rejects the
// recording.
std::optional<Recording> MusicBrainz::recording(const json::Value& object, std::int64_t score) {
    if (!object.is_object()) return std::nullopt;
    auto title = textOf(object, "title");
    auto id = textOf(object, "id");
    if (!title || !id) return std::nullopt;
    Recording r;
    r.title = std::move(*title);
    r.mbid = std::move(*id);
    r.score = score;
    // Credited names are joined with ", " and entries without a text name are skipped. A list that
    // names nobody leaves the artist empty; only a missing or malformed list gives "Unknown
    // artist".
    auto credit = object.find("artist-credit");
    if (credit != object.end() && isListOfObjects(*credit)) {
        std::string names;
        for (auto& entry : *credit) {
            auto name = textOf(entry, "name");
            if (!name) continue;
            if (!names.empty()) names += ", ";
            names += *name;
        }
        r.artist = std::move(names);
    } else {
        r.artist = "Unknown artist";
    }
    auto releases = object.find("releases");
    if (releases != object.end() && isListOfObjects(*releases) && !releases->empty()) {
        const json::Value& first = releases->front();
        r.release = textOf(first, "title");
        r.releaseMBID = textOf(first, "id");
        auto group = first.find("release-group");
        if (group != first.end() && group->is_object()) r.releaseGroupMBID = textOf(*group, "id");
        // Takes the first four characters: "1975-10-31" gives "1975", and a shorter date is kept
        // whole.
        if (auto date = textOf(first, "date"))
            r.year = std::string(unicode::graphemePrefix(*date, 4));
    }
    return r;
}

// Underscores become spaces first, because the track pattern does not accept them as separators
// and a word boundary does not fall beside them. "01_Karma_Police_[FLAC]" becomes "01 Karma Police
// [FLAC]", loses "01 " and then the bracket, and is trimmed to "Karma Police".
std::string MusicBrainz::queryFromFilename(std::string_view name) {
    std::string text = unicode::withReplacements(name);
    for (char& c : text)
        if (c == '_') c = ' ';
    text = trackNumber.replaceAll(text, "");
    text = bracketedPart.replaceAll(text, "");
    text = releaseWords.replaceAll(text, "");
    return std::string(unicode::trimWhiteSpace(text));
}

// Characters are counted as graphemes, not bytes. "U2" fails on length and "123" for want of
// letters, while "ABBA" passes.
bool MusicBrainz::queryHasSignal(std::string_view query) {
    std::string text = unicode::withReplacements(query);
    std::string_view trimmed = unicode::trimWhiteSpace(text);
    if (unicode::graphemeCount(trimmed) < 3) return false;
    return unicode::letterCount(trimmed) >= 2;
}

// The order is one of preference, the specific release before its group. The result may be empty,
// and identifiers keep their letter case.
std::vector<std::string> CoverArtArchive::frontURLs(const std::optional<std::string>& releaseMBID,
                                                    const std::optional<std::string>& releaseGroupMBID,
                                                    const ServiceBase& base) {
    std::vector<std::string> out;
    if (releaseMBID && MusicBrainz::isUUID(*releaseMBID))
        out.push_back(base.origin() + "/release/" + *releaseMBID + "/front-500");
    if (releaseGroupMBID && MusicBrainz::isUUID(*releaseGroupMBID))
        out.push_back(base.origin() + "/release-group/" + *releaseGroupMBID + "/front-500");
    return out;
}

}  // namespace orlen
