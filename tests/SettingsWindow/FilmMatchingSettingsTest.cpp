// The Film matching pane on a display of the program's own, over the test
// session's keyring (its TMDB item cleared before and after), the key file
// of the test's data folder and a loopback TMDB of the test's own: the status
// texts and dots, the key rows each source gives, saving, removing and the
// checks that follow, the keyring refusing, the review renders' samples, and
// a slow keyring that never holds up the main loop.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "MediaMetadata/TMDBKeySource.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SecretKeychain.hpp"
#include "Platform/SerialQueue.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/RenderSample.hpp"
#include "Settings/RenderSampleSettings.hpp"
#include "Settings/WebLink.hpp"
#include "SettingsWindow/FilmMatchingSettingsCompact.hpp"
#include "SettingsFixture.hpp"
#include "support/EnvScope.hpp"
#include "support/FakeService.hpp"
#include "support/Keyring.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RefusedAddress.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

// Each pane here is built on a key source over a keyring, a worker queue and a loopback service.
// The key is read on the worker, the answer comes back to the main loop, and a key in force is
// then checked with one request whose status code decides the verdict. Tests therefore wait in two
// stages, first for the key and then for its check, and look at the passing states between them
// before the loop turns. The keyring item and the key file outlive a pane, so they are cleared
// around each test, and a closed pane needs a new window before the next one opens.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;

using test::clickNow;
using FilmCopy = FilmMatchingSettingsCompact::Copy;
using KS = ProviderKeyState;
// The mask in front of a key's last four characters: abcd1234 shows as these eight bullets and
// 1234, whatever the key's length.
const std::string filmBullets = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

// Worked out anew on each call, so it follows the data folder in force at that moment.
fs::path filmKeyFile() { return Environment::dataHome() / "Orlen" / "tmdb-key.txt"; }
void writeFilmKeyFile(const std::string& text) {
    fs::create_directories(filmKeyFile().parent_path());
    // The stream is a temporary, so the file is written and closed by the end of this line, before
    // any pane can read it. Earlier contents are replaced.
    std::ofstream(filmKeyFile()) << text;
}

// The installed flag outranks the verdict: with no key, even a leftover "works" reads as off. With
// a key and no verdict yet the text says it is checking, and a "missing" verdict reads the same as
// having no key.
TEST(FilmMatchingPaneCopy, StatusAndDotFollowTheKeyAndItsCheck) {
    struct Case {
        bool installed;
        std::optional<KS> state;
        std::string text;
        StatusDot::Pick dot;
    } cases[] = {
        {false, std::nullopt, "Off. No key is set.", &Palette::offline},
        {false, KS::works, "Off. No key is set.", &Palette::offline},
        {true, std::nullopt, "Checking your key\u2026", &Palette::textSecondary},
        {true, KS::works, "On, and your key works.", &Palette::online},
        {true, KS::missing, "Off. No key is set.", &Palette::offline},
        {true, KS::invalid, "This key is no longer accepted. Remove it and paste a new one.", &Palette::offline},
        {true, KS::rateLimited, "A key is set. themoviedb.org asked Orlen to pause. Open this pane later to check again.",
         &Palette::textSecondary},
        {true, KS::quotaUsed,
         "A key is set. themoviedb.org says the request allowance is used up for now. Open this pane later to check "
         "again.",
         &Palette::textSecondary},
        {true, KS::offline, "A key is set. Could not reach themoviedb.org to check it.", &Palette::textSecondary},
        {true, KS::serviceError,
         "themoviedb.org gave Orlen an unexpected answer. The key stays saved. Open this pane later to check again.",
         &Palette::textSecondary},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.installed ? "key " : "none ") +
                                 (c.state ? std::string(rawValue(*c.state)) : std::string("unchecked"));
        EXPECT_EQ(FilmCopy::status(c.installed, c.state), c.text) << name;
        EXPECT_TRUE(FilmCopy::dot(c.installed, c.state) == c.dot) << name;
    }
    // The argument is the key still in force once the keyring's item is gone; none means that film
    // matching is off.
    EXPECT_EQ(FilmCopy::afterRemoval(std::nullopt), "Key removed. Film matching is off.");
    EXPECT_EQ(FilmCopy::afterRemoval(TMDB::InstalledKey{TMDB::KeySource::file, filmBullets}),
              "A key is still in force, from a tmdb-key.txt file.");
    EXPECT_EQ(FilmCopy::afterRemoval(TMDB::InstalledKey{TMDB::KeySource::environment, filmBullets}),
              "A key is still in force, from the TMDB_API_KEY environment variable.");
}

// A keyring that answers no read until released.
class SlowKeychain final : public Keychain {
public:
    // Both kinds of read go through the same wait, so the caller is held whichever one the key
    // source uses. Once released, they answer that nothing is stored.
    KeychainLookup lookup(const std::string&, const std::string&) override {
        wait();
        return {};
    }
    std::optional<std::string> get(const std::string&, const std::string&) override {
        wait();
        return std::nullopt;
    }
    // Writes do not wait; they are refused at once.
    bool set(const std::string&, const std::string&, const std::string&) override { return false; }
    bool remove(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> accounts(const std::string&) override { return {}; }
    // Lasting, and harmless to repeat: later reads pass straight through, so a test may release by
    // hand and have its guard release again at the end.
    void release() {
        {
            // The flag changes under the lock, so a reader cannot miss it between testing the flag
            // and going to sleep. The lock is dropped before the wake-up so that the woken thread
            // can take it at once.
            std::lock_guard g(lock_);
            released_ = true;
        }
        wake_.notify_all();
    }
    // True from the first read on, and it stays true after the release.
    bool entered() {
        std::lock_guard g(lock_);
        return entered_;
    }
    // Whether any call came on the main thread, where it would stall the loop.
    bool calledOnMain() {
        std::lock_guard g(lock_);
        return onMain_;
    }

private:
    // The arrival is noted before the thread sleeps, so a test can see that a caller is being
    // held. Sleeping gives up the lock, which is what lets the questions above be answered
    // meanwhile.
    void wait() {
        std::unique_lock l(lock_);
        entered_ = true;
        // Once set it stays set: a later read on the worker does not hide an earlier one on the
        // main thread.
        onMain_ = onMain_ || MainQueue::isMainThread();
        // The condition is tested before sleeping and after each wake-up, so an early release or a
        // chance wake-up does no harm.
        wake_.wait(l, [&] { return released_; });
    }
    // Guards the three flags below, which the reading thread and the test's thread share.
    std::mutex lock_;
    std::condition_variable wake_;
    bool entered_ = false;
    bool released_ = false;
    bool onMain_ = false;
};

// A pane of the test's own: its window, the keyring given, the loopback TMDB.
// The session's keyring serves every suite of the run, and on a loaded
// machine it may take longer than the program's 2 s to answer a read: the
// key source would then find no key, and the pane would show none and check
// nothing. So its key source waits as long as the test waits; a keyring past
// the program's own wait is the slow keyring's case.
class FilmPane : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason = test::keyringUnusable();
        // The skip returns from here with armed still false. gtest runs TearDown all the same, and
        // the flag keeps it from touching a keyring that cannot be used.
        if (!reason.empty()) GTEST_SKIP() << reason;
        clearItem();
        fs::remove(filmKeyFile());
        armed = true;
        // The status is looked up for each request, so answerWith also changes what an already
        // open pane is told next.
        tmdb.route("/3/configuration", [this](const test::FakeRequest&, std::size_t) { return reply(); });
    }
    void TearDown() override {
        // The pane and its worker go first, so neither is still at work on the key when the item
        // and the file are removed.
        close();
        if (!armed) return;
        clearItem();
        fs::remove(filmKeyFile());
    }
    void clearItem() { SecretKeychain().erase(TMDB::keychainService, TMDB::keychainAccount); }
    test::FakeReply reply() {
        std::lock_guard g(lock);
        return test::FakeReply::json("{}", status);
    }
    void answerWith(int code) {
        std::lock_guard g(lock);
        status = code;
    }

    // Needs a window and no pane still open: a second call replaces the key source and the worker
    // under the first pane, and close() leaves no window behind. It returns as soon as the pane is
    // mapped, without waiting for the key, so that a test can look at the state before the answer.
    FilmMatchingSettingsCompact& open(std::shared_ptr<Keychain> keychain = std::make_shared<SecretKeychain>(),
                                      const RenderSample* sample = nullptr, std::string origin = {}) {
        // With no wait given, the source is built with its own default; the slow keyring's test
        // relies on this.
        keys = keyringWait ? std::make_unique<TMDBKeySource>(std::move(keychain), *keyringWait)
                           : std::make_unique<TMDBKeySource>(std::move(keychain));
        worker = std::make_unique<SerialQueue>("film-pane-test");
        // An empty origin means the fixture's own service. The result is used without a test, so
        // the origin has to be one that parses.
        const auto base = *ServiceBase::parse(origin.empty() ? tmdb.origin() : origin);
        pane = Gtk::make_managed<FilmMatchingSettingsCompact>(
            SettingsContext{appearance, preferences, popups},
            FilmMatchingSettingsCompact::Services{*keys, [base] { return TMDB::Endpoints{base, base}; },
                                                  [this] { ++rescans; }, *worker, sample});
        window->set_child(*pane);
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return pane->get_mapped(); }, test::waitCeiling));
        return *pane;
    }
    // May be called twice, as TearDown does after a test that closed its own pane. The pane leaves
    // before the worker it was given, and the drain comes last so that results already posted to
    // the main loop run before the next open() replaces the key source. The pane pointer keeps its
    // old value until then and must not be used.
    void close() {
        if (window) {
            window->unset_child();
            window->destroy();
            window.reset();
        }
        worker.reset();
        test::drainMainLoop();
    }
    // Both halves are needed: after a click the pane may still count as answered from its first
    // read, and only busy shows that the save or removal is under way.
    bool answered() { return MainQueue::runUntil([&] { return pane->answered() && !pane->busy(); }, test::waitCeiling); }
    // Waits for a verdict of any kind, so the caller still has to compare it. With no key there is
    // nothing to check, and this would run to the ceiling.
    bool checked() { return MainQueue::runUntil([&] { return pane->keyState().has_value(); }, test::waitCeiling); }
    // Asks the session's keyring directly, past the pane and the keychain the pane was given.
    std::optional<std::string> stored() { return SecretKeychain().get(TMDB::keychainService, TMDB::keychainAccount); }
    std::size_t checksAsked() { return tmdb.count(); }

    // Takes the variable out of the environment for the whole test, since a key set on the machine
    // would otherwise win over those the tests store.
    test::EnvScope noEnvKey{TMDB::keyVariable, nullptr};
    test::FakeService tmdb;
    // Guards the status, which the test sets and the service's replies read.
    std::mutex lock;
    int status = 200;
    bool armed = false;
    FakeAppearance appearance;
    Defaults preferences{"com.marivone.orlen.film-pane-test", test::freshFolder("film-pane"), Defaults::Mode::Memory};
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    // The key source's keyring wait; none for the program's own.
    std::optional<double> keyringWait = test::waitCeiling;
    std::unique_ptr<TMDBKeySource> keys;
    std::unique_ptr<SerialQueue> worker;
    int rescans = 0;
    std::unique_ptr<Gtk::Window> window = std::make_unique<Gtk::Window>();
    FilmMatchingSettingsCompact* pane = nullptr;
};

TEST_F(FilmPane, ABlankFieldSavesNothingAndAPastedKeyIsStoredTrimmedThenChecked) {
    auto& p = open();
    ASSERT_TRUE(answered());
    EXPECT_EQ(p.statusText(), "Off. No key is set.");
    EXPECT_TRUE(p.dot().colour() == &Palette::offline);
    EXPECT_FALSE(p.keyRow().get_visible());
    EXPECT_TRUE(p.entryRow().get_visible());
    EXPECT_TRUE(p.helpLine().get_visible());
    EXPECT_EQ(std::string(p.helpLine().get_text()), FilmCopy::help);
    EXPECT_EQ(std::string(p.creditLabel().get_text()), TMDB::attribution);
    EXPECT_EQ(std::string(p.getKeyLink().get_label()), "Get a key");
    EXPECT_EQ(dynamic_cast<WebLink&>(p.getKeyLink()).url(), "https://www.themoviedb.org/settings/api");
    EXPECT_EQ(std::string(p.statusRow().get_tooltip_text()), FilmCopy::statusTooltip);

    // Spaces and line breaks only: Save is off and Return does nothing.
    p.field().set_text("  \n\t ");
    EXPECT_FALSE(p.saveButton().get_sensitive());
    // Stands for pressing Return in the field, which must obey the same rule as the button that is
    // switched off.
    g_signal_emit_by_name(p.field().gobj(), "activate");
    EXPECT_FALSE(p.busy());
    // A save started by mistake would have its main-loop work done here, before the keyring is
    // looked at.
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_FALSE(p.note());

    p.field().set_text("  abcd1234\n");
    EXPECT_TRUE(p.saveButton().get_sensitive());
    g_signal_emit_by_name(p.field().gobj(), "activate");
    // Read in the same turn as the key press: the loop has not run since, so the saving state
    // cannot have passed yet.
    EXPECT_TRUE(p.busy());
    EXPECT_EQ(std::string(p.saveButton().get_label()), "Saving\u2026");
    EXPECT_FALSE(p.field().get_sensitive());
    ASSERT_TRUE(answered());
    EXPECT_EQ(stored(), "abcd1234");
    EXPECT_EQ(p.note(), "Saved. Orlen is reading your library again.");
    EXPECT_FALSE(p.noteIsError());
    EXPECT_EQ(std::string(p.field().get_text()), "");
    // One rescan in all: the blank attempt above caused none.
    EXPECT_EQ(rescans, 1);
    // The entry row gives way to the stored key, checked against TMDB.
    EXPECT_TRUE(p.keyRow().get_visible());
    EXPECT_FALSE(p.entryRow().get_visible());
    EXPECT_EQ(std::string(p.maskedLabel().get_text()), filmBullets + "1234");
    EXPECT_EQ(std::string(p.sourceLabel().get_text()), "stored in your keyring");
    EXPECT_TRUE(p.removeButton().get_visible());
    EXPECT_EQ(std::string(p.keyRow().get_tooltip_text()), FilmCopy::keyringTooltip);
    ASSERT_TRUE(checked());
    EXPECT_EQ(p.statusText(), "On, and your key works.");
    EXPECT_TRUE(p.dot().colour() == &Palette::online);
    // Opening without a key asked nothing and the save asked once. It is an ASSERT because the
    // next line reads the first request.
    ASSERT_EQ(checksAsked(), 1u);
    // The check carries the trimmed key, the same text that was stored.
    EXPECT_NE(tmdb.requests()[0].target.find("api_key=abcd1234"), std::string::npos);
}

TEST_F(FilmPane, KeysFromOutsideOrlenShowTheirSourceWithoutRemovalOrEntry) {
    // The first case sets both the variable and the file, so it also shows that the variable wins.
    // In the second the line break is dropped and three characters remain; a tail of four would
    // show the whole key, so the mask stands alone.
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::optional<std::string> file;
        std::string masked;
        std::string source;
    } cases[] = {
        {"environment", "env-key-4321", "file-key-9999", filmBullets + "4321",
         "from the TMDB_API_KEY environment variable"},
        {"file of three characters", std::nullopt, "abc\n", filmBullets, "from a tmdb-key.txt file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lies over the fixture's own scope for one round; at the end of the round the variable is
        // unset again.
        test::EnvScope variable{TMDB::keyVariable, c.variable ? c.variable->c_str() : nullptr};
        if (c.file) writeFilmKeyFile(*c.file);
        // close() at the end of each round leaves no window, and open() does not make one.
        window = std::make_unique<Gtk::Window>();
        auto& p = open();
        ASSERT_TRUE(answered());
        EXPECT_TRUE(p.keyRow().get_visible());
        EXPECT_EQ(std::string(p.maskedLabel().get_text()), c.masked);
        EXPECT_EQ(std::string(p.sourceLabel().get_text()), c.source);
        EXPECT_FALSE(p.removeButton().get_visible());
        EXPECT_EQ(std::string(p.keyRow().get_tooltip_text()), FilmCopy::outsideTooltip);
        EXPECT_FALSE(p.entryRow().get_visible());
        EXPECT_FALSE(p.helpLine().get_visible());
        close();
        fs::remove(filmKeyFile());
    }
}

TEST_F(FilmPane, ChecksAnswerWithTheServicesVerdict) {
    // One stored key serves all the cases; only the service's answer changes between them.
    ASSERT_TRUE(SecretKeychain().set(TMDB::keychainService, TMDB::keychainAccount, "kept-key-7777"));
    // In the last case the 200 is never sent: the address refuses the connection, so the verdict
    // comes from the failure to connect.
    struct Case {
        int status;
        bool reachable;
        KS state;
        StatusDot::Pick dot;
    } cases[] = {
        {200, true, KS::works, &Palette::online},
        {401, true, KS::invalid, &Palette::offline},
        {429, true, KS::rateLimited, &Palette::textSecondary},
        {200, false, KS::offline, &Palette::textSecondary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.state)));
        // Set before the pane opens, because the check follows the key's reading without any
        // click.
        answerWith(c.status);
        window = std::make_unique<Gtk::Window>();
        auto& p = open(std::make_shared<SecretKeychain>(), nullptr, c.reachable ? "" : test::refusedURL());
        ASSERT_TRUE(answered());
        ASSERT_TRUE(checked()) << p.statusText();
        EXPECT_EQ(p.keyState(), c.state);
        EXPECT_EQ(p.statusText(), ProviderKeyCopy::filmMatching(c.state));
        EXPECT_TRUE(p.dot().colour() == c.dot);
        close();
    }
}

TEST_F(FilmPane, RemovingTheKeyringKeyLeavesTheFileKeyInForceAndChecksIt) {
    ASSERT_TRUE(SecretKeychain().set(TMDB::keychainService, TMDB::keychainAccount, "ring-key-1111"));
    // Both sources hold a key from the start and the pane names the keyring, so the keyring wins
    // over the file. The removal then uncovers the file's key.
    writeFilmKeyFile("file-key-5678\n");
    answerWith(429);
    auto& p = open();
    ASSERT_TRUE(answered());
    EXPECT_EQ(std::string(p.sourceLabel().get_text()), "stored in your keyring");
    ASSERT_TRUE(checked());
    // Counted after the first check has finished, so that the one caused by the removal stands
    // out.
    const auto asked = checksAsked();
    clickNow(p.removeButton());
    // Seen before the loop turns again, while the removal is still under way.
    EXPECT_TRUE(p.busy());
    EXPECT_EQ(std::string(p.removeButton().get_label()), "Removing\u2026");
    EXPECT_FALSE(p.removeButton().get_sensitive());
    ASSERT_TRUE(answered());
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(p.note(), "A key is still in force, from a tmdb-key.txt file.");
    // The removal itself worked, yet the note is marked as an error, because the user asked for no
    // key and one is still in force.
    EXPECT_TRUE(p.noteIsError());
    EXPECT_EQ(std::string(p.maskedLabel().get_text()), filmBullets + "5678");
    EXPECT_EQ(std::string(p.sourceLabel().get_text()), "from a tmdb-key.txt file");
    EXPECT_FALSE(p.removeButton().get_visible());
    // Checked at once: the status does not stay at "Checking your key…".
    ASSERT_TRUE(checked());
    EXPECT_EQ(p.keyState(), KS::rateLimited);
    // Exactly one more request, and the line below shows that it carries the file's key, not the
    // removed one.
    ASSERT_EQ(checksAsked(), asked + 1);
    EXPECT_NE(tmdb.requests().back().target.find("api_key=file-key-5678"), std::string::npos);

    // The file gone too: removing nothing more leaves no key, and the entry row returns.
    close();
    // Removed only after the close, so the first pane cannot notice the change.
    fs::remove(filmKeyFile());
    ASSERT_TRUE(SecretKeychain().set(TMDB::keychainService, TMDB::keychainAccount, "ring-key-2222"));
    window = std::make_unique<Gtk::Window>();
    auto& q = open();
    ASSERT_TRUE(answered());
    // Clicked once the key is shown, without waiting for its check, so a removal also has to work
    // while a verdict may be outstanding.
    clickNow(q.removeButton());
    ASSERT_TRUE(answered());
    EXPECT_EQ(q.note(), "Key removed. Film matching is off.");
    EXPECT_FALSE(q.noteIsError());
    EXPECT_EQ(q.statusText(), "Off. No key is set.");
    EXPECT_TRUE(q.entryRow().get_visible());
    EXPECT_FALSE(q.keyRow().get_visible());
}

TEST_F(FilmPane, ALockedKeyringRefusesAndKeepsTheTypedText) {
    // The path carries the process id, so two runs at the same time do not name the same
    // collection.
    auto locked = std::make_shared<SecretKeychain>("/org/freedesktop/secrets/collection/orlen_locked_" +
                                                   std::to_string(::getpid()));
    auto& p = open(locked);
    // The refusal concerns storing; the first read still ends, with no key found, and leaves the
    // entry row to type in.
    ASSERT_TRUE(answered());
    p.field().set_text("typed-key-3333");
    clickNow(p.saveButton());
    ASSERT_TRUE(answered());
    EXPECT_EQ(p.note(), "The keyring refused to store the key. Nothing changed.");
    EXPECT_TRUE(p.noteIsError());
    // Kept, unlike after a successful save, so that the user can try again without pasting the key
    // a second time.
    EXPECT_EQ(std::string(p.field().get_text()), "typed-key-3333");
    EXPECT_TRUE(p.entryRow().get_visible());
    EXPECT_TRUE(p.saveButton().get_sensitive());
    EXPECT_EQ(rescans, 0);
    // Looks in the session's usual place, so the key did not land there instead.
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(FilmPane, ReviewRendersShowTheirSeededSampleWithoutACheck) {
    // A key that must not appear: it ends in 0000, while the sample shown below ends in 1234.
    ASSERT_TRUE(SecretKeychain().set(TMDB::keychainService, TMDB::keychainAccount, "real-key-0000"));
    Defaults suite{"com.marivone.orlen.verify-settings.film-test", test::freshFolder("film-suite"),
                   Defaults::Mode::Memory};
    // Both flags are set before the sample is built from them.
    SettingsVerify verify;
    verify.settingsRender = true;
    verify.anyRender = true;
    RenderSample sample(verify, suite);
    // "missing" gives no verdict at all rather than the missing state, since without a key nothing
    // is checked.
    struct Case {
        const char* seed;
        bool keyShown;
        std::optional<KS> state;
    } cases[] = {{"works", true, KS::works}, {"invalid", true, KS::invalid}, {"missing", false, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        // Seeded before the pane opens, and in a store apart from the pane's own preferences.
        suite.set(RenderSampleSettings::providerKeyState.key(), std::string(c.seed));
        window = std::make_unique<Gtk::Window>();
        auto& p = open(std::make_shared<SecretKeychain>(), &sample);
        // No wait here: with a sample the pane has its answer as soon as it opens.
        EXPECT_TRUE(p.answered());
        EXPECT_EQ(p.keyRow().get_visible(), c.keyShown);
        EXPECT_EQ(p.entryRow().get_visible(), !c.keyShown);
        if (c.keyShown) {
            EXPECT_EQ(std::string(p.maskedLabel().get_text()), filmBullets + "1234");
            EXPECT_EQ(std::string(p.sourceLabel().get_text()), "stored in your keyring");
        }
        EXPECT_EQ(p.keyState(), c.state);
        ASSERT_TRUE(test::drainMainLoop());
        close();
    }
    // Counted over all three rounds, each drained before its close, so a check started from the
    // loop would show.
    EXPECT_EQ(checksAsked(), 0u);
}

// The keyring is read on the pane's worker only: the status says it checks
// while the keyring holds its caller, and the loop turns meanwhile. The held
// pane's source waits longer than the test, so only the keyring's answer ends
// the hold (the program's 2 s could pass while a loaded machine turns the
// loop once); a keyring that never answers meets the program's own wait.
TEST_F(FilmPane, ASlowKeyringNeverHoldsUpTheMainLoop) {
    auto slow = std::make_shared<SlowKeychain>();
    auto silent = std::make_shared<SlowKeychain>();
    // Frees both keyrings however the test body ends, a failed ASSERT included. This happens
    // before TearDown, so the worker is not left asleep in a read when the fixture closes it.
    struct Release {
        SlowKeychain& keychain;
        ~Release() { keychain.release(); }
    } releaseSlow{*slow}, releaseSilent{*silent};
    auto& p = open(slow);
    // Neither row is shown yet: until the keyring answers, the pane cannot know whether to offer a
    // key or a field.
    EXPECT_FALSE(p.answered());
    EXPECT_EQ(p.statusText(), "Checking your key\u2026");
    EXPECT_FALSE(p.keyRow().get_visible());
    EXPECT_FALSE(p.entryRow().get_visible());
    EXPECT_FALSE(p.helpLine().get_visible());
    // Makes sure the read has begun and is being held; otherwise the turn of the loop below could
    // come before it and prove nothing.
    ASSERT_TRUE(MainQueue::runUntil([&] { return slow->entered(); }, test::waitCeiling));
    // The keyring holds its caller now; the main loop goes on turning meanwhile.
    bool turned = false;
    MainQueue::post([&] { turned = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return turned; }, test::waitCeiling));
    // Still unanswered after the turn, so the loop did turn during the hold and not after it.
    ASSERT_FALSE(p.answered());
    // The keyring answers that it holds no key.
    slow->release();
    ASSERT_TRUE(MainQueue::runUntil([&] { return p.answered(); }, test::waitCeiling));
    EXPECT_FALSE(slow->calledOnMain()) << "the keyring was asked on the main loop";
    EXPECT_EQ(p.statusText(), "Off. No key is set.");
    EXPECT_TRUE(p.entryRow().get_visible());
    close();

    // With the program's own 2 s, the keyring's part gives up; no key is in force then.
    keyringWait.reset();
    window = std::make_unique<Gtk::Window>();
    auto& q = open(silent);
    // This keyring is released only when the test ends, so the answer can come only from the
    // source giving up its wait.
    ASSERT_TRUE(MainQueue::runUntil([&] { return q.answered(); }, test::waitCeiling));
    EXPECT_FALSE(silent->calledOnMain()) << "the keyring was asked on the main loop";
    EXPECT_EQ(q.statusText(), "Off. No key is set.");
    EXPECT_TRUE(q.entryRow().get_visible());
}

}  // namespace
}  // namespace orlen
