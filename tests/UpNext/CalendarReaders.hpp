#pragma once
// Two iCalendar readers from Debian over a feed's text: libical (the parser,
// its X-LIC-ERROR marks and the RFC 5545 restrictions) and python3-icalendar
// in a process of its own. Each tells how many events and alarms it found and
// the events' summaries as it reads them; python also counts the physical
// lines longer than 75 octets and those that are no UTF-8 on their own.
#include <libical/ical.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Hex.hpp"

#include "support/TestEnv.hpp"

namespace orlen::upnexttest {

struct ReaderView {
    int events = -1;
    int alarms = -1;
    int errors = -1;  // libical's X-LIC-ERROR properties; python: 0 or 1 (it raised)
    bool restrictionsHold = false;  // libical's icalrestriction_check (python: unused)
    int longLines = -1;   // python: physical lines over 75 octets
    int brokenLines = -1; // python: physical lines that are no UTF-8 by themselves
    std::vector<std::string> summaries;  // in the feed's order
    std::string detail;
};

inline int countErrors(icalcomponent* c) { return icalcomponent_count_errors(c); }

// libical's reading, with the restrictions the feed is held to as it stands
// (a calendar without METHOD: RFC 5545's own).
inline ReaderView readWithLibical(const std::string& feed) {
    ReaderView view;
    icalcomponent* calendar = icalparser_parse_string(feed.c_str());
    if (!calendar || icalcomponent_isa(calendar) != ICAL_VCALENDAR_COMPONENT) {
        view.detail = "not a calendar";
        if (calendar) icalcomponent_free(calendar);
        return view;
    }
    view.events = icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT);
    view.alarms = 0;
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        view.alarms += icalcomponent_count_components(e, ICAL_VALARM_COMPONENT);
        const char* summary = icalcomponent_get_summary(e);
        view.summaries.push_back(summary ? summary : "");
    }
    view.errors = countErrors(calendar);
    // The check adds X-LIC-ERROR marks for what it finds: counted after it.
    view.restrictionsHold = icalrestriction_check(calendar) == 1;
    if (!view.restrictionsHold || view.errors > 0) {
        const char* text = icalcomponent_as_ical_string(calendar);
        view.detail = text ? text : "";
    }
    icalcomponent_free(calendar);
    return view;
}

// python3-icalendar's reading of the same bytes (Debian's, with Debian's
// interpreter).
inline ReaderView readWithPython(const std::string& feed, const std::filesystem::path& folder) {
    const auto file = folder / "feed.ics";
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(feed.data(), 1, feed.size(), out);
        std::fclose(out);
    }
    const char* script =
        "import sys, icalendar\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "lines = raw.split(b'\\r\\n')\n"
        "def broken(l):\n"
        "    try:\n"
        "        l.decode('utf-8')\n"
        "        return False\n"
        "    except UnicodeDecodeError:\n"
        "        return True\n"
        "cal = icalendar.Calendar.from_ical(raw)\n"
        "events = [c for c in cal.walk('VEVENT')]\n"
        "print(len(events), len(cal.walk('VALARM')), sum(len(l) > 75 for l in lines), sum(map(broken, lines)))\n"
        "for e in events: print(str(e.get('SUMMARY', '')).encode().hex(), e['UID'], e['DTSTART'].to_ical().decode())\n";
    auto r = test::run({"/usr/bin/python3", "-c", script, file.string()});
    ReaderView view;
    view.detail = r.out + r.err;
    if (r.status != 0) {
        view.errors = 1;
        return view;
    }
    view.errors = 0;
    std::istringstream out(r.out);
    out >> view.events >> view.alarms >> view.longLines >> view.brokenLines;
    std::string line;
    std::getline(out, line);
    while (std::getline(out, line)) {
        auto summary = Hex::decode(line.substr(0, line.find(' ')));
        view.summaries.emplace_back(summary ? std::string(summary->begin(), summary->end()) : "(no hex)");
    }
    return view;
}

}  // namespace orlen::upnexttest
