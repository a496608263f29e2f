/*
 * Builds the text of the Dropbox reports from values the caller has already measured; it does no
 * input or output and keeps no state. The URL helpers share one authority parser, and speakerLines
 * uses them to show the host and port of the address under test. The speaker lines carry that
 * address unchanged, so a key in it stays readable until the text goes through masked.
 */
#include "Dropbox/DropboxReport.hpp"

#include <cmath>

#include "Dropbox/DropboxDecoration.hpp"

namespace orlen {

namespace {

// The host is a view into the URL that was parsed, so it must not outlive that text; hostOf copies
// it before returning.
struct Authority {
    std::string_view host;
    std::optional<int> port;
};

// The host and port of "scheme://[user@]host[:port]/...", none when the text
// has no "://" or no host.
std::optional<Authority> authorityOf(std::string_view url) {
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return std::nullopt;
    auto rest = url.substr(scheme + 3);
    // Cutting at the first "/", "?" or "#" comes before the search for "@" and ":", so such
    // characters in a path or query cannot be taken for user or port separators.
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    Authority out;
    auto hostEnd = authority.size();
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        out.host = authority.substr(1, close - 1);
        hostEnd = close + 1;
    } else {
        hostEnd = authority.rfind(':');
        if (hostEnd == std::string_view::npos) hostEnd = authority.size();
        out.host = authority.substr(0, hostEnd);
    }
    if (hostEnd < authority.size() && authority[hostEnd] == ':') {
        auto digits = authority.substr(hostEnd + 1);
        int port = 0;
        bool ok = !digits.empty() && digits.size() <= 5;
        for (char c : digits) {
            if (c < '0' || c > '9') ok = false;
            port = port * 10 + (c - '0');
        }
        // A port that is empty, has more than five digits or contains another character is left
        // unset; the host still counts, and portOf then returns 0.
        if (ok) out.port = port;
    }
    if (out.host.empty()) return std::nullopt;
    return out;
}

}  // namespace

std::string_view DropboxReport::rail(bool signedIn, bool rcloneInstalled) {
    // Being signed in wins even when rclone is installed.
    return signedIn ? "native" : rcloneInstalled ? "rclone" : "none";
}

std::string DropboxReport::headLines(const Head& head) {
    // Fractions are cut, not rounded, so 12.9 prints as 12; a missing duration prints as 0.
    auto seconds = head.seconds ? static_cast<long long>(std::trunc(*head.seconds)) : 0LL;
    return "folder=" + head.folder + "\nitems=" + std::to_string(head.items) + "\nrail=" + head.rail +
           "\nserve=" + (head.serve ? "true" : "false") + "\nport=" + std::to_string(head.port) +
           "\nasked=" + std::to_string(head.asked) + "\nseconds=" + std::to_string(seconds) + "\n";
}

// The status is derived from the byte count, not taken from a response: one byte or more prints
// 206, otherwise 0.
std::string DropboxReport::probeLines(std::string_view title, std::string_view id, std::int64_t bytesRead,
                                      std::string_view error) {
    return "probe=" + std::string(title) + "\nprobe_id=" + std::string(id) +
           "\nstatus=" + (bytesRead > 0 ? "206" : "0") + " bytes=" + std::to_string(bytesRead) +
           " err=" + std::string(error) + "\n";
}

// Decides whether enough tracks are tagged. With 3 albums and 10 tracks it takes 3 tagged; with 12
// albums and 5 tracks the total caps it at 5. Without albums, one tagged track is enough for two
// or more, a single track must itself be tagged, and an empty library is ready at once.
bool DropboxReport::musicReady(std::int64_t tagged, std::int64_t total, std::size_t albums) {
    if (albums > 0) return tagged >= std::min(static_cast<std::int64_t>(albums), total);
    if (total >= 2) return tagged >= 1;
    return tagged >= total;
}

std::string DropboxReport::musicLines(const Music& music) {
    std::string out = "tracks=" + std::to_string(music.tracks) + "\ntagged=" + std::to_string(music.tagged) +
                      "\nalbums=" + std::to_string(music.albums) +
                      "\nalbums_named_from_tags=" + std::to_string(music.albumsNamedFromTags) +
                      "\nalbums_with_cover=" + std::to_string(music.albumsWithCover) +
                      "\nartists=" + std::to_string(music.artists) +
                      "\ntag_seconds=" + std::to_string(static_cast<long long>(std::trunc(music.tagSeconds))) +
                      "\nwindow=" + std::to_string(music.window) + "\n";
    // The line is left out entirely when there was no error, so a reader must not expect a fixed
    // number of lines.
    if (music.lastError) out += "last_error=" + *music.lastError + "\n";
    return out;
}

// The base must come without a trailing slash, since one is added here.
std::string DropboxReport::streamURL(std::string_view base, std::string_view id) {
    return std::string(base) + "/stream/" + DropboxDecoration::pathEncoded(id);
}

// Removes the fragment as well as the query, and gives none for text in which no host can be
// found.
std::optional<std::string> DropboxReport::withoutQuery(std::string_view url) {
    if (!authorityOf(url)) return std::nullopt;
    return std::string(url.substr(0, url.find_first_of("?#")));
}

std::string DropboxReport::hostOf(std::string_view url) {
    auto authority = authorityOf(url);
    return authority ? std::string(authority->host) : "?";
}

int DropboxReport::portOf(std::string_view url) {
    auto authority = authorityOf(url);
    return authority && authority->port ? *authority->port : 0;
}

std::string DropboxReport::notUp(std::string_view rail) {
    return "NOT MEASURED: the native Dropbox rail is not up (rail=" + std::string(rail) + ")";
}

std::vector<std::string> DropboxReport::speakerLines(const Speaker& speaker) {
    // Only the request without the key decides the verdict; the keyed and loopback results are
    // printed but cannot change PASS or FAIL.
    bool gate = speaker.keyless == 403;
    return {
        "host=" + hostOf(speaker.speakerURL) + " port=" + std::to_string(portOf(speaker.speakerURL)) +
            " item=" + speaker.item,
        "speakerURL=" + speaker.speakerURL,
        std::string(gate ? "PASS" : "FAIL") + ": the same URL without the key got " +
            std::to_string(speaker.keyless) + ", wanted 403 (the gate, which does not need Dropbox)",
        "in-app fetch, for the record only: keyed " + std::to_string(speaker.keyed) + ", loopback " +
            std::to_string(speaker.loopback) + " (App Transport Security applies here and not to a speaker)",
        gate ? "GATE: PASS" : "GATE: FAIL",
        "FETCH: NOT MEASURED HERE. Run: curl -sL -r 0-1023 -o /dev/null -w '%{http_code} %{content_type}' "
        "\"<speakerURL above>\"  -- 206 and a media type is the pass.",
    };
}

std::string DropboxReport::masked(std::string_view line) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        // The name must directly follow "?" or "&", so "track=5" is left alone. "/a?k=abc&x=1"
        // becomes "/a?k=***&x=1".
        bool item = (line[i] == '?' || line[i] == '&') && line.substr(i + 1).starts_with("k=");
        if (!item) {
            out += line[i++];
            continue;
        }
        // Copies the separator and "k=", then skips the value up to a character that can end it in
        // a URL or in surrounding text, so the rest of the line survives and several keys in one
        // line are all masked.
        out += line.substr(i, 3);
        out += "***";
        i += 3;
        while (i < line.size() && line[i] != '&' && line[i] != '#' && line[i] != ' ' && line[i] != '"') ++i;
    }
    return out;
}

// The last line gets its newline too, and an empty list gives an empty string.
std::string DropboxReport::joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

}  // namespace orlen
