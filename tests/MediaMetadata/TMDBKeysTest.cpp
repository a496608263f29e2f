#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "MediaMetadata/TMDB.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/SecretKeychain.hpp"
#include "support/EnvScope.hpp"
#include "support/FakeService.hpp"
#include "support/Keyring.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

const std::string bullets = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

std::filesystem::path keyFile() { return Environment::dataHome() / "Orlen" / "tmdb-key.txt"; }

void writeKeyFile(const std::string& text) {
    std::filesystem::create_directories(keyFile().parent_path());
    std::ofstream(keyFile()) << text;
}

// The user's keyring of the suite's private session, with the TMDB item
// cleared before and after; no key in the environment or on disk.
class TMDBKeys : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason = test::keyringUnusable();
        if (!reason.empty()) GTEST_SKIP() << reason;
        previous = Keychain::current();
        Keychain::install(std::make_shared<SecretKeychain>());
        clearItem();
        TMDB::dropKeyCache();
        armed = true;
    }
    void TearDown() override {
        if (!armed) return;
        clearItem();
        std::filesystem::remove(keyFile());
        TMDB::dropKeyCache();
        Keychain::install(previous);
    }
    void clearItem() { Keychain::current()->erase(TMDB::keychainService, TMDB::keychainAccount); }
    static void storeWithSecretTool(const std::string& key) {
        auto r = test::run({"/bin/sh", "-c",
                            "printf %s \"$1\" | secret-tool store --label=tmdb service com.marivone.orlen account "
                            "tmdb-api-key",
                            "sh", key});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    test::EnvScope noEnvKey{TMDB::keyVariable, nullptr};
    std::shared_ptr<Keychain> previous;
    bool armed = false;
};

TEST_F(TMDBKeys, TheEnvironmentWinsUntrimmedButAnEmptyValueFallsThrough) {
    ASSERT_TRUE(TMDB::storeKeyInKeychain("keyring-key-9876"));
    {
        test::EnvScope empty(TMDB::keyVariable, "");
        auto installed = TMDB::installedKey();
        ASSERT_TRUE(installed);
        EXPECT_EQ(installed->source, TMDB::KeySource::keychain);
        EXPECT_EQ(installed->masked, bullets + "9876");
    }
    test::EnvScope spaced(TMDB::keyVariable, "  env-key-ab ");
    auto installed = TMDB::installedKey();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->source, TMDB::KeySource::environment);
    EXPECT_EQ(installed->masked, bullets + "-ab ");
    EXPECT_EQ(TMDB::humanDescription(TMDB::KeySource::keychain), "stored in your keyring");
    EXPECT_TRUE(TMDB::isRemovableByApp(TMDB::KeySource::keychain));
    EXPECT_FALSE(TMDB::isRemovableByApp(TMDB::KeySource::environment));
}

TEST_F(TMDBKeys, ACachedMissFindsALaterFileButNotAnotherProcessesItemUntilDropped) {
    EXPECT_FALSE(TMDB::isConfigured());
    EXPECT_THROW(
        {
            try {
                TMDB client;
            } catch (const TMDB::Err& e) {
                EXPECT_EQ(e.kind(), TMDB::Err::Kind::noKey);
                EXPECT_STREQ(e.what(), "no TMDB API key: set TMDB_API_KEY, or store one beside the app");
                throw;
            }
        },
        TMDB::Err);

    writeKeyFile("\n  file-key-1234 \n");
    auto installed = TMDB::installedKey();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->source, TMDB::KeySource::file);
    EXPECT_EQ(installed->masked, bullets + "1234");

    storeWithSecretTool("  other-process-5678\n");
    EXPECT_EQ(TMDB::installedKey()->source, TMDB::KeySource::file);
    TMDB::dropKeyCache();
    installed = TMDB::installedKey();
    EXPECT_EQ(installed->source, TMDB::KeySource::keychain);
    EXPECT_EQ(installed->masked, bullets + "5678");
}

TEST_F(TMDBKeys, StoringDropsTheCacheAndRemovingNothingIsTrue) {
    EXPECT_EQ(TMDB::keyFromKeychain(2), std::nullopt);  // a miss, cached
    ASSERT_TRUE(TMDB::storeKeyInKeychain("stored-key-4321"));
    EXPECT_NO_THROW(TMDB{});
    EXPECT_EQ(TMDB::keyFromKeychain(2), "stored-key-4321");
    EXPECT_TRUE(TMDB::removeKeyFromKeychain());
    EXPECT_EQ(TMDB::keyFromKeychain(2), std::nullopt);
    EXPECT_TRUE(TMDB::removeKeyFromKeychain());
}

TEST_F(TMDBKeys, AKeyringThatNeverAnswersGivesNoneInTimeAndCachesNothing) {
    test::SilentBusName silent;
    ASSERT_TRUE(silent.owned());
    {
        test::EnvScope bus("SECRET_SERVICE_BUS_NAME", silent.name().c_str());
        Keychain::install(std::make_shared<SecretKeychain>());
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(TMDB::keyFromKeychain(2), std::nullopt);
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.9);
    }
    Keychain::install(std::make_shared<SecretKeychain>());
    storeWithSecretTool("answered-later");
    // Had the silence been cached as "no key", this would still be none.
    EXPECT_EQ(TMDB::keyFromKeychain(2), "answered-later");
}

TEST(TMDBKeyMask, BulletsThenTheLastFourCharacters) {
    EXPECT_EQ(TMDB::masked("abc"), bullets);
    EXPECT_EQ(TMDB::masked(""), bullets);
    EXPECT_EQ(TMDB::masked("abcd"), bullets + "abcd");
    EXPECT_EQ(TMDB::masked("0123456789"), bullets + "6789");
    EXPECT_EQ(TMDB::masked("xxcafe\u0301"), bullets + "cafe\u0301");
}

TEST(TMDBKeyTest, OneRequestToConfigurationMapsTheStatus) {
    test::FakeService fake;
    auto base = *ServiceBase::parse(fake.origin());
    TMDB::Endpoints where{base, base};
    struct Case {
        test::FakeReply reply;
        ProviderKeyState want;
    };
    test::FakeReply hang;
    hang.hang = true;
    const Case cases[] = {
        {test::FakeReply::json("{}"), ProviderKeyState::works},
        {test::FakeReply::withStatus(404), ProviderKeyState::invalid},
        {test::FakeReply::withStatus(401), ProviderKeyState::invalid},
        {test::FakeReply::withStatus(429, {{"Retry-After", "3"}}), ProviderKeyState::rateLimited},
        {test::FakeReply::withStatus(500), ProviderKeyState::serviceError},
        {hang, ProviderKeyState::offline},
    };
    HttpClient session;
    std::size_t sent = 0;
    for (auto& c : cases) {
        fake.route("/3/configuration", c.reply);
        EXPECT_EQ(TMDB::keyState("the-key", session, 0.2, where), c.want) << rawValue(c.want);
        EXPECT_EQ(fake.count(), ++sent);
        EXPECT_EQ(fake.requests().back().param("api_key"), "the-key");
    }
}

TEST(TMDBKeyTest, WithoutAnInstalledKeyNothingIsSent) {
    test::FakeService fake;
    test::EnvScope base(TMDB::apiBaseVariable, fake.origin().c_str());
    test::EnvScope noKey(TMDB::keyVariable, nullptr);
    TMDB::dropKeyCache();  // the test instance's keychain is memory and empty
    EXPECT_EQ(TMDB::installedKeyState(), ProviderKeyState::missing);
    EXPECT_EQ(TMDB::validateInstalled(), TMDB::KeyCheck::rejected);
    EXPECT_EQ(fake.count(), 0u);
    {
        test::EnvScope key(TMDB::keyVariable, "env-key");
        fake.route("/3/configuration", test::FakeReply::withStatus(401));
        EXPECT_EQ(TMDB::validateInstalled(), TMDB::KeyCheck::rejected);
        EXPECT_EQ(fake.count(), 1u);
    }
    TMDB::dropKeyCache();
}

}  // namespace
}  // namespace orlen
