/*
 * Gathers the two machine facts a report states, reading small text files and the running kernel.
 * os collects the os-release text and the kernel's release and leaves the wording to osText, which
 * finds the name through osReleaseValue. thermal walks the zone folders, keeps the hottest zone
 * with its trips and has thermalState grade it. Nothing is kept between calls, and what cannot be
 * read ends in a fallback value, not an error.
 */
#include "OrlenDiagnostics/FeedbackEnvironment.hpp"

#include <algorithm>
#include <charconv>

#include "Platform/AtomicFile.hpp"
#include "Platform/Sysinfo.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The whole trimmed text must be one number: "45000\n" gives 45000, while "45000 mC" or an empty
// file gives none.
std::optional<long> number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view digits = trimmed(*text);
    long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

// A small sysfs file; none when it cannot be read.
std::optional<std::string> small(const fs::path& path) { return AtomicFile::read(path); }

}  // namespace

std::optional<std::string> FeedbackEnvironment::osReleaseValue(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The "=" must follow the key directly, so the key "VERSION" does not match a line
        // "VERSION_ID=12". The first matching line decides.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string_view value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const bool doubleQuoted = value.front() == '"';
            value = value.substr(1, value.size() - 2);
            // The shell reads no escapes inside single quotes, so the text is returned as it
            // stands.
            if (!doubleQuoted) return std::string(value);
            std::string out;
            for (std::size_t i = 0; i < value.size(); ++i) {
                // A backslash goes only before a quote, a backslash, "$" or a backtick; before any
                // other character it stays in the value.
                if (value[i] == '\\' && i + 1 < value.size() && std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos)
                    ++i;
                out += value[i];
            }
            return out;
        }
        return std::string(value);
    }
    return std::nullopt;
}

std::string FeedbackEnvironment::osText(std::string_view osReleaseText, std::string_view kernelRelease) {
    std::string name = osReleaseValue(osReleaseText, "PRETTY_NAME").value_or("");
    if (trimmed(name).empty()) name = "Linux";
    return name + " (kernel " + std::string(kernelRelease) + ")";
}

std::string FeedbackEnvironment::os(const Sources& sources) {
    auto text = AtomicFile::read(sources.osRelease);
    // The fallback is for a first file that cannot be read, not for one that lacks the name.
    if (!text) text = AtomicFile::read(sources.osReleaseFallback);
    std::string release;
    if (sources.kernelRelease) {
        release = *sources.kernelRelease;
    } else if (auto kernel = Sysinfo::kernel()) {
        release = kernel->release;
    }
    return osText(text.value_or(""), release.empty() ? "unknown" : release);
}

// The highest state reached wins, whatever the order of the trips: 85000 against passive 80000 and
// critical 100000 gives 2. Trips at zero or below are skipped, or nearly any temperature would
// reach them.
int FeedbackEnvironment::thermalState(long milliCelsius, const std::vector<Trip>& trips) {
    int state = 0;
    for (const Trip& trip : trips) {
        if (trip.milliCelsius <= 0 || milliCelsius < trip.milliCelsius) continue;
        if (trip.type == "critical" || trip.type == "hot")
            state = std::max(state, 3);
        else if (trip.type == "passive")
            state = std::max(state, 2);
        else if (trip.type == "active")
            state = std::max(state, 1);
    }
    return state;
}

int FeedbackEnvironment::thermal(const Sources& sources) {
    std::optional<long> hottest;
    std::vector<Trip> hottestTrips;
    std::error_code ec;
    for (fs::directory_iterator it(sources.thermalZones, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().string().starts_with("thermal_zone")) continue;
        const auto temp = number(small(it->path() / "temp"));
        // Trips are read only for a zone hotter than the best so far; on a tie the first zone met
        // stays.
        if (!temp || (hottest && *temp <= *hottest)) continue;
        std::vector<Trip> trips;
        for (int i = 0; i < 64; ++i) {
            const std::string stem = "trip_point_" + std::to_string(i) + "_";
            const auto type = small(it->path() / (stem + "type"));
            const auto at = number(small(it->path() / (stem + "temp")));
            // Trip points are read by rising index, and the first one that cannot be read ends the
            // list.
            if (!type || !at) break;
            trips.push_back({std::string(trimmed(*type)), *at});
        }
        hottest = temp;
        hottestTrips = std::move(trips);
    }
    return hottest ? thermalState(*hottest, hottestTrips) : 0;
}

}  // namespace orlen
