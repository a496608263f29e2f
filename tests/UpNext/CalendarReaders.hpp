#pragma once
// Two iCalendar readers from Debian over a feed's text: libical (the parser,
// its X-LIC-ERROR marks and the RFC 5545 restrictions) and python3-icalendar
// in a process of its own. Each tells how many events and alarms it found.
#include <libical/ical.h>

#include <filesystem>
#include <string>

#include "support/TestEnv.hpp"

namespace orlen::upnexttest {

struct ReaderView {
    int events = -1;
    int alarms = -1;
    int errors = -1;  // libical's X-LIC-ERROR properties; python: 0 or 1 (it raised)
    std::string detail;
};

inline int countErrors(icalcomponent* c) { return icalcomponent_count_errors(c); }

// libical's reading. The restrictions are RFC 5545's: they are checked on the
// calendar without its METHOD line, since iTIP's PUBLISH asks every event for
// an ORGANIZER, which a subscription feed has no use for.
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
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        view.alarms += icalcomponent_count_components(e, ICAL_VALARM_COMPONENT);
    view.errors = countErrors(calendar);
    icalcomponent_free(calendar);

    std::string withoutMethod = feed;
    if (auto at = withoutMethod.find("METHOD:PUBLISH\r\n"); at != std::string::npos) withoutMethod.erase(at, 16);
    icalcomponent* bare = icalparser_parse_string(withoutMethod.c_str());
    if (!bare || icalrestriction_check(bare) != 1) {
        char* text = bare ? icalcomponent_as_ical_string(bare) : nullptr;
        view.detail = text ? text : "no calendar";
        view.errors = std::max(view.errors, 1);
    }
    if (bare) icalcomponent_free(bare);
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
        "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
        "events = [c for c in cal.walk('VEVENT')]\n"
        "print(len(events), len(cal.walk('VALARM')))\n"
        "for e in events: print(e['UID'], e['DTSTART'].to_ical().decode())\n";
    auto r = test::run({"/usr/bin/python3", "-c", script, file.string()});
    ReaderView view;
    view.detail = r.out + r.err;
    if (r.status != 0) {
        view.errors = 1;
        return view;
    }
    view.errors = 0;
    std::sscanf(r.out.c_str(), "%d %d", &view.events, &view.alarms);
    return view;
}

}  // namespace orlen::upnexttest
