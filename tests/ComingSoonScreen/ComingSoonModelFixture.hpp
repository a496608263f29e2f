/*
 * A test may call stores() to choose and fill the stores, then model() to build the model over
 * them; model() makes plain stores itself when none exist. The stores and the trace belong to the
 * fixture, so they outlive a model held in the test body. What the model would open in a browser
 * is collected in a list for the test to read.
 */
#pragma once
// The Coming Soon model over real Up Next and arrivals stores (a real ledger
// on the test's own support folder, a manual time line), its layout kept in
// memory, its trace in a folder of the test's own and the browser recorded.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../UpNext/UpNextFixture.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "Platform/Keychain.hpp"
#include "support/Waits.hpp"

namespace orlen {

namespace fs = std::filesystem;

// The ledger, routes, time line and support folder used below come from the base fixture.
class ComingSoonModelFixture : public upnexttest::UpNextFixture {
protected:
    fs::path traceFolder = test::freshFolder("comingsoon-trace");
    // Members are initialised in the order they are declared, so the folder has to stay above the
    // file built from it.
    fs::path traceFile = traceFolder / "orlen-comingsoon.txt";
    Defaults layoutStore{"comingsoon-layout", support, Defaults::Mode::Memory};
    std::unique_ptr<UpNextLedgerStore> store;
    std::unique_ptr<ArrivalsStore> arrivals;
    std::unique_ptr<ComingSoonTrace> trace;
    // Addresses handed to the browser callback, in order; no browser starts.
    std::vector<std::string> browsed;
    // Asked at every build; a test may look at the route from here.
    std::function<void()> onCalendar;
    ChannelState channels{std::string("channels"), defaults};

    // With fixtures the stores run on built-in content. Without them the older-files step has to
    // come before the store is made.
    void stores(bool fixtures) {
        if (fixtures) {
            store = makeStore(UpNextRun{true, std::nullopt});
        } else {
            madeWithoutOlderFiles();
            store = makeStore();
        }
        ArrivalsStore::Services services;
        services.support = support;
        services.fixtures = fixtures;
        services.transport = StreamingAvailability::over();
        // The base is a loopback address and the keychain lives in memory, so neither a public
        // service nor the system's own keychain is involved.
        services.setup.base = *ServiceBase::parse("http://127.0.0.1:9");
        services.setup.keychain = std::make_shared<MemoryKeychain>();
        services.log = [](std::string_view) {};
        arrivals = std::make_unique<ArrivalsStore>(time, std::move(services));
        // Delivers what the stores queued while starting, before a model watches them. A failure
        // here leaves stores(), not the calling test, because ASSERT returns from the function it
        // stands in.
        ASSERT_TRUE(test::drainMainLoop());
    }

    // Leaving forcedLayout unset lets the stored layout decide.
    std::unique_ptr<ComingSoonModel> model(bool verifying = true, std::optional<std::string> forcedLayout = {}) {
        if (!store) stores(false);
        // Another call replaces the trace object but keeps the same file.
        trace = std::make_unique<ComingSoonTrace>(verifying, time, traceFile);
        return std::make_unique<ComingSoonModel>(ComingSoonModel::Services{
            *store,
            *arrivals,
            *ledger,
            *routes,
            time,
            layoutStore,
            [this](const std::string& id) { return ChannelCatalog::channel(id, defaults); },
            ChannelSearch::publicSites(),
            [this] {
                // The hook runs before the calendar is returned, so a test can act in the middle
                // of the model's construction.
                if (onCalendar) onCalendar();
                return *ComingSoonFeed::screenCalendar("UTC");
            },
            ComingSoonSources{},
            *trace,
            std::move(forcedLayout),
            [this](const std::string& address) { browsed.push_back(address); },
        });
    }

    static FollowedShow followed(std::int64_t id, std::string name, std::string channel) {
        FollowedShow show;
        show.tmdbID = id;
        show.name = std::move(name);
        show.channelID = std::move(channel);
        return show;
    }
    static TVmazeAiring airingOn(std::string day, std::int64_t number) {
        TVmazeAiring a;
        a.season = 1;
        a.number = number;
        a.name = "Episode " + std::to_string(number);
        a.airDate = std::move(day);
        a.kind = TVmazeAiring::Kind::streaming;
        return a;
    }
    static StreamingAvailabilityArrival arrival(std::int64_t tmdb) {
        StreamingAvailabilityArrival a;
        a.showID = "sa" + std::to_string(tmdb);
        a.title = "Arriving";
        a.tmdbMovieID = tmdb;
        a.serviceID = "netflix";
        a.serviceName = "Netflix";
        a.channelID = "netflix";
        // One day after the start, so the arrival lies ahead of the manual clock.
        a.timestamp = static_cast<std::int64_t>(kStart) + 86'400;
        return a;
    }
};

}  // namespace orlen
