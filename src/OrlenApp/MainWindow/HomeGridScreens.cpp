/*
 * Builds the widgets for the channels surface and owns the one service picker that can be open
 * over the window. Each builder returns the new widget together with a closure that repaints it
 * when the palette changes, or an empty result when the part it needs was not supplied. A home's
 * request for another service runs through presentPicker(), which keeps the picker, the callback
 * for its closing and the home that asked in three members that change together. Those members
 * have to be cleared in step when the picker closes, when that home is destroyed and when this
 * object goes.
 */
#include "MainWindow/HomeGridScreens.hpp"

#include <utility>
#include "Platform/AppActivation.hpp"

#include "ComingSoonScreen/ComingSoonScreen.hpp"
#include "Home/ChannelsHome.hpp"
#include "Home/ServicePicker.hpp"
#include "Home/WatchHistoryView.hpp"
#include "MainWindow/WindowFacts.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Watching/UpNextRow.hpp"

namespace orlen {

namespace {
// The flag is the caller's, one per screen, so a surface that asks for the same screen many times
// still logs a single line.
void tellOnce(bool& told, const char* what) {
    if (told) return;
    told = true;
    Log::line(std::string("ORLEN_NOT_BUILT: ") + what + " is not part of this build");
}
}  // namespace

HomeGridScreens::HomeGridScreens(Parts parts, HomeRun run) : run_(std::move(run)), parts_(std::move(parts)) {}
HomeGridScreens::~HomeGridScreens() {
    // The callback goes first, so nothing set off by destroying the picker can reach a home
    // through it.
    pickerDismissed_ = nullptr;
    picker_.reset();
}

void HomeGridScreens::presentPicker(ChannelState& state, ChannelPresence& presence, const Palette& palette,
                                    Gtk::Window* window, std::function<void()> dismissed) {
    if (picker_) {
        // A second asker is chained behind the first instead of replacing it: if a sidebar and
        // then a home asked, closing runs the sidebar's callback and then the home's.
        if (dismissed)
            pickerDismissed_ = [before = std::move(pickerDismissed_), dismissed = std::move(dismissed)] {
                if (before) before();
                dismissed();
            };
        AppActivation::activate(G_OBJECT(picker_->gobj()));
        return;
    }
    picker_ = std::make_unique<ServicePicker>(ServicePicker::Shared{state, presence, icons(), parts_.defaults}, palette,
                                              window, [this] {
        pickerHome_ = nullptr;
        // The slot is emptied before the call, so a callback runs at most once per picker.
        if (auto told = std::exchange(pickerDismissed_, nullptr)) told();
        // Freed once the closing click has returned.
        MainQueue::post([gone = std::shared_ptr<ServicePicker>(picker_.release())] {});
    });
    pickerDismissed_ = std::move(dismissed);
    // No home owns the sheet until home()'s own request sets it after this call returns; a
    // sidebar's request leaves it null.
    pickerHome_ = nullptr;
    AppActivation::activate(G_OBJECT(picker_->gobj()));
}

ChannelScreens::Made HomeGridScreens::home(ChannelState& state, const Palette& palette, WindowFacts& facts) {
    ChannelsHome::Shared shared{state, parts_.presence, parts_.railFocus, parts_.shortcuts, parts_.defaults};
    shared.pages = parts_.pages;
    shared.pictures = parts_.tilePictures;
    shared.timeline = parts_.timeline;
    ChannelsHome::Options options;
    options.forcedStyle = run_.homeStyle;
    // "Add a service": the picker as a sheet over the window, live while open.
    auto asked = [this, &state](ChannelsHome& home) {
        presentPicker(state, home.presence(), home.palette(), dynamic_cast<Gtk::Window*>(home.get_root()),
                      [&home] { home.pickerDismissed(); });
        pickerHome_ = &home;  // told when it closes, and closes it when it goes
    };
    auto* home = Gtk::make_managed<ChannelsHome>(shared, std::move(asked), palette, std::move(options));
    if (run_.scrollTo) home->scrollWhenShown(*run_.scrollTo);
    // A sheet this home asked for goes with it (one only a sidebar asked for stays).
    home->signal_destroy().connect(sigc::track_object([this, home] {
        // A home that did not open the sheet, or whose sheet has already closed, leaves the picker
        // alone.
        if (pickerHome_ != home) return;
        pickerHome_ = nullptr;
        // The stored callback holds a reference to the home being destroyed, so it is dropped
        // before the picker goes.
        pickerDismissed_ = nullptr;
        picker_.reset();
    }, *this));
    auto tell = [home, &facts] {
        home->setHasRail(facts.orlenHasRail());
        home->setTelevision(facts.orlenTelevision());
    };
    // The signal reports later changes only, so the present facts are handed over once by hand.
    tell();
    // Tracking the home ends the connection with it, since the facts may outlive any one home.
    facts.changed.connect(sigc::track_obj(tell, *home));
    UpNextRow* row = parts_.upNextRow ? parts_.upNextRow(state, palette) : nullptr;
    if (row) home->setUpNextRow(row);
    return Made{home, [home, row](const Palette& p) {
                    home->setPalette(p);
                    if (row) row->setPalette(p);
                }};
}

ChannelScreens::Made HomeGridScreens::comingSoon(ChannelState& state, const Palette& palette, WindowFacts&) {
    ComingSoonScreen* screen = parts_.comingSoon ? parts_.comingSoon(state, palette) : nullptr;
    if (!screen) {
        tellOnce(comingSoonTold_, "the Coming Soon screen");
        return {};
    }
    return Made{screen, [screen](const Palette& p) { screen->setPalette(p); }};
}

ChannelScreens::Made HomeGridScreens::history(ChannelState& state, const Palette& palette, WindowFacts&) {
    // The view takes the history by reference, so there is nothing to build without one.
    if (!parts_.recent) {
        tellOnce(historyTold_, "the watch history screen");
        return {};
    }
    WatchHistoryView::Options options;
    options.locale = parts_.historyLocale;
    auto* view = Gtk::make_managed<WatchHistoryView>(WatchHistoryView::Shared{state, *parts_.recent, icons(), parts_.defaults},
                                                     palette, std::move(options));
    return Made{view, [view](const Palette& p) { view->setPalette(p); }};
}

}  // namespace orlen
