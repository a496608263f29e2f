#pragma once
// The texts of the Dropbox verification runs: the lines of the Dropbox
// report ("/tmp/orlen-dropbox.txt"), the readiness rule of its music wait,
// and the lines of the speaker path check. Pure: the source object gathers
// the values and writes the files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct DropboxReport {
    static constexpr const char* path = "/tmp/orlen-dropbox.txt";
    static constexpr std::int64_t probeBytes = 65536;
    static constexpr double pollSeconds = 2, musicLimitSeconds = 150;
    static constexpr double headTimeout = 20, headWait = 25;

    // "native" when signed in, else "rclone" when rclone is installed, else "none".
    static std::string_view rail(bool signedIn, bool rcloneInstalled);

    struct Head {
        std::string folder;
        std::size_t items = 0;
        std::string rail;
        bool serve = false;
        int port = 0;
        int asked = 0;
        std::optional<double> seconds;
    };
    // "folder=" to "seconds=", each line ended by a line break.
    static std::string headLines(const Head& head);
    // "probe=", "probe_id=" and "status=... bytes=... err=...".
    static std::string probeLines(std::string_view title, std::string_view id, std::int64_t bytesRead,
                                  std::string_view error);
    static constexpr const char* noProbe = "probe=none\n";
    static constexpr const char* done = "state=done\n";

    // The music library has read enough tags for the report to end.
    static bool musicReady(std::int64_t tagged, std::int64_t total, std::size_t albums);
    struct Music {
        std::int64_t tracks = 0, tagged = 0;
        std::size_t albums = 0, albumsNamedFromTags = 0, albumsWithCover = 0, artists = 0;
        double tagSeconds = 0;
        std::uint64_t window = 0;
        std::optional<std::string> lastError;
    };
    static std::string musicLines(const Music& music);

    // The stream URL of an item: `base`, "/stream/" and the id encoded for a URL path.
    static std::string streamURL(std::string_view base, std::string_view id);
    // `url` without its query (and fragment); none when it is no absolute URL.
    static std::optional<std::string> withoutQuery(std::string_view url);
    // The host and port of an absolute URL ("?" and 0 when it names none).
    static std::string hostOf(std::string_view url);
    static int portOf(std::string_view url);

    static std::string notUp(std::string_view rail);
    static constexpr const char* emptyIndex = "NOT MEASURED: the Dropbox index is empty, so there is nothing to fetch";
    static constexpr const char* noStreamURL = "NOT MEASURED: could not build a stream URL for ";
    static constexpr const char* noKey = "FAIL: speakerURL added no key, so a speaker would be refused";
    static constexpr const char* noLAN =
        "NOT MEASURED: this computer has no LAN address, so no speaker could reach it either";
    static constexpr const char* noKeyless = "NOT MEASURED: could not build the keyless control URL";
    struct Speaker {
        std::string speakerURL;
        std::string item;
        int keyless = -1, keyed = -1, loopback = -1;  // HEAD statuses, -1 without an answer
    };
    // The six lines of a check that fetched.
    static std::vector<std::string> speakerLines(const Speaker& speaker);
    // A line as the journal gets it: the value of every "k=" query item masked.
    static std::string masked(std::string_view line);
    // The lines joined, each ended by a line break.
    static std::string joined(const std::vector<std::string>& lines);
};

}  // namespace orlen
