#include "Music/MusicNames.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "Core/Ascii.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/SharedPattern.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

namespace {

using unicode::SharedPattern;

// File and folder names come from outside: every match runs under a time
// limit, and one that runs out counts as no match.
constexpr std::int32_t patternTimeLimit = 20;

struct Patterns {
    // Optional white space, an optional disc number with a hyphen, the track
    // number, optional white space, one optional separator and white space.
    SharedPattern trackPrefix{"^\\s*(\\d{1,2}-)?(\\d{1,3})\\s*[-._)]?\\s+", {false, patternTimeLimit}};
    SharedPattern discFolder{"^(cd|disc|disk)\\s*\\d+$", {true, patternTimeLimit}};
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

// Folders that hold a library and never name an artist or album (exact).
constexpr std::array<std::string_view, 3> rootFolders{"1_non-synced folders", "Music", "Music Library"};

// Tag values that name nothing, lower-cased.
constexpr std::array<std::string_view, 11> placeholders{
    "unknown", "unknown album", "unknown artist", "untitled", "various", "various artists",
    "va",      "n/a",           "none",           "track",    "audio"};

// ASCII digits only: other scripts' digits do not read as a number.
std::optional<int> asciiNumber(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The number prefix starts with white space or a digit: a name that starts
// with any other ASCII character cannot match, and is not searched.
bool mayHaveTrackPrefix(std::string_view stem) {
    if (stem.empty()) return false;
    unsigned char c = static_cast<unsigned char>(stem.front());
    return c >= 0x80 || (c >= '0' && c <= '9') || c == ' ' || (c >= '\t' && c <= '\r');
}

// A disc folder starts with "c" or "d" in either case (no other character
// folds to them).
bool mayBeDiscFolder(std::string_view name) {
    return !name.empty() && std::string_view("cCdD").find(name.front()) != std::string_view::npos;
}

bool isPlaceholder(std::string_view text) {
    if (!unicode::isASCII(text))
        return std::find(placeholders.begin(), placeholders.end(), unicode::lower(text)) != placeholders.end();
    // ASCII text is compared without a lower-cased copy.
    auto same = [text](std::string_view word) { return Ascii::equalIgnoringCase(text, word); };
    return std::any_of(placeholders.begin(), placeholders.end(), same);
}

bool isRootFolder(std::string_view name) {
    return std::find(rootFolders.begin(), rootFolders.end(), name) != rootFolders.end();
}

bool hasLetterOrNumber(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (unicode::isLetterOrNumber(unicode::nextCodePoint(text, i))) return true;
    return false;
}

// The user-perceived characters of the lower-cased text that begin with a
// letter or number (a letter keeps its combining marks), as views into `lowered`.
std::vector<std::string_view> foldForAlbum(const std::string& lowered) {
    std::vector<std::string_view> kept;
    for (std::string_view cluster : unicode::graphemes(lowered)) {
        std::size_t at = 0;
        if (unicode::isLetterOrNumber(unicode::nextCodePoint(cluster, at))) kept.push_back(cluster);
    }
    return kept;
}

}  // namespace

MusicNames::Derived MusicNames::derive(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    std::string_view file;
    if (!parts.empty()) {
        file = parts.back();
        parts.pop_back();
    }
    std::string_view stem = file;
    if (std::size_t dot = file.rfind('.'); dot != std::string_view::npos && dot != 0) stem = file.substr(0, dot);

    Derived out;
    std::string_view rest = stem;
    if (auto m = mayHaveTrackPrefix(stem) ? patterns().trackPrefix.find(stem) : std::nullopt) {
        if (m->groups.size() > 2 && m->groups[2]) out.track = asciiNumber(m->groups[2]->of(stem));
        rest = stem.substr(m->whole().end);
    }
    std::string title(rest);
    std::replace(title.begin(), title.end(), '_', ' ');
    title = std::string(unicode::trimSpaces(title));

    while (!parts.empty() && mayBeDiscFolder(parts.back()) && patterns().discFolder.matchesWhole(parts.back()))
        parts.pop_back();
    std::size_t first = 0;
    while (first < parts.size() && isRootFolder(parts[first])) ++first;
    std::size_t folders = parts.size() - first;

    if (folders == 0) {
        out.artist = variousArtists;
        out.album = looseTracks;
    } else if (folders == 1) {
        out.artist = variousArtists;
        out.album = parts.back();
    } else {
        out.artist = parts[parts.size() - 2];
        out.album = parts.back();
    }
    if (title.empty()) title = stem;
    if (folders < 2) {
        if (std::size_t dash = title.find(" - "); dash != std::string::npos) {
            std::string_view whole = title;
            std::string_view before = unicode::trimWhiteSpace(whole.substr(0, dash));
            std::string_view after = unicode::trimWhiteSpace(whole.substr(dash + 3));
            if (!before.empty() && !after.empty()) {
                out.trackArtist = std::string(before);
                title = std::string(after);
            }
        }
    }
    out.title = std::move(title);
    return out;
}

std::optional<std::string_view> MusicNames::nameIn(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string_view trimmed = unicode::trimWhiteSpace(*value);
    if (trimmed.empty() || isPlaceholder(trimmed) || !hasLetterOrNumber(trimmed)) return std::nullopt;
    return trimmed;
}

std::optional<std::string> MusicNames::real(const std::optional<std::string>& value) {
    auto name = nameIn(value);
    if (!name) return std::nullopt;
    return std::string(*name);
}

MusicNames::Names MusicNames::names(std::string_view id, const MusicRow* row) { return names(derive(id), row); }

MusicNames::Names MusicNames::names(const Derived& folder, const MusicRow* row) {
    NameViews v = nameViews(folder, row);
    return Names{std::string(v.artist), std::string(v.album), std::string(v.title), v.provisional};
}

MusicNames::NameViews MusicNames::nameViews(const Derived& folder, const MusicRow* row) {
    if (row && row->taggedAt) {
        auto album = nameIn(row->album);
        auto title = nameIn(row->title);
        if (album || title) {
            std::optional<std::string_view> artist = nameIn(row->albumArtist);
            if (!artist) artist = nameIn(row->artist);
            return NameViews{artist.value_or(folder.artist), album.value_or(folder.album),
                             title.value_or(folder.title), false};
        }
    }
    return NameViews{folder.artist, folder.album, folder.title, true};
}

bool MusicNames::sameAlbum(std::string_view a, std::string_view b) {
    std::string lowerA = unicode::lower(a), lowerB = unicode::lower(b);
    auto foldA = foldForAlbum(lowerA);
    auto foldB = foldForAlbum(lowerB);
    if (foldA.empty() || foldB.empty()) return false;
    if (foldA == foldB) return true;
    const auto& shorter = foldA.size() <= foldB.size() ? foldA : foldB;
    const auto& longer = foldA.size() <= foldB.size() ? foldB : foldA;
    if (shorter.size() < 6) return false;
    return std::search(longer.begin(), longer.end(), shorter.begin(), shorter.end()) != longer.end();
}

std::string MusicNames::extension(std::string_view id) {
    const auto slash = id.rfind('/');
    std::string_view name = slash == std::string_view::npos ? id : id.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot + 1));
}

}  // namespace orlen
