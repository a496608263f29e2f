/*
 * Checks how service addresses are parsed, how a setting replaces a default address, and how the
 * metadata clients follow their settings. Addresses are compared through their origin text, so
 * scheme, host and port are judged together. Settings sit in a memory-mode store under a fresh
 * folder, and a test changes them between calls on the same objects. The expected results
 * therefore depend on each getter reading the setting again when it is called.
 */
#include <gtest/gtest.h>

#include "MediaMetadata/MetadataClients.hpp"
#include "MediaMetadata/MusicBrainz.hpp"
#include "Platform/ServiceBase.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/Log.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

TEST(ServiceBase, SchemeHostAndPortOnlyAndPlainHttpOnlyOnLoopback) {
    const std::pair<const char*, const char*> good[] = {
        {"https://api.themoviedb.org", "https://api.themoviedb.org"},
        {"HTTPS://api.example.org:8443/", "https://api.example.org:8443"},
        {"http://127.0.0.9:5000", "http://127.0.0.9:5000"},
        {"http://localhost", "http://localhost"},
        {"http://[::1]:80", "http://[::1]:80"},
    };
    for (auto& [text, origin] : good) {
        auto base = ServiceBase::parse(text);
        ASSERT_TRUE(base) << text;
        EXPECT_EQ(base->origin(), origin);
    }
    // The host field holds the bare IPv6 address, while the origin above puts the brackets back.
    EXPECT_EQ(ServiceBase::parse("http://[::1]:80")->host, "::1");
    // 127.0.0.1.example.org is a name that merely begins like a loopback address, so a prefix
    // check would wrongly accept it. Ports 0 and 70000 lie outside 1 to 65535, and a colon with no
    // port after it is refused too.
    for (const char* bad : {"http://api.example.org", "http://128.0.0.1", "http://127.0.0.1.example.org",
                            "ftp://127.0.0.1", "https://api.example.org/3/", "https://a.example.org?x=1",
                            "https://user@a.example.org", "https://a.example.org:0", "https://a.example.org:70000",
                            "https://", "api.example.org", "https://a.example.org:", ""}) {
        std::string why;
        EXPECT_FALSE(ServiceBase::parse(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

TEST(ServiceBase, TheSettingGivesTheAddressAndABadValueKeepsTheDefault) {
    Defaults settings("metadata-test", test::freshFolder("defaults"), Defaults::Mode::Memory);
    static constexpr Setting<std::string> base{"orlen.test.base", ""};
    // Parses anew at each call, so every change of the setting below shows in the next result.
    auto configured = [&] { return ServiceBase::configured(settings, base, "https://default.example.org").origin(); };
    EXPECT_EQ(configured(), "https://default.example.org");
    settings.set("orlen.test.base", "");
    EXPECT_EQ(configured(), "https://default.example.org");
    settings.set("orlen.test.base", "https://setting.example.org");
    EXPECT_EQ(configured(), "https://setting.example.org");
    settings.set("orlen.test.base", "http://127.0.0.3:81/");
    EXPECT_EQ(configured(), "http://127.0.0.3:81");
    std::vector<std::string> lines;
    // The lambda captures nothing and gets the vector through the context pointer. It is installed
    // just before the bad value, so the one configured() call accounts for the single expected
    // line.
    Log::setSink([](std::string_view line, void* out) { static_cast<std::vector<std::string>*>(out)->emplace_back(line); },
                 &lines);
    settings.set("orlen.test.base", "http://tmdb.example.org");
    EXPECT_EQ(configured(), "https://default.example.org");
    // The sink points at a local vector, so it must be removed before the test returns.
    Log::setSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("plain http is accepted only for a loopback host"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("orlen.test.base"), std::string::npos) << lines[0];
}

TEST(ServiceBase, TheMetadataClientsTakeTheirAddressesAndContactFromTheirSettings) {
    Defaults settings("metadata-test", test::freshFolder("defaults"), Defaults::Mode::Memory);
    MetadataClients clients(settings, std::make_shared<MemoryKeychain>(), {}, std::make_shared<ManualClock>());
    EXPECT_EQ(clients.tmdbEndpoints().api.origin(), TMDB::defaultApiBase);
    EXPECT_EQ(clients.tmdbEndpoints().image.origin(), TMDB::defaultImageBase);
    EXPECT_EQ(clients.musicBrainzBase().origin(), MusicBrainz::defaultBase);
    EXPECT_EQ(clients.coverArtBase().origin(), CoverArtArchive::defaultBase);
    EXPECT_EQ(clients.contact(), MusicBrainz::projectPage());
    EXPECT_FALSE(clients.contact().empty());

    // The clients already exist here: values taken at construction would still give the defaults
    // below.
    settings.set("orlen.tmdb.apiBase", "http://127.0.0.1:8001");
    settings.set("orlen.tmdb.imageBase", "http://127.0.0.1:8002");
    settings.set("orlen.musicbrainz.base", "http://[::1]:8003");
    settings.set("orlen.coverart.base", "https://covers.example.org");
    EXPECT_EQ(clients.tmdbEndpoints().api.origin(), "http://127.0.0.1:8001");
    EXPECT_EQ(clients.tmdbEndpoints().image.origin(), "http://127.0.0.1:8002");
    EXPECT_EQ(clients.musicBrainzBase().origin(), "http://[::1]:8003");
    EXPECT_EQ(clients.enricherOptions().coverArtBase->origin(), "https://covers.example.org");

    // A contact of spaces alone counts as unset and gives the project page again.
    settings.set("orlen.metadata.contact", "  ");
    EXPECT_EQ(clients.contact(), MusicBrainz::projectPage());
    settings.set("orlen.metadata.contact", "https://example.org/me");
    EXPECT_EQ(clients.contact(), "https://example.org/me");
    EXPECT_EQ(clients.enricherOptions().contact, "https://example.org/me");
    // The contact also ends up in the user agent of the library's MusicBrainz client.
    EXPECT_EQ(clients.libraryMusicBrainz()->userAgent(), "OrlenMediaLibrary/0.1 ( https://example.org/me )");
}

}  // namespace
}  // namespace orlen
