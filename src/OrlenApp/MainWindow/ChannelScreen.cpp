/*
 * Builds the widgets for one open channel and keeps them in step with the channel state, the
 * window facts, the pages and the bar's reveal. The same bar is made twice, once docked over the
 * page and once in an overlay pill, so notices and the browser offer are written to both and
 * survive a switch of full screen. After construction everything runs from signals:
 * applyFullscreen picks which bar is on screen, and showFailure swaps the page and the failure
 * card. The connections to those signals are kept in one list, which the destructor cuts.
 */
#include "MainWindow/ChannelScreen.hpp"

#include "Channels/ChannelObjects.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "MainWindow/ChannelPages.hpp"
#include "MainWindow/WindowFacts.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {
// Returns a managed button: the container it is appended to owns it, and callers keep a plain
// pointer.
Gtk::Button* iconButton(const char* icon, const char* help) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(icon);
    button->set_has_frame(false);
    button->set_tooltip_text(help);
    // An icon alone: the help text is its name.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, help, -1);
    button->set_valign(Gtk::Align::CENTER);
    return button;
}
}  // namespace

std::string ChannelScreen::homeHelp(const ShortcutStore& shortcuts) {
    return "Back to Home (" + shortcuts.primary(ShortcutAction::backToChannels).display() + ")";
}

// The widgets come first and the calls that fill them last, because showNotice, showOffer,
// showFailure and applyFullscreen use both bars, the card, the host and the pill row without null
// checks.
ChannelScreen::ChannelScreen(Channel channel, ChannelState& state, WindowFacts& facts, ChannelPages& pages,
                             ChannelObjects& objects, std::shared_ptr<Timeline> time)
    : channel_(std::move(channel)),
      state_(state),
      facts_(facts),
      pages_(pages),
      objects_(objects),
      reveal_(std::move(time)) {
    add_css_class("orlen-channel-screen");
    // It stacks the bar, the page and its cards: a screen reader reads those.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    set_hexpand(true);
    set_vexpand(true);

    // The docked bar over the page.
    column_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    docked_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    docked_->add_css_class("orlen-docked-bar");
    // The docked bar must be pushed before the pill's bar: the accessors take 0 for the docked one
    // and 1 for the pill.
    bars_.push_back(makeBar(false));
    docked_->append(*bars_[0].row);
    auto* line = Gtk::make_managed<Gtk::Box>();
    line->add_css_class("orlen-divider");
    divider_ = line;
    column_->append(*docked_);
    column_->append(*divider_);
    host_ = Gtk::make_managed<PageHost>();
    column_->append(*host_);
    card_ = Gtk::make_managed<PageFailureCard>(PageFailureCard::Actions{
        [this] { pages_.retry(channel_.id); },
        [this] {
            state_.home();
            objects_.presence.refresh();
        }});
    // Hidden from the start, so the map handler below runs once showFailure has put the card up.
    card_->set_visible(false);
    // The remote's D-pad reaches the card while it is on screen.
    card_->signal_map().connect([this] { pages_.cover(card_); });
    // Unmapping also happens when the whole screen is taken out with the card still up, so a cover
    // is matched by an uncover in that case too.
    card_->signal_unmap().connect([this] { pages_.uncover(card_); });
    column_->append(*card_);
    ChannelPages::Shown shown = pages_.page(channel_, state_);
    if (shown.widget) {
        host_->show(shown.widget);
        // The update function is optional. When there is one, it runs on each change of the
        // channel state until this screen goes.
        if (shown.update) connections_.push_back(state_.changed.connect(shown.update));
    } else {
        auto* label = Gtk::make_managed<Gtk::Label>("This channel's page cannot be shown.");
        label->set_vexpand(true);
        label->add_css_class("orlen-missing-page");
        missing_ = label;
        host_->set_visible(false);
        column_->append(*label);
    }
    set_child(*column_);

    // Full screen: the hot zone along the top edge, and the pill row over it.
    hotZone_ = Gtk::make_managed<Gtk::Box>();
    hotZone_->add_css_class("orlen-hot-zone");
    // A width of -1 sets no minimum, leaving it to the expanding layout; the height asks for the 6
    // points of hotZoneHeight.
    hotZone_->set_size_request(-1, hotZoneHeight);
    hotZone_->set_valign(Gtk::Align::START);
    hotZone_->set_hexpand(true);
    auto zone = Gtk::EventControllerMotion::create();
    zone->signal_enter().connect([this](double, double) { reveal_.reveal(); });
    hotZone_->add_controller(zone);
    add_overlay(*hotZone_);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    row->set_halign(Gtk::Align::FILL);
    row->set_hexpand(true);
    pill_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    pill_->add_css_class("orlen-pill");
    pill_->set_halign(Gtk::Align::CENTER);
    pill_->set_hexpand(true);
    // The margin lies inside the row, so the 14 points above the pill still belong to the row and
    // its hover controller. The pointer can travel from the top edge down to the pill without
    // leaving the row.
    pill_->set_margin_top(pillTop);
    bars_.push_back(makeBar(true));
    pill_->append(*bars_[1].row);
    row->append(*pill_);
    auto rowHover = Gtk::EventControllerMotion::create();
    rowHover->signal_enter().connect([this](double, double) { reveal_.holdWhilePointerIn(); });
    // Leaving counts as a fresh reveal, so the bar stays a while longer before it hides.
    rowHover->signal_leave().connect([this] { reveal_.reveal(); });
    row->add_controller(rowHover);
    pillRow_ = Gtk::make_managed<SlideFade>(SlideFade::Edge::top);
    pillRow_->setChild(*row);
    pillRow_->set_valign(Gtk::Align::START);
    pillRow_->set_halign(Gtk::Align::FILL);
    // Added after the hot zone, so it lies on top where the two overlap at the top edge.
    add_overlay(*pillRow_);

    // The reveal can still change after full screen has ended; the test of fullscreen_ keeps the
    // pill from sliding in over the docked bar.
    connections_.push_back(reveal_.changed.connect([this](bool on) { pillRow_->setShown(on && fullscreen_); }));
    // The handler works from the text it is handed and does not read lastEvent back while it is
    // being set.
    connections_.push_back(state_.lastEvent.willSet.connect([this](const std::string& text) { showNotice(text); }));
    connections_.push_back(facts_.changed.connect([this] { applyFullscreen(); }));
    // The signal names the channel it concerns, and news of another channel is ignored.
    connections_.push_back(pages_.protectedVideoChanged.connect([this](const std::string& id) {
        if (id == channel_.id) showOffer();
    }));
    // Without a page widget showFailure is neither connected nor called: finding no failure, it
    // would make the empty host visible again beside the label that stands in for the page.
    if (shown.widget) {
        connections_.push_back(pages_.failureChanged.connect([this](const std::string& id) {
            if (id == channel_.id) showFailure();
        }));
        showFailure();
    }
    // Signals report later changes, so the values already in force are applied once by hand.
    showNotice(state_.lastEvent.get());
    showOffer();
    // If the window is already full screen, fullscreen_ becomes false here, and applyFullscreen
    // sees a difference and sets all four visibilities. Were the two equal, it would return early
    // and leave the docked bar, hot zone and pill row as built.
    fullscreen_ = !facts_.orlenFullscreen();  // forces the first application
    applyFullscreen();
}

ChannelScreen::~ChannelScreen() {
    // The handlers capture this, while the state, the facts and the pages are held by reference
    // and can outlast the screen. A connection left in place would call into a destroyed object.
    for (auto& c : connections_) c.disconnect();
}

// Called once for each place. The handlers capture this and not the local struct, which is copied
// into bars_; its pointers stay good while the row is in the widget tree.
ChannelScreen::Bar ChannelScreen::makeBar(bool pill) {
    Bar bar;
    bar.row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    bar.row->add_css_class("orlen-bar");
    // The docked bar stretches over the window's width, while the pill stays as wide as its
    // contents.
    bar.row->set_hexpand(!pill);
    bar.row->set_valign(Gtk::Align::CENTER);

    bar.home = Gtk::make_managed<Gtk::Button>();
    bar.home->set_has_frame(false);
    auto* homeLabel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* chevron = Gtk::make_managed<Gtk::Image>();
    chevron->set_from_icon_name("go-previous-symbolic");
    // The chevron is decoration, so assistive tools skip it and the button reads simply as "Home".
    g_object_set(chevron->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    homeLabel->append(*chevron);
    homeLabel->append(*Gtk::make_managed<Gtk::Label>("Home"));
    bar.home->set_child(*homeLabel);
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar.home->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Home", -1);
    // The help text shows the binding in force each time it is asked for.
    bar.home->set_has_tooltip(true);
    // Returning true tells GTK to show the tooltip; the closing false connects this handler ahead
    // of the default one.
    bar.home->signal_query_tooltip().connect(
        [this](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            tooltip->set_text(homeHelp(objects_.shortcuts));
            return true;
        },
        false);
    bar.home->signal_clicked().connect([this] {
        state_.home();
        objects_.presence.refresh();
    });
    bar.row->append(*bar.home);

    auto* name = Gtk::make_managed<Gtk::Label>(channel_.name);
    name->add_css_class("orlen-name");
    name->set_ellipsize(Pango::EllipsizeMode::END);
    bar.row->append(*name);

    bar.notice = Gtk::make_managed<Gtk::Revealer>();
    bar.notice->set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    bar.notice->set_transition_duration(200);
    bar.noticeText = Gtk::make_managed<Gtk::Label>();
    bar.noticeText->add_css_class("orlen-notice");
    bar.noticeText->set_ellipsize(Pango::EllipsizeMode::END);
    bar.notice->set_child(*bar.noticeText);
    // Nothing to read until there is a notice (see showNotice).
    gtk_accessible_update_state(GTK_ACCESSIBLE(bar.noticeText->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    bar.row->append(*bar.notice);

    auto* offer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    offer->add_css_class("orlen-offer");
    auto* offerText = Gtk::make_managed<Gtk::Label>("Protected video can't play here.");
    offerText->add_css_class("orlen-offer-text");
    auto* offerButton = Gtk::make_managed<Gtk::Button>("Open in Browser");
    offerButton->set_has_frame(false);
    offerButton->set_tooltip_text("Open this page in the desktop browser, which can play protected video");
    offerButton->signal_clicked().connect([this] { openInBrowser(); });
    offer->append(*offerText);
    offer->append(*offerButton);
    bar.offer = offer;
    bar.row->append(*offer);

    // The spacer takes up the free width of the docked bar and pushes Reload and the web-app
    // button to its far end. The pill has no free width to fill.
    if (!pill) {
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        bar.row->append(*spacer);
    }

    bar.reload = iconButton("view-refresh-symbolic", "Reload");
    // The docked bar is made before the card, so card_ is null at this point; the handler looks at
    // it when clicked, not now.
    bar.reload->signal_clicked().connect([this] {
        // A page that did not load is tried again at the address that failed.
        if (card_ && card_->get_visible())
            pages_.retry(channel_.id);
        else
            pages_.reloadCurrent();
    });
    bar.row->append(*bar.reload);

    // Decided once, when the bar is made. Without a web app the pointer in the struct stays null,
    // and webAppButton returns null.
    if (channel_.safariWebAppURL()) {
        auto* webApp = iconButton("web-browser-symbolic", "Open the same service in its web app instead");
        // Looked up again when pressed: the web app may have gone meanwhile.
        webApp->signal_clicked().connect([this] {
            if (channel_.safariWebAppURL()) channel_.openSafariWebApp();
        });
        bar.webApp = webApp;
        bar.row->append(*webApp);
    }
    return bar;
}

void ChannelScreen::showNotice(const std::string& text) {
    for (auto& bar : bars_) {
        // An empty text leaves the old words in the label, so they fade out over the 200 ms
        // crossfade instead of vanishing at its start.
        if (!text.empty()) bar.noticeText->set_text(text);
        bar.notice->set_reveal_child(!text.empty());
        // Since the label keeps its old words, it is also hidden from assistive tools, or a notice
        // that has gone could still be read out.
        gtk_accessible_update_state(GTK_ACCESSIBLE(bar.noticeText->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, text.empty(),
                                    -1);
    }
}

void ChannelScreen::showOffer() {
    bool unavailable = pages_.protectedVideoUnavailable(channel_.id);
    for (auto& bar : bars_) bar.offer->set_visible(unavailable);
}

void ChannelScreen::openInBrowser() {
    std::string url = channel_.startURL;
    // A missing and an empty address are treated alike: both fall back to the channel's start
    // address.
    if (auto current = pages_.currentURL(); current && !current->empty()) url = *current;
    // A failed launch is reported by an exception; caught here, it becomes a log line and does not
    // leave the click handler.
    try {
        Gio::AppInfo::launch_default_for_uri(url);
    } catch (const Glib::Error& e) {
        Log::line("Orlen: could not open " + Log::escape(url) + " in the browser: " + e.what());
    }
}

void ChannelScreen::showFailure() {
    auto failure = pages_.failure(channel_.id);
    // Read before either branch changes the visibility, because the focus should move when card
    // and page trade places and not on a repeated report.
    bool was = card_->get_visible();
    if (failure) {
        card_->show(*failure, channel_.name);
        card_->setTelevision(facts_.orlenTelevision());
        host_->set_visible(false);
        card_->set_visible(true);
        // A card that was already up keeps the focus where the user put it.
        if (!was) card_->focusFirst();
    } else {
        card_->set_visible(false);
        host_->set_visible(true);
        // The focus goes back to the page just when the card was up. On the constructor's call it
        // was not, so a page without a failure does not take the focus here.
        if (was && host_->page()) gtk_widget_grab_focus(host_->page());
    }
}

void ChannelScreen::applyFullscreen() {
    // Set ahead of the early return, because the television fact can change while full screen
    // stays as it is.
    card_->setTelevision(facts_.orlenTelevision());
    bool fs = facts_.orlenFullscreen();
    if (fs == fullscreen_) return;
    fullscreen_ = fs;
    docked_->set_visible(!fs);
    divider_->set_visible(!fs);
    // Hidden outside full screen, the strip takes no pointer events, so it neither starts a reveal
    // nor covers the top of the docked bar.
    hotZone_->set_visible(fs);
    pillRow_->set_visible(fs);
    // Leaving full screen brings the docked bar back at once; a pending hide
    // still runs later and only resets the reveal.
    pillRow_->setShown(fs && reveal_.revealed(), false);
}

}  // namespace orlen
