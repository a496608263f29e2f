// The review renders' samples: the switches read from an environment, the
// seeded key state read from a verify suite in memory at each question, and
// the sample folders and links.
#include <gtest/gtest.h>

#include "Platform/Defaults.hpp"
#include "Settings/RenderSample.hpp"
#include "Settings/RenderSampleSettings.hpp"
#include "SettingsVerify/SettingsVerify.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;

namespace {

// The order matters: a sample name carries the one-based position of the matching root, so Films
// is folder 1 and Home Video is folder 2.
const std::vector<std::string> sampleRoots{"/media/Sample Media/Films", "/media/Sample Media/Home Video"};
const std::string offlineSentence =
    "This computer could not reach Streaming Availability. The key stays saved. Orlen tries again in a few hours.";

struct Suite {
    // Each test makes its own Suite, so a seed written in one is not there in the next. A sample
    // built on this store sees what is written to it later.
    Defaults store{"com.marivone.orlen.verify-settings.4242", test::freshFolder("verify-suite"), Defaults::Mode::Memory};
};

TEST(RenderSample, SwitchesOverEnvironments) {
    struct Case {
        const char* what;
        EnvMap environment;
        // on stands for the settings render alone, while anyRender is also true for the home,
        // sidebar and coming soon renders. A switch with empty text counts as off.
        bool on, anyRender;
        // Three answers: nullopt while no render is on, whatever the account word says; true for
        // the exact text signed-in; false for a render with no account word or another one,
        // Signed-in with a capital included.
        std::optional<bool> account;
    } cases[] = {
        {"nothing set", {}, false, false, std::nullopt},
        {"an account without a render", {{"ORLEN_VERIFY_ACCOUNT", "signed-in"}}, false, false, std::nullopt},
        {"empty values", {{"ORLEN_VERIFY_SETTINGS_RENDER", ""}, {"ORLEN_VERIFY_HOME_RENDER", ""}}, false, false,
         std::nullopt},
        {"home render only", {{"ORLEN_VERIFY_HOME_RENDER", "1"}}, false, true, false},
        {"home render, signed in", {{"ORLEN_VERIFY_HOME_RENDER", "1"}, {"ORLEN_VERIFY_ACCOUNT", "signed-in"}}, false,
         true, true},
        {"sidebar render, other account word",
         {{"ORLEN_VERIFY_SIDEBAR_RENDER", "yes"}, {"ORLEN_VERIFY_ACCOUNT", "Signed-in"}}, false, true, false},
        {"coming soon render", {{"ORLEN_VERIFY_COMINGSOON_RENDER", "1"}}, false, true, false},
        {"settings render", {{"ORLEN_VERIFY_SETTINGS_RENDER", "rows"}}, true, true, false},
    };
    Suite suite;
    // Seeded once for all the cases, so where a case reads no key state the switches are the
    // reason and not an empty suite.
    suite.store.set(RenderSampleSettings::providerKeyState.key(), "offline");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RenderSample sample(SettingsVerify::read(c.environment), suite.store);
        EXPECT_EQ(sample.on(), c.on);
        EXPECT_EQ(sample.anyRender(), c.anyRender);
        EXPECT_EQ(sample.accountSignedIn(), c.account);
        EXPECT_FALSE(sample.loadingPhase());
        // The seeded state reaches only the settings render.
        EXPECT_EQ(sample.providerKeyState().has_value(), c.on);
        EXPECT_EQ(sample.watchingProblem().has_value(), c.on);
        if (!c.on) {
            // With the settings render off, folder and link hand their input back unchanged, even
            // for a path that is outside the roots.
            EXPECT_EQ(sample.folder(sampleRoots[1], sampleRoots), sampleRoots[1]);
            EXPECT_EQ(sample.folder(std::optional<std::string>("/elsewhere"), sampleRoots), "/elsewhere");
            EXPECT_EQ(sample.link("https://h:8080/p?q=1"), "https://h:8080/p?q=1");
        }
    }
}

TEST(RenderSample, SampleFoldersAndLinksDuringTheSettingsRender) {
    Suite suite;
    RenderSample sample(SettingsVerify::read({{"ORLEN_VERIFY_SETTINGS_RENDER", "1"}}), suite.store);
    EXPECT_EQ(sample.folder(sampleRoots[1], sampleRoots), "Sample folder 2");
    EXPECT_EQ(sample.folder(sampleRoots[0], sampleRoots), "Sample folder 1");
    // A folder that matches no root, or an empty list of roots, falls back to number 1, so the
    // given path stays out of the render.
    EXPECT_EQ(sample.folder("/media/Elsewhere", sampleRoots), "Sample folder 1");
    EXPECT_EQ(sample.folder("/media/Elsewhere", {}), "Sample folder 1");
    // The first equal root decides.
    EXPECT_EQ(sample.folder("/b", {"/a", "/b", "/b"}), "Sample folder 2");
    // An empty optional stays empty: without a folder there is nothing to name, and the fallback
    // to number 1 does not apply.
    EXPECT_EQ(sample.folder(std::optional<std::string>(), sampleRoots), std::nullopt);
    EXPECT_EQ(sample.folder(std::optional<std::string>(sampleRoots[1]), sampleRoots), "Sample folder 2");
    EXPECT_EQ(std::vector<std::string>(RenderSample::dropboxFolders.begin(), RenderSample::dropboxFolders.end()),
              (std::vector<std::string>{"Sample folder 1", "Sample folder 2"}));

    const struct {
        std::string in, out;
    } links[] = {
        {"https://h:8080/p?q=1", "https://sample-computer.local:50000/p?q=1"},
        {"http://user@192.168.1.20/a%20b/c?x=%2F#top", "http://user@sample-computer.local:50000/a%20b/c?x=%2F#top"},
        {"orlen://host", "orlen://sample-computer.local:50000"},
        // Texts that do not read as a URL with a place for a host.
        {"not a url", "not a url"},
        {"", ""},
        {"https://[bad/", "https://[bad/"},
        {"mailto:sam@example.com", "mailto:sam@example.com"},
    };
    for (const auto& l : links) EXPECT_EQ(sample.link(l.in), l.out) << l.in;

    // The loading phase is set by the caller and comes from neither the environment nor the suite.
    sample.setLoadingPhase(true);
    EXPECT_TRUE(sample.loadingPhase());
}

TEST(RenderSample, SeededKeyStateIsReadAtEachQuestion) {
    Suite suite;
    // One sample serves the whole table and is built before the first seed is written, so a state
    // remembered from construction would fail at the offline row.
    RenderSample sample(SettingsVerify::read({{"ORLEN_VERIFY_SETTINGS_RENDER", "1"}}), suite.store);
    const struct {
        std::optional<std::string> seed;
        // nullopt stands both for no seed and for text that is not the exact spelling of a state:
        // offline gives a state, Offline does not.
        std::optional<ProviderKeyState> state;
        // A state need not be a problem: works and missing have no sentence, and without a state
        // there is none either.
        std::optional<std::string> problem;
    } seeds[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {"offline", ProviderKeyState::offline, offlineSentence},
        {"Offline", std::nullopt, std::nullopt},
        {"works", ProviderKeyState::works, std::nullopt},
        {"missing", ProviderKeyState::missing, std::nullopt},
        {"invalid", ProviderKeyState::invalid,
         "Streaming Availability did not accept the saved key. Paste a new one below."},
        {"rateLimited", ProviderKeyState::rateLimited,
         "Streaming Availability asked Orlen to pause briefly. Orlen checks again within about 10 minutes."},
        {"quotaUsed", ProviderKeyState::quotaUsed,
         "The family's free Streaming Availability requests for this month are used up; Orlen checks once a day "
         "until they reset."},
        {"serviceError", ProviderKeyState::serviceError,
         "Streaming Availability gave Orlen an unexpected answer. The key stays saved. Orlen tries again in a few "
         "hours."},
    };
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.seed.value_or("(none)"));
        // A row without a seed removes the key instead of storing empty text, so no earlier value
        // can answer for it.
        if (s.seed) suite.store.set(RenderSampleSettings::providerKeyState.key(), *s.seed);
        else suite.store.remove(RenderSampleSettings::providerKeyState.key());
        EXPECT_EQ(sample.providerKeyState(), s.state);
        EXPECT_EQ(sample.watchingProblem(), s.problem);
    }
    // A value that is not text reads as no state.
    suite.store.set(RenderSampleSettings::providerKeyState.key(), 3);
    EXPECT_EQ(sample.providerKeyState(), std::nullopt);
}

}  // namespace
