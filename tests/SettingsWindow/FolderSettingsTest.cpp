// The Folders pane and its Dropbox part on a display of the program's own:
// the shared folders over a coordinator that is never started, the unnamed
// count and its list; the Dropbox part over the real sign-in (the test
// session's keyring, its two items cleared before and after), the real
// source over a loopback Dropbox with in-memory preferences, and the real
// music library in a fresh folder: the rows each sign-in, key and rclone
// give, the app key's save, the folder rows' states, the add picker, the
// removal and the status line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Dropbox/DropboxAuth.hpp"
#include "Dropbox/DropboxKeyring.hpp"
#include "Dropbox/DropboxSource.hpp"
#include "Dropbox/SignInStandIn.hpp"
#include "DropboxCore/DropboxFolderPrefs.hpp"
#include "DropboxCore/FakeDropbox.hpp"
#include "Music/DropboxMusic.hpp"
#include "Music/MusicFixture.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SecretKeychain.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "SettingsWindow/FolderSettingsCompact.hpp"
#include "SettingsWindow/SettingsSampleMesh.hpp"
#include "SettingsFixture.hpp"
#include "support/Keyring.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;

using test::clickNow;
using DbxCopy = DropboxSettingsCompact::Copy;
using FolderCopy = FolderSettingsCompact::Copy;
using test::FakeReply;
using test::FakeRequest;

// Home is matched as a whole path component, not as a string prefix: /home/anne/Movies begins with
// the letters of /home/ann yet stays in full. A trailing slash on home makes no difference, and an
// empty home leaves the path as it is. The count has three wordings: zero, exactly one, and the
// plural.
TEST(FolderPaneCopy, HomeAbbreviationAndTheUnnamedCount) {
    const fs::path home = "/home/ann";
    EXPECT_EQ(FolderCopy::abbreviated("/home/ann/Movies", home), "~/Movies");
    EXPECT_EQ(FolderCopy::abbreviated("/home/ann", home), "~");
    EXPECT_EQ(FolderCopy::abbreviated("/home/anne/Movies", home), "/home/anne/Movies");
    EXPECT_EQ(FolderCopy::abbreviated("/srv/media/Films", home), "/srv/media/Films");
    EXPECT_EQ(FolderCopy::abbreviated("/home/ann/Music", "/home/ann/"), "~/Music");
    EXPECT_EQ(FolderCopy::abbreviated("/home/ann/Music", ""), "/home/ann/Music");
    EXPECT_EQ(FolderCopy::unnamedValue(0), "None. Every film and album has a name and a picture.");
    EXPECT_EQ(FolderCopy::unnamedValue(1), "1 file without a real title; they still play.");
    EXPECT_EQ(FolderCopy::unnamedValue(12), "12 files without a real title; they still play.");
    EXPECT_EQ(FolderCopy::unnamedValue(500), "500 files without a real title; they still play.");
}

// Music is derived, not passed in: 3 entries less 1 video gives 2 music. The tag progress shows
// while musicTagged is below musicTotal, so 1 of 2 is printed and 2 of 2 adds nothing. A scan with
// no folder name falls back to the general wording.
TEST(DropboxPaneCopy, StatusLineCountsEverythingButVideoAsMusic) {
    using St = DbxCopy::Status;
    // Fields a case leaves out keep the defaults of Status, so each row names just what matters to
    // its line.
    struct Case {
        const char* name;
        St status;
        std::string line;
    } cases[] = {
        {"no folders", St{.streaming = false, .folders = 0}, "No Dropbox folders yet."},
        {"listed", St{.streaming = false, .folders = 2, .entries = 40, .videos = 10},
         "Listed; the stream starts when a Dropbox item opens, or List again."},
        {"listing a folder", St{.streaming = false, .folders = 2, .scanning = true, .scanningFolder = "Films"},
         "Listing Films\u2026"},
        {"listing unnamed", St{.streaming = false, .folders = 2, .scanning = true}, "Listing the folders\u2026"},
        {"streaming", St{.streaming = true, .folders = 1, .entries = 3, .videos = 1},
         "3 items streaming: 1 video, 2 music"},
        {"one item", St{.streaming = true, .folders = 1, .entries = 1, .videos = 1}, "1 item streaming: 1 video, 0 music"},
        {"reading tags", St{.streaming = true, .folders = 1, .entries = 3, .videos = 1, .musicTotal = 2, .musicTagged = 1},
         "3 items streaming: 1 video, 2 music \u00B7 reading tags 1 of 2"},
        {"tags all read", St{.streaming = true, .folders = 1, .entries = 3, .videos = 1, .musicTotal = 2, .musicTagged = 2},
         "3 items streaming: 1 video, 2 music"},
    };
    for (const auto& c : cases) EXPECT_EQ(DbxCopy::statusLine(c.status), c.line) << c.name;
}

TEST(DropboxPaneCopy, TooltipPickerOptionsAndRemoval) {
    EXPECT_EQ(DbxCopy::statusTooltipFor(std::nullopt, "en_US"),
              "Films, home video and music in these folders play straight from Dropbox; nothing is downloaded to this "
              "computer. ");
    // This moment falls in November 2023 in every time zone, so the year can be checked without
    // fixing the machine's zone or the locale's exact date layout.
    const auto listed = DbxCopy::statusTooltipFor(1'700'000'000, "en_US");
    EXPECT_TRUE(listed.starts_with(std::string(DbxCopy::statusTooltip) + "Listed ")) << listed;
    EXPECT_TRUE(listed.ends_with("; refreshed daily.")) << listed;
    EXPECT_NE(listed.find("2023"), std::string::npos) << listed;

    using Options = std::vector<std::pair<std::string, std::string>>;
    // The first option is a prompt with an empty value, which stands for no pick. Music is already
    // chosen and drops out; the others keep the account's order, and their titles equal their
    // values, odd characters included.
    EXPECT_EQ(DbxCopy::pickerOptions({"Movies", "Music", "1_non-synced folders"}, {"Music"}),
              (Options{{"Choose a folder\u2026", ""}, {"Movies", "Movies"}, {"1_non-synced folders", "1_non-synced folders"}}));
    // With every folder chosen the prompt alone remains, so the list is not empty even then.
    EXPECT_EQ(DbxCopy::pickerOptions({"Movies"}, {"Movies"}), (Options{{"Choose a folder\u2026", ""}}));
    // Removal goes by value, not by position: both A entries go and B, C keep their order. A name
    // that is not in the list changes nothing.
    EXPECT_EQ(DbxCopy::without({"A", "B", "A", "C"}, "A"), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(DbxCopy::without({"B"}, "A"), (std::vector<std::string>{"B"}));
}

// Answers no sign-in: none is asked here.
struct NoDropboxSignIn final : DropboxSignInPresenter {
    // The callback is dropped without being called, so a sign-in begun by mistake would stay
    // without an outcome.
    void present(const std::string&, std::function<void(Outcome)>) override {}
};

// Callers pass these paths with their leading slash, unlike dropboxFilePage, which adds it. With
// has_more false the page is a complete listing.
std::string dropboxFolderPage(const std::vector<std::string>& paths) {
    json::Value entries = json::Value::array();
    for (const auto& path : paths) entries.push_back({{".tag", "folder"}, {"path_display", path}, {"path_lower", path}});
    return json::Value{{"entries", entries}, {"cursor", "c"}, {"has_more", false}}.dump();
}

// Takes paths without the leading slash, so One/Film.mkv goes out as /One/Film.mkv. An empty list
// gives a valid page with no entries, which is how a listed but empty folder looks.
std::string dropboxFilePage(const std::vector<std::string>& paths) {
    json::Value entries = json::Value::array();
    for (const auto& path : paths)
        entries.push_back({{".tag", "file"}, {"path_display", "/" + path}, {"path_lower", "/" + path}, {"size", 4}});
    return json::Value{{"entries", entries}, {"cursor", "c1"}, {"has_more", false}}.dump();
}

// Malformed JSON, a body that is no object, and a missing or non-string field all give an empty
// string. The folder handler reads an empty path as the account's root, so such a request gets the
// root listing.
std::string bodyField(const FakeRequest& request, const char* name) {
    auto body = json::parse(request.body).value_or(json::Value());
    return body.is_object() && body[name].is_string() ? body[name].get<std::string>() : "";
}

// One pane's world: the sign-in, the source, the music library, the coordinator.
class FolderPane : public ::testing::Test {
protected:
    // A skip here still runs TearDown. armed is set after the first clearing, so a test skipped
    // for its keyring leaves the items there untouched.
    void SetUp() override {
        std::string reason = test::keyringUnusable();
        if (!reason.empty()) GTEST_SKIP() << reason;
        clearItems();
        armed = true;
        fake.setCurrentToken("tok");
        signIn.session = fake.session();
        fake.api("users/get_current_account", FakeReply::json(R"({"account_id":"dbid:A"})"));
        // Answers by path: the root gives three folders, /One a single film, /Empty nothing. Other
        // paths, such as /Later or /Movies, get a 409 with path/not_found, the way Dropbox reports
        // a folder that is not there.
        fake.api("files/list_folder", [this](const FakeRequest& request, std::size_t) {
            const auto path = bodyField(request, "path");
            if (path.empty()) return FakeReply::json(dropboxFolderPage({"/Movies", "/One", "/Empty"}));
            if (path == "/One") return FakeReply::json(dropboxFilePage({"One/Film.mkv"}));
            if (path == "/Empty") return FakeReply::json(dropboxFilePage({}));
            return FakeReply::json(R"({"error_summary":"path/not_found/..","error":{".tag":"path"}})", 409);
        });
        // Following up a cursor reports no changes and hands out a new cursor, so later passes
        // find the same files.
        fake.api("files/list_folder/continue", FakeReply::json(R"({"entries":[],"cursor":"c2","has_more":false})"));
    }
    // The pane goes first because it was built over the source and the sign-in. Work the source
    // has posted is drained after it is gone and before the fixture's members are destroyed.
    void TearDown() override {
        close();
        source.reset();
        EXPECT_TRUE(test::drainPosted());
        if (armed) clearItems();
    }
    static void clearItems() {
        test::clearItem(DropboxAuth::appKeyItem);
        test::clearItem(DropboxAuth::refreshItem);
    }

    // The sign-in as it starts with `start`; `keyAvailable` false empties the app key setting.
    void makeAuth(bool keyAvailable, DropboxAuthStart start = {}, std::shared_ptr<Keychain> keychain = nullptr) {
        // The tests find a key available while this setting is absent; a stored empty string takes
        // it away. Passing true does not undo an earlier false, so a test that switches back must
        // remove the setting itself.
        if (!keyAvailable) settings.set("orlen.dropbox.appKey", std::string());
        auth = std::make_unique<DropboxAuth>(
            DropboxAuthServices{keychain ? keychain : std::make_shared<SecretKeychain>(), settings, center, presenter,
                                fake.session(), *ServiceBase::parse("https://www.dropbox.example"), clock},
            start);
    }
    // The account is bound before the source is built, and the chosen folders are stored under the
    // owner value derived from that same account id. An empty list writes nothing, so folders
    // stored earlier in the test would remain.
    void makeSource(const std::vector<std::string>& chosen = {}) {
        signIn.bind("dbid:A");
        if (!chosen.empty())
            settings.set("orlen.dropbox.foldersByOwner",
                         json::Value(std::map<std::string, std::vector<std::string>>{
                             {*DropboxCredentials::owner("dbid:A"), chosen}}));
        DropboxSourceServices services{settings, center, signIn, support, EnvMap{},
                                       [] { return std::optional<std::string>(); }, timeline, "test.will-terminate",
                                       [](std::string_view) {}, std::nullopt};
        source = std::make_unique<DropboxSource>(std::move(services));
    }
    // Dereferences both auth and source, so makeAuth and makeSource must have run before this. The
    // rclone argument decides what the pane is told and does not alter what the source was given.
    DropboxSettingsCompact::Services dropboxServices(bool rclone, bool forced = false, bool controlToken = false) {
        return {*auth,
                *source,
                music,
                [rclone] { return rclone ? std::optional<std::string>("/usr/bin/rclone") : std::nullopt; },
                forced,
                controlToken,
                "en_US",
                nullptr};
    }
    // The callbacks count into the fixture, and attention is read afresh at each call, so a test
    // can change the number while the pane is open. Call close before opening a second time: the
    // mesh is replaced first, while an earlier pane would still stand on it.
    FolderSettingsCompact& open(DropboxSettingsCompact::Services dropbox, std::vector<std::string> roots = {}) {
        mesh = std::make_unique<SettingsSampleMesh>(preferences, std::move(roots));
        // A managed widget belongs to its parent, so the window keeps the pane alive and the
        // fixture holds a plain pointer.
        pane = Gtk::make_managed<FolderSettingsCompact>(
            SettingsContext{appearance, preferences, popups},
            FolderSettingsCompact::Services{mesh->mesh(), [this] { ++rescans; }, [this] { ++adds; },
                                            [this] { return attention; }, [this] { ++opened; }, "/home/ann",
                                            std::move(dropbox)});
        window = std::make_unique<Gtk::Window>();
        window->set_child(*pane);
        window->present();
        // Presenting is not immediate; waiting for the map lets a test click and read visibility
        // straight away.
        EXPECT_TRUE(MainQueue::runUntil([&] { return pane->get_mapped(); }, test::waitCeiling));
        return *pane;
    }
    // Taking the pane out of the window ends its life, so the pointer is cleared and the mesh is
    // released after it. The window check makes a second call harmless, which TearDown relies on
    // when a test has already closed.
    void close() {
        if (window) {
            window->unset_child();
            window->destroy();
            window.reset();
        }
        pane = nullptr;
        mesh.reset();
        test::drainMainLoop();
    }
    // Compares the number of attempts exactly, so one pass too many fails the wait just as one too
    // few does. The scanning flag must also have dropped, since an attempt may be counted while
    // its pass still runs.
    bool passesDone(int attempts) {
        return test::waitFor([&] { return source->life().attempts == attempts && !source->scanning.get(); });
    }
    static bool shows(Gtk::Widget& root, const std::string& text) { return holds(root, text); }
    // Searches depth first and matches a label's whole text. A hidden widget ends the search of
    // its branch, so a visible label inside a hidden row does not count as shown.
    static bool holds(Gtk::Widget& widget, const std::string& text) {
        if (!widget.get_visible()) return false;
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && std::string(label->get_text()) == text)
            return true;
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            if (holds(*child, text)) return true;
        return false;
    }

    bool armed = false;
    test::FakeDropbox fake;
    fs::path support = test::freshFolder("folder-pane");
    // Two separate stores: this one carries the Dropbox keys for the sign-in and the source, while
    // preferences serves the pane and its mesh.
    Defaults settings{"orlen.test", support, Defaults::Mode::Memory};
    Defaults preferences{"com.marivone.orlen.folder-pane-test", support, Defaults::Mode::Memory};
    NotificationCenter center;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>(1'700'000'000);
    // The source asks this object whether it is signed in, while the pane's rows ask auth.
    // Flipping signedIn therefore stops the stream without touching the account rows.
    test::SignInStandIn signIn{timeline};
    NoDropboxSignIn presenter;
    HttpClient ranges{HTTPByteSource::clientOptions()};
    // The outside music services of the store's passes: loopback only.
    musictest::Rig musicRig;
    DropboxMusic music{DropboxMusic::Setup{test::freshFolder("folder-pane-music")},
                       DropboxMusic::Services{ranges, center, clock, {}, musicRig.lookups()}};
    std::unique_ptr<DropboxAuth> auth;
    std::unique_ptr<DropboxSource> source;
    FakeAppearance appearance;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    std::unique_ptr<SettingsSampleMesh> mesh;
    // The first three count callbacks from the pane; attention goes the other way, as the unnamed
    // count the pane is told.
    int rescans = 0, adds = 0, opened = 0, attention = 0;
    std::unique_ptr<Gtk::Window> window;
    FolderSettingsCompact* pane = nullptr;
};

TEST_F(FolderPane, SharedFoldersTheirRemovalAndTheUnnamedCount) {
    makeAuth(true);
    makeSource();
    auto& p = open(dropboxServices(false));
    // With nothing shared, the row's own heading takes the place of a folder path.
    EXPECT_EQ(p.rootLabels(), std::vector<std::string>{"Folders"});
    EXPECT_TRUE(shows(p, "None yet. Add one and your library fills in."));
    EXPECT_TRUE(shows(p, FolderCopy::help));
    EXPECT_TRUE(p.addButton().get_visible());
    clickNow(p.addButton());
    EXPECT_EQ(adds, 1);
    EXPECT_TRUE(shows(p, "None. Every film and album has a name and a picture."));
    EXPECT_FALSE(p.showList().get_visible());
    close();

    // Set before opening so that the first drawing already shows it; one file is also the smallest
    // count that brings up the list button.
    attention = 1;
    // Movies is listed twice on purpose, and /srv/media lies outside home, so the labels show
    // duplicates kept and one path left in full.
    auto& q = open(dropboxServices(false), {"/home/ann/Movies", "/srv/media", "/home/ann/Movies", "/home/ann/Music"});
    EXPECT_EQ(q.rootLabels(), (std::vector<std::string>{"~/Movies", "/srv/media", "~/Movies", "~/Music"}));
    EXPECT_TRUE(shows(q, "1 file without a real title; they still play."));
    ASSERT_TRUE(q.showList().get_visible());
    clickNow(q.showList());
    EXPECT_EQ(opened, 1);
    // Every equal entry goes, the rest keep their order, and the library is read again.
    q.stopSharing("/home/ann/Movies");
    EXPECT_EQ(mesh->mesh().roots.get().paths, (std::vector<std::string>{"/srv/media", "/home/ann/Music"}));
    // Two entries went in one removal, yet a single rescan is asked for.
    EXPECT_EQ(rescans, 1);
    // Changed after the removal but before the loop runs: the 12 below shows that the redraw reads
    // the count anew instead of reusing the earlier 1.
    attention = 12;
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(q.rootLabels(), (std::vector<std::string>{"/srv/media", "~/Music"}));
    EXPECT_TRUE(shows(q, "12 files without a real title; they still play."));
}

TEST_F(FolderPane, TheDropboxRowsFollowSignInKeyAndRclone) {
    const fs::path tokenFile = support / "token";
    // The line break is part of the case: a token file written by a shell usually ends in one. The
    // permissions are then cut to the owner's read and write, whatever the umask gave.
    std::ofstream(tokenFile) << "tok\n";
    fs::permissions(tokenFile, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* name;
        bool key, rclone, token, forced;
        bool account, rcloneRow, appKey;
        std::optional<std::string> help;  // none: the folder rows, add row and status row
        std::string tooltip;
        std::string accountText;
    } cases[] = {
        {"out, no key, no rclone", false, false, false, false, false, false, true, DbxCopy::needsRclone, "", ""},
        {"out, no key, rclone", false, true, false, false, false, true, true, std::nullopt, "", ""},
        {"out, key, no rclone", true, false, false, false, true, false, false, DbxCopy::signInHelp, DbxCopy::browserTooltip,
         ""},
        {"out, key, rclone", true, true, false, false, true, false, false, std::nullopt, DbxCopy::rcloneTooltip, ""},
        {"control token", true, false, true, false, true, false, false, std::nullopt, "", DbxCopy::controlToken},
        {"control token, key row forced", true, false, true, true, true, false, true, std::nullopt, "",
         DbxCopy::controlToken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the empty string left by a case without a key. Without this the third case, which
        // wants a key, would inherit the second one's missing key.
        settings.remove("orlen.dropbox.appKey");
        DropboxAuthStart start;
        // A token case needs both halves: the file handed to the sign-in here, and the flag handed
        // to the pane through dropboxServices.
        if (c.token) start.tokenFile = tokenFile;
        makeAuth(c.key, start);
        makeSource();
        auto& d = open(dropboxServices(c.rclone, c.forced, c.token)).dropbox();
        EXPECT_EQ(d.accountRow().get_visible(), c.account);
        EXPECT_EQ(d.rcloneRow().get_visible(), c.rcloneRow);
        if (c.rcloneRow) { EXPECT_EQ(std::string(d.rcloneRow().value().get_text()), DbxCopy::rcloneAccount); }
        EXPECT_EQ(d.appKeyRow().get_visible(), c.appKey);
        if (c.appKey) { EXPECT_EQ(std::string(d.appKeyRow().get_tooltip_text()), DbxCopy::appKeyTooltip); }
        // The help text and the folder rows exclude each other: with help there is no status dot,
        // and without it the dot and the add control appear. A control token brings the rows even
        // when rclone is absent.
        if (c.help) {
            ASSERT_TRUE(d.help());
            EXPECT_EQ(std::string(d.help()->get_text()), *c.help);
            EXPECT_FALSE(d.statusDot());
        } else {
            EXPECT_FALSE(d.help());
            EXPECT_TRUE(d.statusDot());
            EXPECT_TRUE(shows(d, DbxCopy::addFolder));
        }
        // Under a control token the account row stays visible but offers neither sign-in nor
        // sign-out, so the button checks are split by that flag.
        if (c.account && !c.token) {
            EXPECT_TRUE(d.signInButton().get_visible());
            EXPECT_EQ(std::string(d.signInButton().get_label()), DbxCopy::signIn);
            EXPECT_EQ(std::string(d.accountRow().get_tooltip_text()), c.tooltip);
        }
        if (c.token) {
            EXPECT_EQ(std::string(d.accountText().get_text()), c.accountText);
            EXPECT_FALSE(d.signOutButton().get_visible());
            EXPECT_FALSE(d.signInButton().get_visible());
        }
        // The next turn replaces auth and source, so the pane is closed first, then the source and
        // the sign-in are dropped, and posted work is drained before the new ones are built.
        close();
        source.reset();
        auth.reset();
        EXPECT_TRUE(test::drainPosted());
    }
}

// The key row is forced in both halves, so it stays visible after a key is stored and its field
// and notes can still be read.
TEST_F(FolderPane, AnAppKeyIsStoredFromTheRowOrItsProblemShown) {
    makeAuth(false);
    makeSource();
    auto& d = open(dropboxServices(false, true)).dropbox();
    // Blank: Save is off, Return still asks the sign-in, which says why.
    d.appKeyField().set_text("   ");
    EXPECT_FALSE(d.appKeySave().get_sensitive());
    // Emits the entry's own activate signal, as Return does, because the insensitive Save button
    // cannot stand in for it. The refused text stays in the field as typed.
    g_signal_emit_by_name(d.appKeyField().gobj(), "activate");
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_FALSE(d.appKeySaved());
    EXPECT_TRUE(d.signInProblem().get_visible());
    EXPECT_EQ(std::string(d.signInProblem().get_text()), DropboxAuth::Problems::pasteAppKey);
    EXPECT_EQ(std::string(d.appKeyField().get_text()), "   ");

    d.appKeyField().set_text("  appkey42 ");
    EXPECT_TRUE(d.appKeySave().get_sensitive());
    clickNow(d.appKeySave());
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_TRUE(d.appKeySaved());
    EXPECT_TRUE(d.storedNote().get_visible());
    EXPECT_TRUE(shows(d, DbxCopy::stored));
    EXPECT_EQ(std::string(d.appKeyField().get_text()), "");
    EXPECT_FALSE(d.signInProblem().get_visible());
    // Reads the keyring directly instead of trusting the pane: the surrounding spaces are gone
    // from the stored key. The empty fallback turns a missing item into an ordinary mismatch.
    EXPECT_EQ(test::heldItem(DropboxAuth::appKeyItem).value_or(test::HeldItem{}).secret, "appkey42");
    // The key now available: the sign-in button, and the row only because it is forced.
    EXPECT_TRUE(d.signInButton().get_visible());
    EXPECT_TRUE(d.appKeyRow().get_visible());
    close();

    // A keyring that refuses keeps the typed text and shows no stored note.
    auth.reset();
    // Removes the key saved above, so the second half starts again without one. The sign-in made
    // next points at a collection path carrying the process id, which names no existing
    // collection, so the store fails.
    clearItems();
    makeAuth(false, {},
             std::make_shared<SecretKeychain>("/org/freedesktop/secrets/collection/orlen_missing_" +
                                              std::to_string(::getpid())));
    auto& e = open(dropboxServices(false, true)).dropbox();
    e.appKeyField().set_text("appkey43");
    clickNow(e.appKeySave());
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_FALSE(e.appKeySaved());
    EXPECT_FALSE(e.storedNote().get_visible());
    EXPECT_EQ(std::string(e.appKeyField().get_text()), "appkey43");
    EXPECT_EQ(std::string(e.signInProblem().get_text()), DropboxAuth::Problems::appKeyNotStored);
}

TEST_F(FolderPane, FolderRowsTheAddPickerAndRemoval) {
    makeAuth(true, DropboxAuthStart{.tokenFile = std::nullopt});
    makeSource({"One", "Empty"});
    source->scan();
    ASSERT_TRUE(passesDone(1));
    // Later joins after the pass has finished, so the three states appear side by side: One listed
    // with its film, Empty listed with nothing, and Later not listed. Changing the folders starts
    // no pass by itself, which keeps the attempts at 1.
    source->setFolders({"One", "Empty", "Later"});
    auto& d = open(dropboxServices(true)).dropbox();
    EXPECT_EQ(d.folderLabels(), (std::vector<std::string>{"One", "Empty", "Later"}));
    EXPECT_EQ(d.folderStates(), (std::vector<std::string>{"1 item", "0 items", "not listed yet"}));
    // The music library knows no track: no "Read tags again".
    EXPECT_FALSE(shows(d, DbxCopy::readTags));
    // Signed in, the link proxy streams the listing: the online dot and the counts.
    ASSERT_TRUE(d.statusDot());
    ASSERT_TRUE(source->library());
    // Compares which palette entry the dot uses, not its shade, so a changed colour value does not
    // break the check.
    EXPECT_TRUE(d.statusDot()->colour() == &Palette::online);
    EXPECT_EQ(d.statusLine(), "1 item streaming: 1 video, 0 music");
    EXPECT_TRUE(d.statusTooltip().ends_with("; refreshed daily.")) << d.statusTooltip();
    // Nothing streaming (signed out, no rclone): the offline dot and no counts.
    signIn.signedIn = false;
    // The changed flag takes effect when serving restarts. The library disappears some time later,
    // hence the wait before the pane is refreshed and read.
    source->restartServe();
    ASSERT_TRUE(test::waitFor([&] { return !source->library(); }));
    ASSERT_TRUE(test::drainMainLoop());
    d.refresh();
    ASSERT_TRUE(d.statusDot());
    EXPECT_TRUE(d.statusDot()->colour() == &Palette::offline);
    EXPECT_EQ(d.statusLine(), DbxCopy::listedIdle);
    signIn.signedIn = true;
    source->restartServe();

    // The picker offers only the account's folders not chosen yet.
    d.openAdd();
    EXPECT_TRUE(d.adding());
    // The account's folders arrive by a request, so the wait covers the source and the drain after
    // it lets the pane rebuild its options.
    ASSERT_TRUE(test::waitFor([&] { return !source->choices->empty(); }));
    ASSERT_TRUE(test::drainMainLoop());
    ASSERT_FALSE(d.options().empty());
    EXPECT_EQ(d.options().front(), (std::pair<std::string, std::string>{"Choose a folder\u2026", ""}));
    // Collects the values, not the titles, since the value is what a pick hands on.
    std::vector<std::string> offered;
    for (const auto& [title, value] : d.options()) offered.push_back(value);
    EXPECT_NE(std::find(offered.begin(), offered.end(), "Movies"), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), "One"), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), "Empty"), offered.end());
    EXPECT_FALSE(shows(d, DbxCopy::addFolder));

    // Cancel closes the controls and keeps the pick.
    d.choose("Movies");
    d.cancelAdd();
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_FALSE(d.adding());
    EXPECT_EQ(d.pick(), "Movies");
    EXPECT_EQ(source->folders().size(), 3u);

    // Add: once, the pick cleared, a listing asked for.
    d.openAdd();
    d.add();
    EXPECT_EQ(source->folders(), (std::vector<std::string>{"One", "Empty", "Later", "Movies"}));
    EXPECT_EQ(d.pick(), "");
    EXPECT_FALSE(d.adding());
    // The second attempt comes from add alone; the setFolders and restartServe calls before it
    // have not raised the count.
    ASSERT_TRUE(passesDone(2));
    // The pick is empty by now, so this call adds nothing and the list stays at four.
    d.add();
    EXPECT_EQ(source->folders().size(), 4u);

    // Remove takes every equal entry.
    source->setFolders({"One", "Later", "One"});
    d.removeFolder("One");
    EXPECT_EQ(source->folders(), std::vector<std::string>{"Later"});
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(d.folderLabels(), std::vector<std::string>{"Later"});
    // An empty list brings back the no-folders line, although the source has completed passes
    // before.
    source->setFolders({});
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(d.statusLine(), DbxCopy::noFolders);
}

}  // namespace
}  // namespace orlen
