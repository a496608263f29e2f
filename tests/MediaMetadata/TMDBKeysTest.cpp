/*
 * Checks where the TMDB key is looked for and how it is stored, masked and tried out. A key source
 * asks the environment first, then the keyring, then the key file, and remembers what the keyring
 * said until its cache is dropped. Most tests use the real keyring of a private session, some
 * through wrappers that swap the store or hold its reads back; the rest need only a fake service
 * or an in-memory keyring. Tests that change the keyring from outside the source depend on that
 * cache, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>

#include "MediaMetadata/ProviderCooldown.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/TMDBKeySource.hpp"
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

// Eight bullets whatever the key's length, so the mask does not give the length away.
const std::string bullets = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

std::filesystem::path keyFile() { return Environment::dataHome() / "Orlen" / "tmdb-key.txt"; }

// The directory may exist already, and old content is replaced. The stream is a temporary, closed
// at the end of its statement, so the text is written out before the next read.
void writeKeyFile(const std::string& text) {
    std::filesystem::create_directories(keyFile().parent_path());
    std::ofstream(keyFile()) << text;
}

// How long a read of the session's keyring may take here: it serves every
// suite of the run, and on a loaded machine it can take longer than the
// program's 2 s, after which a source would find no key.
constexpr double sessionKeyringWait = 30;

// The user's keyring of the suite's private session, with the TMDB item
// cleared before and after; no key in the environment or on disk.
class TMDBKeys : public ::testing::Test {
protected:
    // TearDown runs even after a skip, when keychain is still null; armed is set last so that it
    // then leaves everything alone.
    void SetUp() override {
        std::string reason = test::keyringUnusable();
        if (!reason.empty()) GTEST_SKIP() << reason;
        keychain = std::make_shared<SecretKeychain>();
        keys = std::make_unique<TMDBKeySource>(keychain, sessionKeyringWait);
        // An item left by an earlier test would otherwise be found ahead of the key file.
        clearItem();
        armed = true;
    }
    void TearDown() override {
        if (!armed) return;
        clearItem();
        // Removing a file that is not there is no error, so tests that wrote none need no special
        // case.
        std::filesystem::remove(keyFile());
    }
    void clearItem() { keychain->erase(TMDB::keychainService, TMDB::keychainAccount); }
    // Stores the item from another process, so no key source in this one learns of the change and
    // drops its cache. The key travels as $1, with "sh" filling $0, so the shell does not
    // interpret its characters, and printf %s adds no newline of its own.
    static void storeWithSecretTool(const std::string& key) {
        auto r = test::run({"/bin/sh", "-c",
                            "printf %s \"$1\" | secret-tool store --label=tmdb service com.marivone.orlen account "
                            "tmdb-api-key",
                            "sh", key});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Held by the fixture object, so the variable is unset throughout SetUp, the test and
    // TearDown; a scope opened inside a test nests within it.
    test::EnvScope noEnvKey{TMDB::keyVariable, nullptr};
    std::shared_ptr<Keychain> keychain;
    std::unique_ptr<TMDBKeySource> keys;
    bool armed = false;
};

TEST_F(TMDBKeys, TheEnvironmentWinsUntrimmedButAnEmptyValueFallsThrough) {
    // With a key in the keyring, a fall through from the empty variable shows up as the keychain
    // source.
    ASSERT_TRUE(keys->storeInKeychain("keyring-key-9876"));
    {
        test::EnvScope empty(TMDB::keyVariable, "");
        auto installed = keys->installedKey();
        ASSERT_TRUE(installed);
        EXPECT_EQ(installed->source, TMDB::KeySource::keychain);
        EXPECT_EQ(installed->masked, bullets + "9876");
    }
    test::EnvScope spaced(TMDB::keyVariable, "  env-key-ab ");
    auto installed = keys->installedKey();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->source, TMDB::KeySource::environment);
    // The last four characters are "-ab " with the trailing space, which shows that the value was
    // not trimmed.
    EXPECT_EQ(installed->masked, bullets + "-ab ");
    EXPECT_EQ(TMDB::humanDescription(TMDB::KeySource::keychain), "stored in your keyring");
    EXPECT_TRUE(TMDB::isRemovableByApp(TMDB::KeySource::keychain));
    EXPECT_FALSE(TMDB::isRemovableByApp(TMDB::KeySource::environment));
}

TEST_F(TMDBKeys, ACachedMissFindsALaterFileButNotAnotherProcessesItemUntilDropped) {
    // This first look finds nothing and leaves the keyring's miss in the cache, which the later
    // steps rely on.
    EXPECT_FALSE(keys->isConfigured());
    EXPECT_EQ(keys->installed(), std::nullopt);
    ProviderCooldown table;
    auto base = *ServiceBase::parse("http://127.0.0.1:9");
    EXPECT_THROW(
        {
            try {
                // The empty key makes the constructor throw, so nothing is sent to the address.
                // The inner catch checks the kind and the message, then rethrows for EXPECT_THROW
                // to see.
                TMDB client("", TMDB::Endpoints{base, base}, table, Clock::system());
            } catch (const TMDB::Err& e) {
                EXPECT_EQ(e.kind(), TMDB::Err::Kind::noKey);
                EXPECT_STREQ(e.what(), "no TMDB API key: set TMDB_API_KEY, or store one beside the app");
                throw;
            }
        },
        TMDB::Err);

    // The file is read afresh despite the cached miss, and the blanks around its key are trimmed:
    // the mask ends in "1234", not in a space.
    writeKeyFile("\n  file-key-1234 \n");
    auto installed = keys->installedKey();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->source, TMDB::KeySource::file);
    EXPECT_EQ(installed->masked, bullets + "1234");

    storeWithSecretTool("  other-process-5678\n");
    // The keyring would win over the file, but this source still holds its miss and does not ask
    // again.
    EXPECT_EQ(keys->installedKey()->source, TMDB::KeySource::file);
    // Another source of its own has no cached miss.
    EXPECT_EQ(TMDBKeySource(keychain, sessionKeyringWait).installedKey()->source, TMDB::KeySource::keychain);
    // Once the miss is forgotten the keyring is asked again and comes ahead of the file, which is
    // still there.
    keys->dropCache();
    installed = keys->installedKey();
    EXPECT_EQ(installed->source, TMDB::KeySource::keychain);
    EXPECT_EQ(installed->masked, bullets + "5678");
}

TEST_F(TMDBKeys, StoringDropsTheCacheAndRemovingNothingIsTrue) {
    EXPECT_EQ(keys->fromKeychain(sessionKeyringWait), std::nullopt);  // a miss, cached
    ASSERT_TRUE(keys->storeInKeychain("stored-key-4321"));
    // Storing through the source forgets the miss cached above; otherwise this would still be
    // none.
    EXPECT_EQ(keys->installed(), std::make_pair(TMDB::KeySource::keychain, std::string("stored-key-4321")));
    EXPECT_EQ(keys->fromKeychain(sessionKeyringWait), "stored-key-4321");
    // The read between the two removals shows that the first also cleared the cached key. The
    // second has nothing left to remove and still answers true.
    EXPECT_TRUE(keys->removeFromKeychain());
    EXPECT_EQ(keys->fromKeychain(sessionKeyringWait), std::nullopt);
    EXPECT_TRUE(keys->removeFromKeychain());
}

// A keyring whose store can be exchanged while a source holds it.
class ExchangedKeychain final : public Keychain {
public:
    // Must be called before the first read, since the store starts out null and the other methods
    // use it unchecked.
    void use(std::shared_ptr<Keychain> store) {
        std::lock_guard g(lock_);
        store_ = std::move(store);
    }
    KeychainLookup lookup(const std::string& s, const std::string& a) override { return store()->lookup(s, a); }
    KeychainRemoval erase(const std::string& s, const std::string& a) override { return store()->erase(s, a); }
    std::optional<std::string> get(const std::string& s, const std::string& a) override { return store()->get(s, a); }
    bool set(const std::string& s, const std::string& a, const std::string& v) override { return store()->set(s, a, v); }
    bool remove(const std::string& s, const std::string& a) override { return store()->remove(s, a); }
    std::vector<std::string> accounts(const std::string& s) override { return store()->accounts(s); }

private:
    // Hands out a shared pointer and lets the lock go before the store is called. A read that
    // hangs therefore does not block use(), and the store it runs on stays alive until it returns,
    // even if exchanged meanwhile.
    std::shared_ptr<Keychain> store() {
        std::lock_guard g(lock_);
        return store_;
    }
    std::mutex lock_;
    std::shared_ptr<Keychain> store_;
};

TEST_F(TMDBKeys, AKeyringThatNeverAnswersGivesNoneInTimeAndCachesNothing) {
    test::SilentBusName silent;
    ASSERT_TRUE(silent.owned());
    auto exchanged = std::make_shared<ExchangedKeychain>();
    // Replaces only the key source; the fixture's own keychain stays, so TearDown still clears the
    // session's item.
    keys = std::make_unique<TMDBKeySource>(exchanged);
    {
        test::EnvScope bus("SECRET_SERVICE_BUS_NAME", silent.name().c_str());
        exchanged->use(std::make_shared<SecretKeychain>());
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(keys->fromKeychain(2), std::nullopt);
        // The lower bound shows that the wait was really spent and the read did not just fail at
        // once; 1.9 leaves a little room below the 2 s asked for.
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.9);
    }
    // Made after the bus name is restored, so this store reaches the session's keyring again.
    exchanged->use(std::make_shared<SecretKeychain>());
    storeWithSecretTool("answered-later");
    // Had the silence been cached as "no key", this would still be none.
    EXPECT_EQ(keys->fromKeychain(sessionKeyringWait), "answered-later");
}

// The session's keyring behind reads held until the test lets them go.
class HeldKeychain final : public Keychain {
public:
    explicit HeldKeychain(std::shared_ptr<Keychain> store) : store_(std::move(store)) {}
    // Counts and announces the read before it blocks, so asked() can see a read that is still
    // held. The wait gives up the lock while it sleeps, and the real lookup runs outside it. Only
    // lookup is held back; the other calls go straight through.
    KeychainLookup lookup(const std::string& s, const std::string& a) override {
        {
            std::unique_lock l(lock_);
            ++lookups_;
            changed_.notify_all();
            changed_.wait(l, [&] { return released_; });
        }
        return store_->lookup(s, a);
    }
    KeychainRemoval erase(const std::string& s, const std::string& a) override { return store_->erase(s, a); }
    std::optional<std::string> get(const std::string& s, const std::string& a) override { return store_->get(s, a); }
    bool set(const std::string& s, const std::string& a, const std::string& v) override { return store_->set(s, a, v); }
    bool remove(const std::string& s, const std::string& a) override { return store_->remove(s, a); }
    std::vector<std::string> accounts(const std::string& s) override { return store_->accounts(s); }
    // Whether `n` lookups have begun within as long as a read may take here.
    bool asked(int n) {
        std::unique_lock l(lock_);
        // The condition is tested before any waiting, so reads that began earlier count too; false
        // means the time ran out.
        return changed_.wait_for(l, std::chrono::duration<double>(sessionKeyringWait), [&] { return lookups_ >= n; });
    }
    // Cannot be undone: held reads go on, and later ones pass without stopping.
    void release() {
        {
            std::lock_guard g(lock_);
            released_ = true;
        }
        // Wakes all waiters, since several reads may be held at once.
        changed_.notify_all();
    }
    int lookups() {
        std::lock_guard g(lock_);
        return lookups_;
    }

private:
    std::shared_ptr<Keychain> store_;
    std::mutex lock_;
    std::condition_variable changed_;
    int lookups_ = 0;
    bool released_ = false;
};

// The ladder's keyring wait is the one its maker gave: a source allowed a
// short one gives the silent keyring up for the key file; one allowed longer
// takes the keyring's answer when it comes, after that, ahead of the file.
TEST_F(TMDBKeys, ASourceAllowedALongerWaitTakesTheKeyringsLateAnswer) {
    ASSERT_TRUE(keys->storeInKeychain("late-key-2468"));
    writeKeyFile("file-key-1357\n");
    auto held = std::make_shared<HeldKeychain>(keychain);
    // Its read stays held, so after 0.2 s it moves on to the key file.
    TMDBKeySource hasty(held, 0.2);
    EXPECT_EQ(hasty.installed(), std::make_pair(TMDB::KeySource::file, std::string("file-key-1357")));
    TMDBKeySource patient(held, sessionKeyringWait);
    // installed() blocks until the release below, so it needs a thread of its own. The future is
    // declared after the source and joins that thread when destroyed, before the source goes away.
    auto answer = std::async(std::launch::async, [&patient] { return patient.installed(); });
    // The first lookup was the hasty source's, so two means that the patient one is now waiting as
    // well. Releasing earlier could let its read through without any wait.
    ASSERT_TRUE(held->asked(2)) << "the patient source asks the keyring";
    held->release();
    EXPECT_EQ(answer.get(), std::make_pair(TMDB::KeySource::keychain, std::string("late-key-2468")));
    // The late answer is kept like any other: the next read asks the keyring nothing.
    EXPECT_EQ(patient.installedKey()->masked, bullets + "2468");
    EXPECT_EQ(held->lookups(), 2);
}

// Fewer than four characters show bullets alone, while exactly four are shown in full. In the last
// case the "e" and its combining accent count as one character, so the tail holds four characters
// made of five code points.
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
    // A reply that never arrives; the 0.2 s limit given to keyState turns it into offline.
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
        // The count rises by exactly one per case, so neither a 429 nor a 500 nor a timeout is
        // tried again.
        EXPECT_EQ(fake.count(), ++sent);
        EXPECT_EQ(fake.requests().back().param("api_key"), "the-key");
    }
}

TEST(TMDBKeyTest, WithoutAnInstalledKeyNothingIsSent) {
    test::FakeService fake;
    auto base = *ServiceBase::parse(fake.origin());
    TMDB::Endpoints where{base, base};
    test::EnvScope noKey(TMDB::keyVariable, nullptr);
    // An in-memory keyring that starts empty, so this test does not need the session's one.
    TMDBKeySource keys(std::make_shared<MemoryKeychain>());
    // The state tells a missing key from a refused one, while validateInstalled answers rejected
    // for both. Neither sends a request when there is no key.
    EXPECT_EQ(keys.installedKeyState(where), ProviderKeyState::missing);
    EXPECT_EQ(keys.validateInstalled(where), TMDB::KeyCheck::rejected);
    EXPECT_EQ(fake.count(), 0u);
    {
        // The same source sees the variable set after its first look, so an absent environment key
        // is not remembered. This time rejected comes from the service's 401, at the cost of one
        // request.
        test::EnvScope key(TMDB::keyVariable, "env-key");
        fake.route("/3/configuration", test::FakeReply::withStatus(401));
        EXPECT_EQ(keys.validateInstalled(where), TMDB::KeyCheck::rejected);
        EXPECT_EQ(fake.count(), 1u);
        EXPECT_EQ(fake.requests().back().param("api_key"), "env-key");
    }
}

}  // namespace
}  // namespace orlen
