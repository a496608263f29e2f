#pragma once
// A home grid in a real window under Xvfb over its own preferences, presence,
// navigation state, sidebar focus, shortcuts and appearance; the grid's width
// is set exactly by a host that gives the page the size it is told.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/ChannelsHome.hpp"
#include "HomeVerify/HomeVerify.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "Rail/RailFocus.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace orlen::test {

// Gives its one child exactly `width` × `height`.
class SizedHost : public Gtk::Widget {
public:
    SizedHost() : Glib::ObjectBase("OrlenTestSizedHost") {}
    ~SizedHost() override { clearChild(); }
    void clearChild() {
        if (child_) child_->unparent();
        child_ = nullptr;
    }
    void setChild(Gtk::Widget& child) {
        child_ = &child;
        child.set_parent(*this);
    }
    void setSize(int width, int height) {
        width_ = width;
        height_ = height;
        queue_resize();
    }

protected:
    void measure_vfunc(Gtk::Orientation o, int, int& minimum, int& natural, int& mb, int& nb) const override {
        minimum = natural = o == Gtk::Orientation::HORIZONTAL ? width_ : height_;
        mb = nb = -1;
    }
    void size_allocate_vfunc(int, int, int) override {
        if (child_) child_->size_allocate(Gtk::Allocation(0, 0, width_, height_), -1);
    }

private:
    Gtk::Widget* child_ = nullptr;
    int width_ = 996, height_ = 700;
};

// An environment variable set for one test and put back after it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A button's click, as a press and release on it would make it.
inline void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

inline void initToolkit() {
    static bool ready = [] {
        bool ok = gtk_init_check();
        if (ok) Gtk::init_gtkmm_internals();
        return ok;
    }();
    ASSERT_TRUE(ready) << "no display";
}

struct HomeFixture {
    static constexpr int margin = 28;  // the page's padding on each side
    // When the scrolls asked for by scrollWhenShown run after the page is on screen.
    static inline double hookFirst = 1.2;
    static inline double hookSecond = 2.4;

    std::unique_ptr<Defaults> prefs;
    std::unique_ptr<ChannelPresence> presence;
    std::unique_ptr<ChannelState> state;
    RailFocus rail;
    std::unique_ptr<ShortcutStore> shortcuts;
    int pickersAsked = 0;  // "Add a service" presses
    // Times the tiles' unseen keep (ChannelTile::unseenKeep).
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    FakeAppearance appearance;
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<SizedHost> host;
    std::unique_ptr<ChannelsHome> home;

    // Where the display's pointer rests is chance: only the tests that move it
    // themselves let the page feel it, so a stray pointer hovers no tile.
    static inline bool pointerReaches = false;

    explicit HomeFixture(HomeVerify verify = {}, int gridWidth = 940, int height = 700,
                         std::function<void(Defaults&)> preferences = {},
                         std::function<void(ChannelsHome&)> made = {}) {
        prefs = std::make_unique<Defaults>("com.marivone.orlen", freshFolder("home"), Defaults::Mode::File);
        if (preferences) preferences(*prefs);
        presence = std::make_unique<ChannelPresence>(*prefs, ChannelPresence::Verification{}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()});
        state = std::make_unique<ChannelState>(std::nullopt, *prefs);
        shortcuts = std::make_unique<ShortcutStore>(*prefs);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(1600, 1000);
        host = std::make_unique<SizedHost>();
        ChannelsHome::Options options;
        options.forcedStyle = verify.homeStyle;
        options.scrollHookFirst = hookFirst;
        options.scrollHookSecond = hookSecond;
        home = std::make_unique<ChannelsHome>(
            ChannelsHome::Shared{*state, *presence, rail, *shortcuts, *prefs, nullptr, {}, timeline},
            [this](ChannelsHome&) { ++pickersAsked; },
            Palette::light(), options);
        verify.apply(*home);
        if (made) made(*home);  // before it comes on screen
        host->setChild(*home);
        host->setSize(gridWidth + 2 * margin, height);
        host->set_can_target(pointerReaches);
        window->set_child(*host);
        qx::QXEnvironment::setAppearance(*window, appearance);
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return home->grid().get_mapped() && home->grid().get_width() == gridWidth; }, waitCeiling));
        settle();
    }
    ~HomeFixture() {
        window->unset_child();
        host->clearChild();
        home.reset();
        window->destroy();
        drainMainLoop();
    }

    void setGridWidth(int width, int height = 700) {
        host->setSize(width + 2 * margin, height);
        EXPECT_TRUE(MainQueue::runUntil([&] { return home->grid().get_width() == width; }, waitCeiling));
    }
    // Until the page has taken in what changed (two frames drawn, so what the
    // change started is moving), then until every look, pop-out, slide and
    // scroll is at rest and the main loop has nothing left to run, and one
    // more frame lays out the last step.
    void settle() {
        GtkWidget* w = GTK_WIDGET(window->gobj());
        auto resting = [&] { return !home->moving() && !g_main_context_pending(nullptr); };
        EXPECT_TRUE(waitFrames(w));
        EXPECT_TRUE(MainQueue::runUntil(resting, waitCeiling));
        EXPECT_TRUE(waitFrames(w, 1));
        EXPECT_TRUE(MainQueue::runUntil(resting, waitCeiling));
    }

    std::vector<Channel> visible() const { return presence->visible(); }
    // Keeps the first `count` channels on home and hides the rest.
    void keep(size_t count) {
        auto v = visible();
        for (size_t i = count; i < v.size(); ++i) presence->hide(v[i].id);
        settle();
    }
    // A tile's frame in the page's own (home widget) coordinates.
    qx::QXRect frameInHome(const std::string& id) {
        auto f = home->grid().frameOf(id);
        EXPECT_TRUE(f) << id;
        if (!f) return {};
        double x = 0, y = 0;
        home->grid().translate_coordinates(*home, f->x, f->y, x, y);
        return {x, y, f->width, f->height};
    }

    // The home screen as it draws now, kept for a person to look at.
    qx::QXPixels render(const std::string& name) {
        // A widget waiting for its layout draws nothing: let the frames that lay it out run first.
        EXPECT_TRUE(waitFrames(GTK_WIDGET(window->gobj())));
        auto path = freshFolder("pictures") / (name + ".png");
        auto failure = qx::QXRender::png(path, *home);
        EXPECT_FALSE(failure) << failure.value_or("");
        if (const char* keep = std::getenv("ORLEN_TEST_PICTURES"); keep && *keep) {
            std::filesystem::create_directories(keep);
            std::filesystem::copy_file(path, std::filesystem::path(keep) / path.filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        auto pixels = qx::QXPixels::readPng(path);
        EXPECT_TRUE(pixels);
        return pixels.value_or(qx::QXPixels{});
    }
};

// Any widget as it draws now, kept (under ORLEN_TEST_PICTURES) for a person to look at.
inline qx::QXPixels keepPicture(Gtk::Widget& widget, const std::string& name) {
    // What changed last is laid out and drawn first.
    if (GtkNative* native = gtk_widget_get_native(widget.gobj())) { EXPECT_TRUE(waitFrames(GTK_WIDGET(native))); }
    auto path = freshFolder("pictures") / (name + ".png");
    auto failure = qx::QXRender::png(path, widget);
    EXPECT_FALSE(failure) << failure.value_or("");
    if (failure) return {};
    if (const char* keep = std::getenv("ORLEN_TEST_PICTURES"); keep && *keep) {
        std::filesystem::create_directories(keep);
        std::filesystem::copy_file(path, std::filesystem::path(keep) / path.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return qx::QXPixels::readPng(path).value_or(qx::QXPixels{});
}

inline bool near(const qx::QXPixels::Pixel& p, const RGB& c, int tolerance = 6) {
    return std::abs(p.r - static_cast<int>(std::lround(c.r * 255))) <= tolerance &&
           std::abs(p.g - static_cast<int>(std::lround(c.g * 255))) <= tolerance &&
           std::abs(p.b - static_cast<int>(std::lround(c.b * 255))) <= tolerance;
}

}  // namespace orlen::test
