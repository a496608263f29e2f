// Walks through the real application with the keyboard alone and with the
// phone: the application's root made in this process on a display of the
// test's own, keys typed through the X server (XTEST, as a keyboard types
// them) with the window manager handing the focus over, the phone client
// over the real signed control server on loopback. A walker on a thread of
// its own types, asks and reads the application on its main loop, so every
// step checks where the program is (the surface, the active channel, the
// grid's cursor, the focused widget) before the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "App/AppGraph.hpp"
#include "App/FrontPlayers.hpp"
#include "App/OrlenApp.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "ChannelSignIns/ChannelCloudSync.hpp"
#include "ComingSoon/ComingSoonLayout.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "ComingSoonScreen/ComingSoonScreen.hpp"
#include "ControlNetwork/ControlClient.hpp"
#include "MediaControl/PairingLink.hpp"
#include "MediaShell/ShellState.hpp"
#include "Home/HomeTileCell.hpp"
#include "MenuKit/MenuKitBridge.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerSettings.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/WindowTracker.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "QXMenuKit/QXDialogCard.hpp"
#include "Rail/RailState.hpp"
#include "RailView/RailRowFrame.hpp"
#include "Commands/MenuBar.hpp"
#include "Shell/Scenes.hpp"
#include "UserCommands/FrontRule.hpp"
#include "support/LoopbackServices.hpp"
#include "support/PrivateDisplay.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"
#include "support/WallNow.hpp"
#include "support/Waits.hpp"
// Built with the page harness and the engine tests' generated clip (both need ffmpeg).
#if defined(ORLEN_WALK_PAGES) && defined(ORLEN_WALK_CLIP)
#include "webharness/FixtureServer.hpp"

namespace orlen {
namespace {
// A namespace of its own: the folder's test files are compiled together.
namespace walk {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Until `done` holds, within `ceiling`, asked on the calling thread (the
// walker's: the main loop is the application's own, so it is not iterated).
bool poll(const std::function<bool()>& done, double ceiling = test::waitCeiling) {
    const auto start = Clock::now();
    while (!done()) {
        if (since(start) > ceiling) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// What a widget is, for the steps' messages: its type and the first text it shows.
std::string describe(Gtk::Widget* w) {
    if (!w) return "nothing";
    std::string text;
    std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& at) {
        if (!text.empty()) return;
        if (auto* label = dynamic_cast<Gtk::Label*>(&at)) text = label->get_text();
        for (auto* c = at.get_first_child(); c && text.empty(); c = c->get_next_sibling()) find(*c);
    };
    find(*w);
    if (auto* row = dynamic_cast<RailRowFrame*>(w)) text = row->key();
    return std::string(G_OBJECT_TYPE_NAME(w->gobj())) + (text.empty() ? "" : " \"" + text + "\"");
}

template <class T>
bool within(Gtk::Widget* w) {
    for (; w; w = w->get_parent())
        if (dynamic_cast<T*>(w)) return true;
    return false;
}

// The application in this process, as the entry starts a windowed launch of
// a test instance, on the display named `display`; the walker's side of the
// test runs on its own thread and reaches the application on its main loop.
class InProcessApp {
public:
    explicit InProcessApp(const std::string& display) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("ORLEN_VERIFY_TESTRUN", "1", 1);
        environment = Environment::current();
        test::keepLaunchServicesOnLoopback(preferences.standardStore());
    }

    // Runs `walk` on a thread of its own against the running application;
    // the application ends once the walk returns. The application's exit status.
    int run(const std::function<void()>& walk) {
        OrlenApp app({"orlen-player"}, entry, [](int) {});
        app_ = &app;
        std::thread walker([&] {
            if (until([&] { return app.graph() && mainWindow() && mainWindow()->get_mapped(); }, 60)) walk();
            else ADD_FAILURE() << "the main window never came";
            MainQueue::post([&] { app.terminate(); });
        });
        const int status = app.run();
        walker.join();
        app_ = nullptr;
        return status;
    }

    // ----- the walker's side: each runs on the main loop and waits for it

    // `fn`'s answer on the main loop; none when the loop did not come round
    // within the ceiling.
    template <class F>
    auto onMain(F fn) -> std::optional<decltype(fn())> {
        using T = decltype(fn());
        auto promise = std::make_shared<std::promise<T>>();
        auto answer = promise->get_future();
        MainQueue::post([promise, fn] { promise->set_value(fn()); });
        if (answer.wait_for(std::chrono::duration<double>(test::waitCeiling)) != std::future_status::ready)
            return std::nullopt;
        return answer.get();
    }
    // Until `done` (asked on the main loop) holds, within `ceiling`.
    bool until(const std::function<bool()>& done, double ceiling = test::waitCeiling) {
        const auto start = Clock::now();
        for (;;) {
            auto now = onMain(done);
            if (!now) return false;
            if (*now) return true;
            if (since(start) > ceiling) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // ----- on the main loop
    OrlenApp& application() { return *app_; }
    AppGraph& graph() { return *app_->graph(); }
    Gtk::Window* mainWindow() { return app_ ? app_->scenes().find(Scenes::mainID) : nullptr; }
    Gtk::Widget* focus() {
        Gtk::Window* main = mainWindow();
        return main ? main->get_focus() : nullptr;
    }
    std::optional<std::string> cursor() { return graph().channels().cursor.get(); }
    // The home tile that holds the keyboard focus, if one does.
    std::optional<std::string> focusedTile() {
        auto* tile = dynamic_cast<HomeTileCell*>(focus());
        return tile ? std::optional(tile->id()) : std::nullopt;
    }
    // One mark on the tile `id`: the grid's cursor and the keyboard focus.
    bool markOn(const std::string& id) { return cursor() == id && focusedTile() == id; }
    // One mark anywhere: the focus on the cursor's tile, or no cursor and the focus off the tiles.
    bool oneMark() { return cursor() ? focusedTile() == cursor() : !focusedTile(); }
    // The menu of the menu bar that holds the focus (its popover), if one does.
    Gtk::PopoverMenu* openMenu() {
        for (Gtk::Widget* w = focus(); w; w = w->get_parent())
            if (auto* menu = dynamic_cast<Gtk::PopoverMenu*>(w)) return menu;
        return nullptr;
    }
    std::optional<std::string> active() {
        auto a = graph().channels().active.get();
        return a ? std::optional(a->id) : std::nullopt;
    }
    FrontRule::Surface front() { return graph().front().front(); }
    FrontPlayer::Reading reading() {
        FrontPlayer* p = graph().front().inFront();
        return p ? p->reading() : FrontPlayer::Reading{};
    }
    // Where the program is, for a step's message.
    std::string where() {
        std::ostringstream out;
        auto& c = graph().channels();
        out << "front " << static_cast<int>(front()) << ", channels " << c.showingChannels.get() << ", coming soon "
            << c.showingComingSoon.get() << ", active " << active().value_or("none") << ", cursor "
            << cursor().value_or("none") << ", sidebar " << (graph().rail().collapsed.get() ? "collapsed" : "open")
            << ", focus " << describe(focus()) << ", main window active "
            << (mainWindow() && mainWindow()->is_active());
        return out.str();
    }
    std::string whereNow() { return onMain([this] { return where(); }).value_or("the main loop did not answer"); }

    NotificationCenter notifications;
    WindowTracker tracker{notifications};
    PreferenceStores preferences{test::freshFolder("walk-prefs"), Defaults::Mode::Memory, notifications};
    EnvMap environment = Environment::current();
    test::TestAccount account{preferences.standardStore(), notifications, {.open = false}};
    EntryServices entry{notifications, tracker, preferences, environment, std::make_shared<MemoryKeychain>(),
                        &account.kit};

private:
    OrlenApp* app_ = nullptr;
};

// A display of the suite's own, with openbox or with no window manager.
class WalkDisplay {
public:
    explicit WalkDisplay(bool windowManager) {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
        if (windowManager ? display_.start() : display_.startBare()) up_ = true;
    }
    bool up() const { return up_; }
    const std::string& name() const { return display_.name(); }
    void key(const std::string& chord) const { display_.xdotool({"key", "--clearmodifiers", chord}); }
    // The window of this process titled exactly `title`, brought forward
    // (through the window manager when there is one).
    bool activate(const std::string& title) const {
        auto found = display_.xdotool({"search", "--onlyvisible", "--pid", std::to_string(getpid()), "--name",
                                       "^" + title + "$"});
        std::istringstream ids(found.out);
        std::string id;
        if (!std::getline(ids, id) || id.empty()) return false;
        return display_.xdotool({"windowactivate", "--sync", id}, test::waitCeiling).status == 0;
    }

private:
    test::PrivateDisplay display_;
    bool up_ = false;
};

// A page of the test's own on loopback, as a channel of the user's own sites.
struct WalkPage {
    webharness::FixtureServer server{std::vector<fs::path>{}};
    std::string url;
    WalkPage() {
        server.addRoute("/walk.html", "text/html",
                        "<!doctype html><title>Walk page</title><body><h1>Walk page</h1>"
                        "<video id=v muted loop></video></body>");
        url = server.urlA("/walk.html");
    }
    Channel add(Defaults& store) const {
        auto parts = CustomChannels::normalize(url);
        EXPECT_TRUE(parts) << url;
        return CustomChannels::add("Walk Page", parts.value(), CustomChannels::defaultHex, std::nullopt, store);
    }
    bool loaded() const {
        for (const auto& r : server.requests())
            if (r == "/walk.html") return true;
        return false;
    }
};

// A film or a track of the library, played from the engine tests' clip.
UnifiedItem clipItem(const std::string& kind) {
    UnifiedItem item;
    item.peer = "den";
    item.entry.id = "walk-" + kind;
    item.entry.title = kind == "video" ? "Walk Film" : "Walk Song";
    item.entry.kind = kind;
    item.streamURL = ORLEN_WALK_CLIP;
    return item;
}

// An alert of the program's own over the main window, answered by the keys:
// Return takes its focused default button, Escape cancels it, and neither
// reaches the window behind it. Shown through the program's card path, as
// a failed sign-in shows it.
void answerAlerts(InProcessApp& app, const WalkDisplay& display) {
    for (const char* answer : {"Return", "Escape"}) {
        auto result = std::make_shared<std::optional<qx::QXDialogResult>>();
        const auto before = app.onMain([&] { return std::pair{app.active(), app.front()}; });
        ASSERT_TRUE(before);
        // On a timer of its own: the card's session runs a loop inside the
        // job, and a posted job would hold back the walker's next ones with it.
        MainQueue::after(0, [&app, result] {
            *result = MenuKitBridge::card(app.graph().dialogs(),
                                          MenuKitBridge::confirmContent(ChannelCloudSync::failedTitle,
                                                                        "The service refused the password.",
                                                                        "Try Again", "Cancel", false));
        });
        // The card is up, and its default button has the focus.
        ASSERT_TRUE(app.until([&] {
            qx::QXDialogCard* card = app.graph().dialogs().currentCard();
            return card && card->content().title == ChannelCloudSync::failedTitle &&
                   card->focusedSlot() == qx::QXDialogCard::Slot::confirm;
        })) << answer << ": " << app.whereNow();
        display.key(answer);
        ASSERT_TRUE(app.until([&] { return result->has_value(); })) << answer << " left the alert up: " << app.whereNow();
        EXPECT_EQ((*result)->kind, std::string(answer) == "Return" ? qx::QXDialogResult::Kind::confirmed
                                                                   : qx::QXDialogResult::Kind::canceled)
            << answer;
        // The window behind kept its place: the same channel, the same surface.
        auto after = app.onMain([&] { return std::pair{app.active(), app.front()}; });
        EXPECT_EQ(after, before) << answer << " reached the window behind the alert: " << app.whereNow();
    }
}

class KeyboardWalkInProcess : public ::testing::Test {
protected:
    static WalkDisplay& display() {
        static WalkDisplay d(true);
        return d;
    }
    void SetUp() override {
        if (!display().up()) GTEST_SKIP() << "needs Xvfb, openbox and a D-Bus session (scripts/test)";
    }
};

// Home's grid, a channel page, an alert over it, Coming Soon's five layouts
// and a library film, with the keyboard alone under openbox.
TEST_F(KeyboardWalkInProcess, TheGridAPageAlertsComingSoonAndAFilm) {
    InProcessApp app(display().name());
    WalkPage page;
    const Channel walkChannel = page.add(app.preferences.standardStore());
    auto key = [&](const std::string& chord) { display().key(chord); };
    auto step = [&](const std::string& what, const std::function<bool()>& done) {
        const bool ok = app.until(done);
        EXPECT_TRUE(ok) << what << ": " << app.whereNow();
        return ok;
    };

    const int status = app.run([&] {
        ASSERT_TRUE(display().activate("Orlen"));
        ASSERT_TRUE(step("the main window takes the keys", [&] { return app.mainWindow()->is_active(); }));
        auto visible = app.onMain([&] {
            std::vector<std::string> ids;
            for (const Channel& c : app.graph().objects().presence.visible()) ids.push_back(c.id);
            return ids;
        });
        ASSERT_TRUE(visible && visible->size() >= 2) << app.whereNow();
        ASSERT_NE(std::find(visible->begin(), visible->end(), walkChannel.id), visible->end())
            << "the walk's channel is not on Home";

        // Into the grid: the gold cursor on the first tile, and the keyboard focus with it.
        key("ctrl+shift+Right");
        ASSERT_TRUE(step("Ctrl+Shift+Right puts the cursor and the focus on the first tile",
                         [&] { return app.markOn(visible->front()); }));
        // Tab hands the one mark to the next tile, Shift+Tab brings it back.
        key("Tab");
        ASSERT_TRUE(step("Tab moves the cursor and the focus to the second tile", [&] { return app.markOn((*visible)[1]); }));
        key("shift+Tab");
        ASSERT_TRUE(step("Shift+Tab moves them back to the first", [&] { return app.markOn(visible->front()); }));
        // Along the grid to the walk's tile, one mark all the way.
        for (std::size_t i = 1; i < visible->size() && app.onMain([&] { return app.cursor(); }) != walkChannel.id;
             ++i) {
            key("Right");
            ASSERT_TRUE(step("Right moves the cursor and the focus to tile " + std::to_string(i),
                             [&] { return app.markOn((*visible)[i]); }));
        }

        // Return opens the tile under the cursor: its page, from loopback.
        key("Return");
        ASSERT_TRUE(step("Return opens the walk's channel", [&] {
            return app.active() == walkChannel.id && app.front() == FrontRule::Surface::channelPage;
        }));
        EXPECT_TRUE(poll([&] { return page.loaded(); }, test::waitCeiling)) << "the page was never asked for";

        // Alerts over the page: Return and Escape answer them and the page stays.
        answerAlerts(app, display());

        // Back to all channels: Home, with nothing open.
        key("ctrl+shift+h");
        ASSERT_TRUE(step("Ctrl+Shift+H leaves the page for Home", [&] {
            return !app.active() && app.graph().channels().showingChannels.get() && app.front() == FrontRule::Surface::none;
        }));

        // Tab takes the mark along the tiles and off the grid; Return then
        // presses the focused button, not the tile the cursor was on.
        key("ctrl+shift+Right");
        ASSERT_TRUE(step("the cursor back in the grid, the focus on its tile",
                         [&] { return app.cursor().has_value() && app.oneMark(); }));
        bool onButton = false;
        for (int tabs = 0; tabs < 60 && !onButton; ++tabs) {
            Gtk::Widget* was = app.onMain([&] { return app.focus(); }).value_or(nullptr);
            key("Tab");
            ASSERT_TRUE(step("Tab " + std::to_string(tabs) + " moves one mark",
                             [&] { return app.focus() != was && app.focus() != nullptr && app.oneMark(); }));
            onButton = app.onMain([&] {
                             return dynamic_cast<Gtk::Button*>(app.focus()) && !app.focusedTile();
                         }).value_or(false);
        }
        ASSERT_TRUE(onButton) << "Tab reached no button past the tiles: " << app.whereNow();
        ASSERT_FALSE(app.onMain([&] { return app.cursor().has_value(); }).value_or(true))
            << "the cursor stayed beside the focused button: " << app.whereNow();
        auto pressed = std::make_shared<int>(0);
        app.onMain([&] {
            dynamic_cast<Gtk::Button*>(app.focus())->signal_clicked().connect([pressed] { ++*pressed; });
            return true;
        });
        key("Return");
        ASSERT_TRUE(step("Return presses the focused button", [&] { return *pressed == 1; }));
        EXPECT_TRUE(app.onMain([&] { return !app.active() && !app.cursor(); }).value_or(false))
            << "Return opened the tile behind the focus: " << app.whereNow();

        // The menu bar's "Cursor Into the Channels", chosen with the keys, runs
        // the chord's command: once the menu has closed, the cursor and the
        // focus are on one tile, and not left on the button that held it.
        const std::string cursorItem = "Cursor Into the Channels";
        auto menuHolds = [&](const std::string& label) {
            return app.onMain([&] {
                       std::function<bool(Gtk::Widget&)> has = [&](Gtk::Widget& w) {
                           if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_text().raw() == label) return true;
                           for (auto* c = w.get_first_child(); c; c = c->get_next_sibling())
                               if (has(*c)) return true;
                           return false;
                       };
                       Gtk::PopoverMenu* menu = app.openMenu();
                       Gtk::Widget* focus = app.focus();
                       return std::pair{menu && has(*menu), focus && menu && has(*focus)};
                   })
                .value_or(std::pair{false, false});
        };
        key("F10");
        ASSERT_TRUE(step("F10 opens the menu bar's first menu", [&] { return app.openMenu() != nullptr; }));
        for (int menus = 0; menus < 8 && !menuHolds(cursorItem).first; ++menus) {
            key("Right");
            ASSERT_TRUE(step("Right opens the next menu", [&] { return app.openMenu() != nullptr; }));
        }
        ASSERT_TRUE(menuHolds(cursorItem).first) << "no menu holds " << cursorItem << ": " << app.whereNow();
        for (int items = 0; items < 40 && !menuHolds(cursorItem).second; ++items) {
            Gtk::Widget* was = app.onMain([&] { return app.focus(); }).value_or(nullptr);
            key("Down");
            ASSERT_TRUE(step("Down moves along the menu", [&] { return app.focus() != was && app.openMenu(); }));
        }
        ASSERT_TRUE(menuHolds(cursorItem).second) << "Down never reached " << cursorItem << ": " << app.whereNow();
        key("Return");
        ASSERT_TRUE(step("the menu's item puts the cursor and the focus on one tile", [&] {
            return !app.openMenu() && app.cursor() && app.markOn(*app.cursor());
        }));

        // The sidebar open by its key, Tab along its rows to Coming soon, and
        // Return opens it.
        key("ctrl+shift+Left");
        ASSERT_TRUE(step("Ctrl+Shift+Left opens the sidebar", [&] { return !app.graph().rail().collapsed.get(); }));
        auto onComingSoon = [&] {
            return app.onMain([&] {
                       auto* row = dynamic_cast<RailRowFrame*>(app.focus());
                       return row && row->key() == "row:Coming soon";
                   })
                .value_or(false);
        };
        std::vector<std::string> tabbed;
        for (int tabs = 0; tabs < 60 && !onComingSoon(); ++tabs) {
            Gtk::Widget* was = app.onMain([&] { return app.focus(); }).value_or(nullptr);
            tabbed.push_back(app.onMain([&] { return describe(was); }).value_or("?"));
            key("Tab");
            ASSERT_TRUE(step("Tab " + std::to_string(tabs) + " moves one mark",
                             [&] { return app.focus() != was && app.focus() && !app.cursor(); }));
        }
        ASSERT_TRUE(onComingSoon()) << "Tab never reached the sidebar's Coming soon, only "
                                    << ::testing::PrintToString(tabbed);
        key("Return");
        ASSERT_TRUE(step("Return opens Coming Soon, the focused row", [&] {
            return app.graph().channels().showingComingSoon.get() && !app.active() && !app.cursor();
        }));

        // Coming Soon's five layouts by their keys, and Tab through each.
        for (std::size_t i = 0; i < ComingSoonLayout::allCases.size(); ++i) {
            const ComingSoonLayout want(ComingSoonLayout::allCases[i]);
            key("ctrl+alt+" + std::to_string(i + 1));
            ASSERT_TRUE(step("Ctrl+Alt+" + std::to_string(i + 1) + " shows " + std::string(want.title()), [&] {
                ComingSoonModel* model = app.graph().comingSoon();
                return model && model->layout.get() == want;
            }));
            bool inside = false;
            // Past the sidebar's rows into the layout, one mark all the way.
            for (int tabs = 0; tabs < 80 && !inside; ++tabs) {
                Gtk::Widget* was = app.onMain([&] { return app.focus(); }).value_or(nullptr);
                key("Tab");
                ASSERT_TRUE(step(std::string(want.title()) + ": Tab moves the focus and no cursor",
                                 [&] { return app.focus() != was && app.focus() != nullptr && !app.cursor(); }));
                inside = app.onMain([&] { return within<ComingSoonScreen>(app.focus()); }).value_or(false);
            }
            EXPECT_TRUE(inside) << std::string(want.title()) << ": Tab never reached the layout: " << app.whereNow();
            EXPECT_TRUE(app.onMain([&] { return app.graph().channels().showingComingSoon.get(); }).value_or(false))
                << std::string(want.title()) << ": the keys left Coming Soon";
        }

        // Home again, the grid's cursor taking the keys from the last Tab's widget.
        key("ctrl+2");
        ASSERT_TRUE(step("Ctrl+2 leaves Coming Soon for Home", [&] {
            return app.graph().channels().showingChannels.get() && !app.graph().channels().showingComingSoon.get();
        }));
        key("ctrl+shift+Right");
        ASSERT_TRUE(step("the cursor in the grid, the focus on its tile",
                         [&] { return app.cursor().has_value() && app.oneMark(); }));

        // The library, and a film of it: Space pauses, Right skips ahead,
        // Escape stops it, and the grid behind is not touched.
        key("ctrl+1");
        ASSERT_TRUE(step("Ctrl+1 shows the library", [&] { return !app.graph().channels().showingChannels.get(); }));
        ASSERT_FALSE(app.onMain([&] { return app.focus() && GTK_IS_EDITABLE(app.focus()->gobj()); }).value_or(true))
            << "a text field holds the keys: " << app.whereNow();
        app.onMain([&] {
            app.graph().shell().play(clipItem("video"), true);
            return true;
        });
        ASSERT_TRUE(step("the film plays in front", [&] {
            auto r = app.reading();
            return app.front() == FrontRule::Surface::libraryPlayer && r.position && *r.position > 0.5 && !r.paused;
        }));
        key("space");
        ASSERT_TRUE(step("Space pauses the film", [&] { return app.reading().paused; }));
        const double at = app.onMain([&] { return app.reading().position.value_or(0); }).value_or(0);
        key("Right");
        ASSERT_TRUE(step("Right skips the film ahead",
                         [&] { return app.reading().position.value_or(0) > at + 5 && app.reading().paused; }));
        key("space");
        ASSERT_TRUE(step("Space plays it again", [&] { return !app.reading().paused; }));
        key("Escape");
        ASSERT_TRUE(step("Escape stops the film", [&] {
            return !app.graph().shell().nowPlaying.get() && app.front() == FrontRule::Surface::none;
        }));
    });
    EXPECT_EQ(status, 0);
    CustomChannels::remove(walkChannel.id, app.preferences.standardStore());
}

// A display with no window manager: the application gives its alert the
// focus itself, and the keys answer it as they do under openbox.
class AlertWithoutWindowManager : public ::testing::Test {
protected:
    static WalkDisplay& display() {
        static WalkDisplay d(false);
        return d;
    }
};

TEST_F(AlertWithoutWindowManager, ReturnAndEscapeAnswerTheAlertAndNotThePageBehind) {
    if (!display().up()) GTEST_SKIP() << "needs Xvfb and a D-Bus session (scripts/test)";
    InProcessApp app(display().name());
    WalkPage page;
    const Channel walkChannel = page.add(app.preferences.standardStore());
    const int status = app.run([&] {
        // Without a manager the window is the X focus once the program gives it.
        ASSERT_TRUE(app.until([&] {
            app.mainWindow()->present();
            return app.mainWindow()->is_active();
        })) << app.whereNow();
        app.onMain([&] {
            app.graph().channels().open(walkChannel);
            return true;
        });
        ASSERT_TRUE(app.until([&] { return app.front() == FrontRule::Surface::channelPage; })) << app.whereNow();
        answerAlerts(app, display());
    });
    EXPECT_EQ(status, 0);
    CustomChannels::remove(walkChannel.id, app.preferences.standardStore());
}

// The phone client over the real signed control server: the library's film
// (play/pause, a seek, the D-pad's skip and select, back stops it), a music
// track (play/pause and a seek; the D-pad stays Home's) and a channel page
// (the page's own answers, as they always were; back goes Home).
// A menu item chosen just before the quit runs its action on the next turn,
// which is then one of the quit's last: it does nothing there, as no window
// opens then either.
TEST_F(KeyboardWalkInProcess, AMenuActionComingDueInTheQuitDoesNothing) {
    InProcessApp app(display().name());
    int sidebarChanges = 0;
    bool chosen = false;
    app.run([&] {
        chosen = app.onMain([&] {
                        app.graph().rail().collapsed.willSet.connect([&](const bool&) { ++sidebarChanges; });
                        if (!app.application().menuBar()) return false;
                        app.application().menuBar()->choose("perform:toggleSidebar");
                        app.application().terminate();
                        return true;
                    }).value_or(false);
    });
    EXPECT_TRUE(chosen) << "the menu bar was not there to choose from";
    EXPECT_EQ(sidebarChanges, 0) << "the sidebar's action ran during the quit";
}

class PhoneWalk : public ::testing::Test {
protected:
    static WalkDisplay& display() {
        static WalkDisplay d(true);
        return d;
    }
    void SetUp() override {
        if (!display().up()) GTEST_SKIP() << "needs Xvfb, openbox and a D-Bus session (scripts/test)";
    }
};

TEST_F(PhoneWalk, TheLibraryFilmMusicAndAChannelPage) {
    const fs::path linkFile = test::freshFolder("phone-walk") / "link";
    setenv("ORLEN_VERIFY_RELAY", "1", 1);
    setenv("ORLEN_VERIFY_PAIRING_LINK_FILE", linkFile.c_str(), 1);
    InProcessApp app(display().name());
    unsetenv("ORLEN_VERIFY_RELAY");
    unsetenv("ORLEN_VERIFY_PAIRING_LINK_FILE");
    WalkPage page;
    const Channel walkChannel = page.add(app.preferences.standardStore());
    // This machine has no sound card: the track plays to the engine's
    // output that plays to nothing, as a user's choice of output would set it.
    QuickPlayerSettings::audioDevice.write(app.preferences.standardStore(), "null/");

    const int status = app.run([&] {
        std::optional<std::string> link;
        ASSERT_TRUE(poll([&] { return bool(link = AtomicFile::read(linkFile)); }, test::waitCeiling))
            << "no pairing link was written";
        auto pairing = PairingLink::fromURL(*link);
        ASSERT_TRUE(pairing);
        ControlClient phone(pairing->controlURL(), "1A2B3C4D-phone", "Phone", std::nullopt, pairing->fingerprint(),
                            nullptr, test::wallNow());
        ASSERT_TRUE(phone.pair(pairing->code()).paired);
        ControlState s;
        auto until = [&](const std::string& what, const std::function<bool(const ControlState&)>& done) {
            const bool ok = poll(
                [&] {
                    s = phone.state();
                    return done(s);
                },
                test::waitCeiling);
            EXPECT_TRUE(ok) << what << ": surface " << s.surface.value_or("none") << ", t " << s.t.value_or(-1)
                            << ", paused " << s.paused.value_or(false) << "; " << app.whereNow();
            return ok;
        };
        auto play = [&](const std::string& kind) {
            app.onMain([&] {
                app.graph().shell().play(clipItem(kind), true);
                return true;
            });
        };

        // The library's film: the answer names it; play/pause, a seek, the
        // D-pad's skip and select, back stops it.
        play("video");
        ASSERT_TRUE(until("the film in the state answer", [](const ControlState& a) {
            return a.surface == "library" && a.paused == false && a.t.value_or(0) > 0.5;
        }));
        EXPECT_EQ(s.title, "Walk Film");
        EXPECT_FALSE(s.channel);
        EXPECT_FALSE(phone.send(ControlRequest::Command::PlayPause{}).note);
        ASSERT_TRUE(until("play/pause pauses the film", [](const ControlState& a) { return a.paused == true; }));
        double at = s.t.value_or(0);
        ASSERT_TRUE(phone.send(ControlRequest::Command::Seek{30}).t);
        ASSERT_TRUE(until("the seek moves the film", [&](const ControlState& a) { return a.t.value_or(0) > at + 20; }));
        at = s.t.value_or(0);
        EXPECT_EQ(phone.send(ControlRequest::Command::Nav{"left"}).note, "skipped back 10 s");
        ASSERT_TRUE(until("left skips back", [&](const ControlState& a) { return a.t.value_or(at) < at - 5; }));
        EXPECT_EQ(phone.send(ControlRequest::Command::Nav{"select"}).note, "play/pause");
        ASSERT_TRUE(until("select resumes", [](const ControlState& a) { return a.paused == false; }));
        EXPECT_EQ(phone.send(ControlRequest::Command::Nav{"back"}).note, "stopped the film");
        ASSERT_TRUE(until("back stops the film", [](const ControlState& a) { return a.surface == "home"; }));
        EXPECT_FALSE(app.onMain([&] { return app.graph().shell().nowPlaying.get().has_value(); }).value_or(true));

        // A music track: play/pause and seek reach it; the D-pad stays Home's.
        play("audio");
        ASSERT_TRUE(until("the track in the state answer", [](const ControlState& a) {
            return a.surface == "music" && a.paused == false && a.t.value_or(0) > 0.5;
        }));
        EXPECT_EQ(s.title, "Walk Song");
        EXPECT_FALSE(phone.send(ControlRequest::Command::PlayPause{}).note);
        ASSERT_TRUE(until("play/pause pauses the track", [](const ControlState& a) { return a.paused == true; }));
        at = s.t.value_or(0);
        ASSERT_TRUE(phone.send(ControlRequest::Command::Seek{30}).t);
        ASSERT_TRUE(until("the seek moves the track", [&](const ControlState& a) { return a.t.value_or(0) > at + 20; }));
        EXPECT_NE(phone.send(ControlRequest::Command::Nav{"left"}).note, std::optional<std::string>("skipped back 10 s"));
        EXPECT_FALSE(phone.send(ControlRequest::Command::PlayPause{}).note);
        ASSERT_TRUE(until("play/pause resumes the track", [](const ControlState& a) { return a.paused == false; }));
        app.onMain([&] {
            app.graph().shell().stopPlaying();
            return true;
        });

        // A channel page in front: the answers are the page's, as they
        // always were, and back goes Home.
        EXPECT_FALSE(phone.send(ControlRequest::Command::OpenChannel{walkChannel.id}).note.value_or("").starts_with("no "));
        ASSERT_TRUE(until("the page is open", [&](const ControlState& a) { return a.channel == walkChannel.id; }));
        EXPECT_TRUE(poll([&] { return page.loaded(); }, test::waitCeiling)) << "the page was never asked for";
        EXPECT_NE(phone.send(ControlRequest::Command::PlayPause{}).note,
                  std::optional<std::string>("no channel is open on the computer, so play/pause had nothing to press"));
        EXPECT_NE(s.surface, "library");
        phone.send(ControlRequest::Command::Nav{"back"});
        ASSERT_TRUE(until("back leaves the page", [](const ControlState& a) { return !a.channel; }));
        EXPECT_EQ(s.surface, "home");
        EXPECT_EQ(phone.send(ControlRequest::Command::PlayPause{}).note,
                  "no channel is open on the computer, so play/pause had nothing to press");
    });
    EXPECT_EQ(status, 0);
    CustomChannels::remove(walkChannel.id, app.preferences.standardStore());
}

}  // namespace walk
}  // namespace
}  // namespace orlen
#endif
