/*
 * Checks the command pack on disk, then follows the channel ids through three places that must
 * agree: the printed rows, the catalogue and the jump palette. The ids read from the rows' links
 * are collected in one set, which the later steps compare with the catalogue and the palette.
 * selftest() prints what failures() gathers and turns it into an exit status.
 */
#include "ChannelModelSelftest/PellimarCLISelftest.hpp"
#include "Core/CompilerAlarms.hpp"

#include <set>

#include "ChannelKeys/OrlenLink.hpp"
#include "ChannelKeys/PellimarPack.hpp"
#include "ChannelKeysSelftest/PellimarPackSelftest.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/CustomChannels.hpp"

namespace orlen {

std::vector<std::string> PellimarCLISelftest::failures(const ChannelPresence& presence, const Defaults& defaults,
                                               const Check& check, size_t& rowCount) {
    std::vector<std::string> failures;
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined counts as missing instead of
    // throwing.
    if (!std::filesystem::is_regular_file(check.pack, ec))
        // g++ 12 misreads the standard library's inlined string copy in this
        // concatenation as writing past its buffer (a known false alarm of its
        // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
        failures.push_back(std::string("bundle: ") + PellimarPack::packPath + " is missing");
ORLEN_STRING_COPY_ALARMS_ON
    for (auto& line : PellimarPackSelftest::selftest(readWhole(check.pack))) failures.push_back(std::move(line));

    // The empty query asks for the rows without a search text, and their number goes into the
    // summary.
    const auto rows = PellimarRows::rows(channelRows(presence), "");
    rowCount = rows.size();
    if (rows.empty()) failures.push_back("rows: this binary printed no channels");
    std::set<std::string> linked;
    for (const auto& row : rows) {
        auto verdict = OrlenLink::parse(std::string_view(row.arg));
        if (verdict.kind != OrlenLink::Kind::channel) {
            failures.push_back("rows: " + row.arg + " is not a channel link");
            continue;
        }
        // The id is kept before the catalogue is asked, so one unknown to the catalogue is still
        // checked against the palette.
        linked.insert(verdict.payload);
        if (!ChannelCatalog::channel(verdict.payload, defaults))
            failures.push_back("rows: " + verdict.payload + " is not in this app's catalog");
    }
    // This is the other direction: each channel, built in or added by the user, must have a row
    // that links to it.
    auto catalogue = ChannelCatalog::builtin();
    for (auto& site : CustomChannels::all(defaults)) catalogue.push_back(std::move(site));
    for (const auto& c : catalogue)
        if (!linked.contains(c.id)) failures.push_back("rows: catalog channel " + c.id + " has no row");

    std::string why;
    // Calling an empty std::function would throw, so a check without a reader gets an empty list
    // and is reported as unreadable below.
    auto ids = check.paletteRowIDs ? check.paletteRowIDs(why) : std::vector<std::string>{};
    if (ids.empty()) {
        failures.push_back("palette: its rows could not be read" + (why.empty() ? std::string() : " (" + why + ")"));
    } else {
        // Palette rows for channels carry a prefix: the id "peacock" must appear as "ch-peacock".
        const std::set<std::string> palette(ids.begin(), ids.end());
        for (const auto& id : linked)
            if (!palette.contains("ch-" + id))
                failures.push_back("palette: no Command-K row for " + id + ", so its link would do nothing");
        for (const char* place : {"home", "library"})
            if (!palette.contains(place))
                failures.push_back(std::string("palette: no ") + place + " row for orlen://" + place);
    }
    return failures;
}

int PellimarCLISelftest::selftest(const ChannelPresence& presence, const Defaults& defaults, const Check& check,
                          std::ostream& out) {
    // failures() sets this through its reference, so it must run before the summary is written.
    size_t rowCount = 0;
    auto lines = failures(presence, defaults, check, rowCount);
    for (const auto& line : lines) out << "FAIL: " << line << '\n';
    out << "pellimar: " << (lines.empty() ? "PASS" : "FAIL") << " (" << rowCount << " channel rows, " << lines.size()
        << " failures)\n";
    out.flush();
    return lines.empty() ? 0 : 1;
}

}  // namespace orlen
