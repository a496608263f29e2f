/*
 * Builds plain-text reports on the channel view pool, the viewing history and the Sonos speakers,
 * and gives the hook frame the closures that produce them. The report builders only return
 * strings, while the closures fetch the inputs and pass the text on to be written. The history and
 * Sonos reports are written from completion callbacks, since their answers come through a done
 * function. The closures hold the frame, the pool and the speakers by reference, so these must
 * still exist whenever a hook runs or an answer arrives.
 */
#include "Commands/StartupHooks.hpp"
#include "Core/CompilerAlarms.hpp"

#include <algorithm>

#include "ChannelModel/ChannelCatalog.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Platform/Log.hpp"
#include "RoomDevices/SonosControl.hpp"
#include "Shell/VerificationHooks.hpp"

namespace orlen {

namespace {
std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}
}  // namespace

std::string StartupHooks::warmPlanReport(const Plan& plan) {
    struct Line {
        std::vector<std::string> wanted;
        std::optional<std::string> active;
        std::vector<std::string> present;
        const char* text;
    };
    // The text of a row spells out that row's inputs by hand and nothing checks that they agree,
    // so change both together. Only the second row has a channel already present.
    const Line lines[] = {
        {{"marvel", "netflix", "pixar", "hulu", "hbomax"}, "disneyplus", {},
         "active=disneyplus wanted=marvel,netflix,pixar,hulu,hbomax -> "},
        {{"marvel", "netflix", "pixar"}, "netflix", {"disneyplus"},
         "active=netflix present=disneyplus wanted=marvel,netflix,pixar -> "},
        {{"marvel", "pixar"}, "netflix", {}, "active=netflix wanted=marvel,pixar -> "},
    };
    std::string report;
    // The plan runs once for each row, in table order. A result of marvel and pixar ends its line
    // with "-> marvel,pixar"; an empty result leaves nothing after the arrow.
    for (const auto& l : lines) report += l.text + joined(plan(l.wanted, l.active, l.present)) + "\n";
    return report + "state=done\n";
}

std::string StartupHooks::keyList(const ChannelViewPool& pool) {
    std::vector<std::string> keys;
    for (const auto& [id, entry] : pool.entries) keys.push_back(id);
    // Sorting makes the text independent of the order in which the pool's container yields its
    // entries, so reports from two runs can be compared.
    std::sort(keys.begin(), keys.end());
    std::string out = "[";
    for (size_t i = 0; i < keys.size(); ++i) out += (i ? ", \"" : "\"") + keys[i] + "\"";
    return out + "]";
}

std::string StartupHooks::jarReport(ChannelViewPool& pool, ChannelState* state,
                                    const std::function<std::optional<Channel>(const std::string&)>& channel) {
    // All three lookups come before the pool is touched, so a run that can't measure opens no
    // entry and only reports which input was absent.
    auto youtube = channel("youtube"), music = channel("youtubemusic"), netflix = channel("netflix");
    if (!state || !youtube || !music || !netflix) {
        auto ok = [](const std::optional<Channel>& c) { return c ? "ok" : "missing"; };
        // g++ 12 misreads the standard library's inlined string copy in this
        // concatenation as writing past its buffer (a known false alarm of its
        // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
        return std::string("NOT MEASURED: sharedState=") + (state ? "set" : "nil") + " youtube=" + ok(youtube) +
               " youtubemusic=" + ok(music) + " netflix=" + ok(netflix) + "\nstate=done\n";
ORLEN_STRING_COPY_ALARMS_ON
    }
    std::string report = "jars: youtube=" + youtube->storeChannelID() + " youtubemusic=" + music->storeChannelID() +
                         " netflix=" + netflix->storeChannelID() + "\n";
    // The order is the measurement: the first two channels must be in the pool before the third
    // opens, because the report then shows which of them that opening pushed out. The entries stay
    // in the pool afterwards.
    pool.entry(*youtube, *state);
    pool.entry(*netflix, *state);
    report += "after opening youtube + netflix: " + keyList(pool) + "\n";
    pool.entry(*music, *state);
    report += "after opening youtubemusic:      " + keyList(pool) + "\n";
    // "Released" is true when the key is gone, while "kept" below is true when it is still there.
    // The expected values are fixed text for the reader; a mismatch changes nothing else in the
    // report.
    report += std::string("youtube released = ") + (pool.entries.contains("youtube") ? "false" : "true") +
              " (expected true)\n";
    report += std::string("netflix kept     = ") + (pool.entries.contains("netflix") ? "true" : "false") +
              " (expected true, it is a different sign-in)\n";
    return report + "state=done\n";
}

std::string StartupHooks::historyReport(const History& r) {
    // Without a payload the text ends after the note's line break: a failed result with the note
    // "x" gives "ok=false", then "note=x".
    return std::string("ok=") + (r.ok ? "true" : "false") + "\nnote=" + r.note + "\n" + r.payload.value_or("");
}

std::string StartupHooks::historyLogLine(const std::string& tag, const History& r) {
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    return tag + ": ok=" + (r.ok ? "true" : "false") + " note=" + r.note;
ORLEN_STRING_COPY_ALARMS_ON
}

void StartupHooks::install(VerificationHooks& hooks, ChannelViewPool& pool, Automation automation) {
    hooks.setMember(warmPlan, [&hooks, &pool] {
        hooks.writeReport("warmplan", warmPlanReport([&pool](const std::vector<std::string>& wanted,
                                                             const std::optional<std::string>& active,
                                                             const std::vector<std::string>& present) {
                              return pool.plan(wanted, active, present);
                          }));
    });
    hooks.setMember(jar, [&hooks, &pool] {
        // The followed state is read when the hook runs, not at installation; if it is null, the
        // report says "NOT MEASURED".
        hooks.writeReport("jar", jarReport(pool, pool.followed(),
                                           [&pool](const std::string& id) { return pool.lookup(id); }));
    });
    // An empty function leaves this hook without a member from here, so the closure inside can
    // call its copy unchecked.
    if (automation.fetchHistory) {
        hooks.setMember(netflixHistory, [&hooks, fetch = automation.fetchHistory, tag = automation.historyTag] {
            // The path is settled before the fetch starts and is copied into the callback with the
            // tag, so the callback itself doesn't use the frame.
            auto path = hooks.reportPath("netflix-history", ".json");
            fetch([path, tag](History result) {
                VerificationHooks::writeReportAt(path, historyReport(result));
                Log::line(historyLogLine(tag, result));
            });
        });
    }
    if (automation.runWatchLinks) {
        hooks.setMember(watchLinks, [&hooks, run = automation.runWatchLinks, name = automation.watchLinksName] {
            // A hook value that isn't set still starts the run, with an empty string as its links.
            run(hooks.value(name).value_or(""));
        });
    }
}

namespace {
// The Sonos probe's chain: each answer asks the next question.
struct SonosProbe : std::enable_shared_from_this<SonosProbe> {
    VerificationHooks& hooks;
    SonosControl& speakers;
    std::string report;
    std::vector<SonosControl::Room> rooms;
    // Index of the room to ask next; it moves on before the question is sent, so the following
    // call takes the next room.
    std::size_t next = 0;

    SonosProbe(VerificationHooks& h, SonosControl& s) : hooks(h), speakers(s) {}

    void finish() {
        report += "state=done\n";
        hooks.writeReport("sonos", report);
    }
    void start() {
        // The callbacks hold shared ownership, which keeps the probe alive between answers once
        // its creator has let go. This needs a probe already owned by a shared_ptr.
        speakers.discover(4, [self = shared_from_this()](std::vector<std::string> found) {
            std::string list;
            for (const auto& a : found) list += (list.empty() ? "" : ", ") + a;
            self->report += "discovered=" + std::to_string(found.size()) + " (" + list + ")\n";
            // This return must stay ahead of the topology request, because front() on an empty
            // list is undefined.
            if (found.empty()) {
                self->report += "rooms=0 (nothing answered)\n";
                return self->finish();
            }
            self->speakers.topology(found.front(), [self](std::vector<SonosControl::Room> rooms) {
                self->report += "rooms=" + std::to_string(rooms.size()) + "\n";
                self->rooms = std::move(rooms);
                self->ask();
            });
        });
    }
    void ask() {
        // Also ends the run when there are no rooms at all. With two rooms, the index goes 0, 1, 2
        // and the third call writes the report.
        if (next >= rooms.size()) return finish();
        const SonosControl::Room room = rooms[next++];
        speakers.transportState(room, [self = shared_from_this(), room](std::optional<std::string> transport) {
            self->speakers.volume(room, [self, room, transport](std::optional<long long> volume) {
                // A room's line is added only after both answers, and the next room is asked after
                // that, so lines follow the order of the rooms. A missing transport state doesn't
                // stop the volume question.
                self->report += "  " + room.name + " @ " + room.ip + "  transport=" + transport.value_or("NO ANSWER") +
                                "  volume=" + (volume ? std::to_string(*volume) : std::string("NO ANSWER")) + "\n";
                self->ask();
            });
        });
    }
};
}  // namespace

void StartupHooks::installSonos(VerificationHooks& hooks, SonosControl& speakers) {
    // Each run makes a new probe, so it starts with an empty report at the first room.
    hooks.setMember(sonos, [&hooks, &speakers] { std::make_shared<SonosProbe>(hooks, speakers)->start(); });
}

}  // namespace orlen
