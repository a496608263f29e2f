#pragma once
// What the music tests share: the loopback base of a fixture listing and its
// entries.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "MediaServe/MeshWire.hpp"
#include "Music/DropboxMusic.hpp"
#include "Platform/Clock.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "support/FakeService.hpp"
#include "support/TestEnv.hpp"

namespace orlen::musictest {

inline const std::string base = "http://127.0.0.1:47110";

// A listed file whose title is its id.
inline MeshEntry listed(const std::string& id, const std::string& kind = "audio") {
    MeshEntry e;
    e.id = id;
    e.title = id;
    e.kind = kind;
    e.size = 4096;
    return e;
}

// What a store is made with in a test: a range client of the test's own,
// its own notification center, a clock and a time line for the passes'
// timers that move when told, and one loopback server standing in for
// MusicBrainz, Cover Art Archive and AcoustID (answering 404 to all until a
// test routes it). The MusicBrainz clients' pauses pass on a time of their
// own at once; AcoustID lookups keep their real pacing. No AcoustID key
// unless a test sets one.
struct Rig {
    HttpClient ranges{HTTPByteSource::clientOptions()};
    NotificationCenter notifications;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    HTTPByteSource::Limits limits{};
    test::FakeService lookupFake;
    RequestPacer musicBrainzPacer{RequestPacer::musicBrainzFloor};
    RequestPacer acoustIDPacer{AcoustID::minInterval};
    ProviderCooldown cooldown;
    EnvMap environment;
    std::filesystem::path temporary = test::freshFolder("music-copies");
    std::shared_ptr<std::atomic<double>> paused = std::make_shared<std::atomic<double>>(0);

    std::string serviceBase() const { return lookupFake.origin(); }
    DropboxMusic::Lookups lookups() {
        const ServiceBase base = *ServiceBase::parse(serviceBase());
        auto time = paused;
        return DropboxMusic::Lookups{base,
                                     base,
                                     "https://orlen.invalid/contact",
                                     "2.1",
                                     musicBrainzPacer,
                                     AcoustID::Setup{base, "https://orlen.invalid/contact", cooldown, acoustIDPacer,
                                                     Clock::system()},
                                     environment,
                                     timeline,
                                     temporary,
                                     [time] { return time->load(); },
                                     [time](double s) { time->store(time->load() + s); }};
    }
    DropboxMusic::Services services() { return {ranges, notifications, clock, limits, lookups()}; }
    // Moves the clock and then the passes' timers.
    void advance(double seconds) {
        clock->advance(seconds);
        timeline->advance(seconds);
    }
};

}  // namespace orlen::musictest
