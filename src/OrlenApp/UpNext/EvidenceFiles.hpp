#pragma once
// Up Next's two files of watch evidence gathered on this computer:
// "watch-days.json", the evidence record (days and seconds watched per
// evidence key, the last page of each, the dismissed offers and the days of
// automatic-follow attempts), and "pending-ticks.json", the watch seconds not
// yet recorded in the ledger. Compact JSON; a file that does not read is
// refused as a whole.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct EvidenceRecord {
    static constexpr const char* fileName = "watch-days.json";

    std::map<std::string, std::vector<std::string>> days;        // key -> day keys, in arrival order
    std::map<std::string, std::map<std::string, double>> seconds;  // key -> day key -> seconds
    std::map<std::string, std::string> urls;                      // key -> last page address
    std::vector<std::string> dismissed;                           // offer ids turned down
    std::optional<std::map<std::string, std::string>> autoTried;  // key -> day of the last attempt

    bool operator==(const EvidenceRecord&) const = default;

    std::string encode() const;
    // "days", "seconds", "urls" and "dismissed" are required.
    static std::optional<EvidenceRecord> decode(std::string_view bytes);
};

struct PendingTick {
    static constexpr const char* fileName = "pending-ticks.json";

    std::string channel;  // channel key
    std::string title;    // normalised show name
    std::string day;      // day key
    double seconds = 0;

    bool operator==(const PendingTick&) const = default;

    static std::string encode(const std::vector<PendingTick>& ticks);
    static std::optional<std::vector<PendingTick>> decode(std::string_view bytes);
};

}  // namespace orlen
