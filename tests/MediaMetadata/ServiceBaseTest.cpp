#include <gtest/gtest.h>

#include <cstdlib>

#include "MediaMetadata/MusicBrainz.hpp"
#include "MediaMetadata/ServiceBase.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/RootInstance.hpp"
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
    EXPECT_EQ(ServiceBase::parse("http://[::1]:80")->host, "::1");
    for (const char* bad : {"http://api.example.org", "http://128.0.0.1", "http://127.0.0.1.example.org",
                            "ftp://127.0.0.1", "https://api.example.org/3/", "https://a.example.org?x=1",
                            "https://user@a.example.org", "https://a.example.org:0", "https://a.example.org:70000",
                            "https://", "api.example.org", "https://a.example.org:", ""}) {
        std::string why;
        EXPECT_FALSE(ServiceBase::parse(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

TEST(ServiceBase, TheEnvironmentOverridesTheSettingAndABadValueKeepsTheDefault) {
    Defaults settings("metadata-test", test::freshFolder("defaults"), Defaults::Mode::Memory);
    const char* variable = "ORLEN_TEST_SERVICE_BASE";
    unsetenv(variable);
    EXPECT_EQ(ServiceBase::configured(settings, "orlen.test.base", variable, "https://default.example.org").origin(),
              "https://default.example.org");
    settings.set("orlen.test.base", "https://setting.example.org");
    EXPECT_EQ(ServiceBase::configured(settings, "orlen.test.base", variable, "https://default.example.org").origin(),
              "https://setting.example.org");
    setenv(variable, "http://127.0.0.3:81", 1);
    EXPECT_EQ(ServiceBase::configured(settings, "orlen.test.base", variable, "https://default.example.org").origin(),
              "http://127.0.0.3:81");
    std::vector<std::string> lines;
    Log::setSink([](std::string_view line, void* out) { static_cast<std::vector<std::string>*>(out)->emplace_back(line); },
                 &lines);
    setenv(variable, "http://tmdb.example.org", 1);
    EXPECT_EQ(ServiceBase::configured(settings, "orlen.test.base", variable, "https://default.example.org").origin(),
              "https://default.example.org");
    Log::setSink(nullptr, nullptr);
    unsetenv(variable);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("plain http is accepted only for a loopback host"), std::string::npos) << lines[0];
}

TEST(ServiceBase, TheContactIsNeverEmpty) {
    Defaults settings("contact", test::freshFolder("contact"), Defaults::Mode::Memory);
    settings.set(MusicBrainz::contactSetting, "  ");
    EXPECT_FALSE(MusicBrainz::configuredContact(settings).empty());
    settings.set(MusicBrainz::contactSetting, "https://example.org/me");
    EXPECT_EQ(MusicBrainz::configuredContact(settings), "https://example.org/me");
    // The process's settings are the ones the entry bound.
    EXPECT_NE(MusicBrainz::configuredContact(), "https://example.org/me");
    RootInstance<Defaults>::Binding bound(settings);
    EXPECT_EQ(MusicBrainz::configuredContact(), "https://example.org/me");
}

}  // namespace
}  // namespace orlen
