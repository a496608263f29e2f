#pragma once
// What the metadata tests share: clients pointed at a loopback fake.
#include <memory>
#include <string>
#include <vector>

#include "Core/Json.hpp"
#include "MediaMetadata/ProviderCooldown.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "support/FakeService.hpp"

namespace orlen::test {

inline TMDB::Endpoints endpointsOf(const FakeService& fake) {
    auto base = *ServiceBase::parse(fake.origin());
    return {base, base};
}

// A TMDB client of the fake that never waits: its own cooldown table and no pauses.
inline std::unique_ptr<TMDB> tmdbOf(const FakeService& fake, ProviderCooldown& table) {
    auto client = std::make_unique<TMDB>("test-key", endpointsOf(fake), table, Clock::system());
    client->setPause([](double) {});
    return client;
}

// MusicBrainz's answer to a recording search: LIST as its "recordings".
inline FakeReply recordings(std::vector<json::Value> list) {
    json::Value body = json::Value::object();
    body["recordings"] = json::Value(list);
    return FakeReply::json(body.dump());
}

}  // namespace orlen::test
