#pragma once
// A wide sidebar in a real window over its own preferences, channels, library
// state, history, focus walk and shortcuts; it records what its hooks were
// asked to open.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "Platform/Timeline.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/ChannelIcons.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailState.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "RailView/OrlenRail.hpp"
#include "Settings/SettingsRequest.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/RecordedShellActions.hpp"

namespace orlen::test {

struct RailOptions {
    std::optional<std::string> nestStyle{};  // as "ORLEN_VERIFY_NESTSTYLE" gives it
    OrlenRail::Chrome chrome{};
    bool addFolder = true;
    std::function<void(Defaults&)> preferences{};
    // The sidebar's animation time line; none is the monotonic clock.
    std::function<double()> clock{};
};

struct RailFixture {
    using Options = RailOptions;

    std::filesystem::path folder = freshFolder("rail");
    std::unique_ptr<Defaults> prefs;
    std::unique_ptr<ChannelPresence> presence;
    std::unique_ptr<ChannelState> channels;
    NotificationCenter notifications;
    std::unique_ptr<RailState> railState;
    std::unique_ptr<RemoteRailBridge> bridge;
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
    // What the Dropbox source would tell the cloud rows.
    bool dropboxScanning = false;
    std::optional<std::string> dropboxAccount;
    sigc::signal<void()> dropboxChanged;
    std::unique_ptr<RecentlyWatched> recent;
    RailFocus focus;
    // The sidebar state's hide timers: they run when the test moves it.
    std::shared_ptr<ManualTimeline> railTime = std::make_shared<ManualTimeline>();
    // The Settings window as the sidebar opens it: counted, with the section asked for kept.
    SettingsRequest settingsRequest{[this] { ++settings; }};
    std::unique_ptr<ShortcutStore> shortcuts;
    BrandSquares icons;
    std::unique_ptr<Gtk::Window> window;
    OrlenRail* rail = nullptr;
    int pickers = 0, settings = 0, folders = 0;

    RailFixture() : RailFixture(Options{}) {}
    explicit RailFixture(Options options) {
        prefs = std::make_unique<Defaults>("com.marivone.orlen", folder / "prefs", Defaults::Mode::File);
        if (options.preferences) options.preferences(*prefs);
        presence = std::make_unique<ChannelPresence>(*prefs, ChannelPresence::Verification{}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()});
        channels = std::make_unique<ChannelState>(std::nullopt, *prefs);
        railState = std::make_unique<RailState>(*prefs, notifications, RailState::Overrides{}, focus, railTime);
        bridge = std::make_unique<RemoteRailBridge>(*railState);
        RecentlyWatched::Setup setup;
        setup.file = folder / "recent.json";
        setup.defaults = prefs.get();
        recent = std::make_unique<RecentlyWatched>(Clock::system(), setup);
        shortcuts = std::make_unique<ShortcutStore>(*prefs);
        OrlenRail::Parts parts{shell, *channels, *railState, *presence, icons, *recent, focus, *shortcuts, *prefs,
                               settingsRequest};
        parts.forcedNestStyle = options.nestStyle;
        parts.showPicker = [this] { ++pickers; };
        if (options.addFolder) parts.addFolder = [this] { ++folders; };
        parts.bridge = bridge.get();
        parts.dropbox.scanning = [this] { return dropboxScanning; };
        parts.dropbox.account = [this] { return dropboxAccount; };
        parts.dropbox.changed = &dropboxChanged;
        parts.clock = options.clock;
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(400, 1000);
        rail = Gtk::make_managed<OrlenRail>(parts, options.chrome, Palette::light());
        window->set_child(*rail);
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return rail->get_mapped() && rail->get_width() > 0; }, waitCeiling));
        settle();
    }
    ~RailFixture() {
        window->unset_child();
        window->destroy();
        drainMainLoop();
    }

    // Until the rows are rebuilt, laid out and drawn, and every highlight rests.
    void settle() {
        GtkWidget* w = GTK_WIDGET(window->gobj());
        EXPECT_TRUE(drainMainLoop());
        EXPECT_TRUE(waitFrames(w));
        auto resting = [&] {
            for (auto& key : rail->rowKeys())
                if (auto* r = rail->row(key); r && r->easing()) return false;
            return !g_main_context_pending(nullptr);
        };
        EXPECT_TRUE(MainQueue::runUntil(resting, waitCeiling));
        EXPECT_TRUE(waitFrames(w, 1));
    }

    // Notes `count` watches on the first visible channel.
    void watch(int count) {
        auto c = presence->visible().front();
        for (int i = 0; i < count; ++i)
            recent->note(c, "Show number " + std::to_string(i), "https://example.test/watch/" + std::to_string(i));
    }

    std::optional<std::vector<std::string>> stored(const std::string& key) const {
        auto v = prefs->value(key);
        if (!v || !v->is_array()) return std::nullopt;
        return v->get<std::vector<std::string>>();
    }

    // The sidebar as it draws now; kept under ORLEN_TEST_PICTURES for a person to look at.
    qx::QXPixels picture(const std::string& name) {
        settle();
        auto path = freshFolder("pictures") / (name + ".png");
        auto failure = qx::QXRender::png(path, *rail);
        EXPECT_FALSE(failure) << failure.value_or("");
        if (const char* keep = std::getenv("ORLEN_TEST_PICTURES"); keep && *keep) {
            std::filesystem::create_directories(keep);
            std::filesystem::copy_file(path, std::filesystem::path(keep) / path.filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return qx::QXPixels::readPng(path).value_or(qx::QXPixels{});
    }
    // A point of a row in the sidebar's coordinates.
    std::pair<int, int> at(const std::string& key, double fx, double fy) {
        auto* r = rail->row(key);
        EXPECT_TRUE(r) << key;
        if (!r) return {0, 0};
        double x = 0, y = 0;
        r->translate_coordinates(*rail, r->get_width() * fx, r->get_height() * fy, x, y);
        return {static_cast<int>(x), static_cast<int>(y)};
    }
};

}  // namespace orlen::test
