#include "OrlenApp/SiriRemote/SiriRemoteWizardView.hpp"

#include "OrlenApp/SiriRemote/RemoteLook.hpp"
#include "Settings/SettingsMuted.hpp"
#include "Settings/SettingsView.hpp"
#include "Settings/WindowShapeReporter.hpp"

namespace orlen {

namespace {

using F = RemoteLook::Font;
using P = SiriRemotePairing;

const char* headlineSymbol(RemoteSituation s) {
    switch (s) {
        case RemoteSituation::withAppleTV: return "tv";
        case RemoteSituation::noRemote: return "appletvremote.gen4";
        case RemoteSituation::connectedNotBound: return "hand.tap";
        case RemoteSituation::bound: return "checkmark.circle.fill";
    }
    return "appletvremote.gen4";
}

std::string joined(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (auto& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

// One bullet line: "•" and the text, whose **words** are bold; read as one line.
Gtk::Box* bullet(const std::string& markup, bool dark) {
    auto* row = RemoteLook::row(6);
    row->set_valign(Gtk::Align::START);
    auto* dot = Gtk::make_managed<Gtk::Label>("\u2022");
    dot->set_size_request(10, -1);
    dot->set_xalign(0);
    dot->set_valign(Gtk::Align::START);
    gtk_accessible_update_state(GTK_ACCESSIBLE(dot->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    auto* text = RemoteLook::text("", F::callout);
    text->set_markup(markup);
    RemoteLook::muted(*dot, dark);
    RemoteLook::muted(*text, dark);
    row->append(*dot);
    row->append(*text);
    return row;
}

}  // namespace

SiriRemoteWizardView::SiriRemoteWizardView(SiriRemoteParts parts, Options options)
    : Glib::ObjectBase("OrlenSiriRemoteWizardView"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      parts_(parts),
      options_(std::move(options)) {
    set_size_request(minWidth, options_.scrolls ? minHeight : -1);
    set_hexpand(true);

    // Header.
    auto* header = RemoteLook::column(4);
    header->set_margin_start(20);
    header->set_margin_end(20);
    header->set_margin_top(14);
    header->set_margin_bottom(14);
    header->append(*RemoteLook::text("Apple TV Remote", F::title2));
    status_ = RemoteLook::row(6);
    header->append(*status_);
    append(*header);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    // The middle.
    auto* content = RemoteLook::column(18);
    content->set_margin_start(20);
    content->set_margin_end(20);
    content->set_margin_top(20);
    content->set_margin_bottom(20);
    diagram_ = Gtk::make_managed<SiriRemoteDiagram>(SiriRemoteDiagram::Mode::map, parts_.appearance);
    diagram_->set_margin_top(4);
    content->append(*diagram_);
    auto* steps = RemoteLook::column(10);
    // A snapshot's card leaves its off-screen host without cancelling anything.
    steps->append(*Gtk::make_managed<SiriRemotePairingCard>(false, parts_, options_.scrolls));
    content->append(*steps);
    where_ = RemoteLook::column(18);
    content->append(*where_);
    if (options_.scrolls) {
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller->set_vexpand(true);
        scroller->set_child(*content);
        append(*scroller);
    } else {
        append(*content);
    }
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    bar_ = RemoteLook::row(10);
    bar_->set_margin_start(20);
    bar_->set_margin_end(20);
    bar_->set_margin_top(14);
    bar_->set_margin_bottom(14);
    append(*bar_);

    // Keeps the window resizable and logs its shape; draws nothing.
    append(*Gtk::make_managed<WindowShapeReporter>("remote wizard", options_.log));

    connections_.push_back(parts_.pairing.changed.connect([this] { rebuild(); }));
    connections_.push_back(parts_.input.changed.connect([this] { rebuild(); }));
    connections_.push_back(parts_.appearance.changed.connect([this] { rebuild(); }));
    signal_map().connect([this] { applyDefault(); });
    rebuild();
}

SiriRemoteWizardView::~SiriRemoteWizardView() {
    for (auto& c : connections_) c.disconnect();
}

RemoteSituation SiriRemoteWizardView::situation() const {
    return RemoteSituation::read(parts_.input.returnedToAppleTV.get(), int(parts_.input.connected().size()),
                                 parts_.input.enrolledPresence() == SiriRemoteInput::Presence::present);
}

std::string SiriRemoteWizardView::statusLine() const {
    const auto& stage = parts_.pairing.stage.get();
    if (auto* c = std::get_if<P::Confirmed>(&stage); c && !c->name.empty())
        return c->name + " drives Orlen on this computer";
    if (parts_.input.returnedToAppleTV.get())
        return "The remote is with the Apple TV. Orlen ignores it until you pair it here again.";
    if (auto connected = parts_.input.connected(); !connected.empty())
        return "Connected to this computer: " + joined(connected, ", ");
    if (moving(stage)) return "Working on it\u2026";
    return "The remote is not connected to this computer. Pair it below, and its Apple TV loses it until you give "
           "it back.";
}

void SiriRemoteWizardView::rebuild() {
    diagram_->setMode(moving(parts_.pairing.stage.get()) ? SiriRemoteDiagram::Mode::hold
                                                         : SiriRemoteDiagram::Mode::map);
    rebuildHeader();
    rebuildWhere();
    rebuildBar();
}

void SiriRemoteWizardView::rebuildHeader() {
    while (auto* c = status_->get_first_child()) status_->remove(*c);
    const bool dark = parts_.appearance.isDark();
    const auto muted = SettingsMuted::color(dark);
    const bool connected = !parts_.input.connected().empty();
    const bool returned = parts_.input.returnedToAppleTV.get();
    const char* symbol = connected && !returned ? "checkmark.circle.fill" : returned ? "tv" : "appletvremote.gen4";
    const auto color = connected && !returned ? RemoteLook::success(dark) : muted;
    status_->append(*Gtk::make_managed<RemoteSymbol>(symbol, 14, color));
    auto* line = RemoteLook::text(statusLine(), F::callout);
    RemoteLook::muted(*line, dark);
    status_->append(*line);
}

void SiriRemoteWizardView::rebuildWhere() {
    while (auto* c = where_->get_first_child()) where_->remove(*c);
    where_->set_visible(!moving(parts_.pairing.stage.get()));
    if (!where_->get_visible()) return;
    const bool dark = parts_.appearance.isDark();
    const auto s = situation();

    auto* where = RemoteLook::column(10);
    auto* top = RemoteLook::column(4);
    const auto headColor = s == RemoteSituation::bound ? RemoteLook::success(dark) : Gdk::RGBA();
    top->append(*RemoteLook::symbolLabel(headlineSymbol(s), s.headline(), F::headline,
                                         s == RemoteSituation::bound ? &headColor : nullptr));
    auto* because = RemoteLook::text(s.because(), F::callout);
    RemoteLook::muted(*because, dark);
    top->append(*because);
    where->append(*top);
    where->append(*RemoteLook::symbolLabel("arrow.turn.down.right", s.step(), F::callout, nullptr, 13));
    if (s == RemoteSituation::noRemote || s == RemoteSituation::withAppleTV) {
        auto* wait = RemoteLook::column(3);
        auto mutedText = [&](const std::string& words) {
            auto* l = RemoteLook::text(words, F::callout);
            RemoteLook::muted(*l, dark);
            wait->append(*l);
        };
        mutedText("While you wait, Bluetooth Settings will show one of two things:");
        wait->append(*bullet("<b>Its address</b>, with no name: this computer has never seen this remote.", dark));
        wait->append(*bullet("<b>Its name</b>, Not Connected: this computer remembers it and it is asleep. Press a "
                             "button on it to wake it.",
                             dark));
        mutedText("Orlen says which of those it can see while it waits, and takes over the moment the remote "
                  "reaches this computer.");
        where->append(*wait);
    }
    where_->append(*where);

    // Swipes.
    auto* swipes = RemoteLook::column(8);
    swipes->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    swipes->append(*RemoteLook::text("Swipes", F::headline));
    auto* about = RemoteLook::text(
        "Orlen reads the clickpad's four clicks. Swiping across it is a separate signal, and Orlen has never "
        "recorded whether it reaches this computer at all. This records twenty seconds of everything the remote "
        "sends, so the answer is measured rather than assumed.",
        F::callout);
    RemoteLook::muted(*about, dark);
    swipes->append(*about);
    auto* row = RemoteLook::row(10);
    auto& input = parts_.input;
    const bool capturing = input.capturing.get();
    auto* record = Gtk::make_managed<Gtk::Button>(capturing ? "Recording\u2026 swipe now"
                                                            : "Record What the Remote Sends");
    record->signal_clicked().connect([&input] {
        if (input.capturing.get()) input.stopCapture();
        else input.startCapture();
    });
    record->set_sensitive(input.enabled.get() && input.access.get());
    row->append(*record);
    if (capturing) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->set_spinning(true);
        row->append(*spinner);
        auto* count = RemoteLook::text(std::to_string(input.capturedRaw.get()) + " report(s)", F::callout);
        RemoteLook::muted(*count, dark);
        row->append(*count);
    }
    swipes->append(*row);
    if (auto verdict = input.captureVerdict()) {
        auto* v = RemoteLook::text(*verdict, F::callout);
        RemoteLook::muted(*v, dark);
        swipes->append(*v);
    }
    where_->append(*swipes);
}

void SiriRemoteWizardView::rebuildBar() {
    // The window lets go of the old default button before it goes.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) gtk_window_set_default_widget(window->gobj(), nullptr);
    while (auto* c = bar_->get_first_child()) bar_->remove(*c);
    default_ = nullptr;
    auto* more = Gtk::make_managed<Gtk::Button>("More Remote Settings\u2026");
    more->signal_clicked().connect([this] {
        SettingsView::requestedTab = "remote";
        if (options_.openSettings) options_.openSettings();
    });
    more->set_halign(Gtk::Align::START);
    auto& pairing = parts_.pairing;
    // The situation's buttons take a row of their own, right-aligned, above
    // More Remote Settings…: at the window's narrowest, one row cannot hold them.
    auto* actions = RemoteLook::row(10);
    actions->set_halign(Gtk::Align::END);
    actions->set_hexpand(true);
    if (moving(pairing.stage.get())) {
        auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
        cancel->signal_clicked().connect([&pairing] { pairing.cancel(); });
        actions->append(*cancel);
        bar_->set_orientation(Gtk::Orientation::HORIZONTAL);
        bar_->append(*more);
        bar_->append(*actions);
    } else {
        const auto s = situation();
        if (s == RemoteSituation::connectedNotBound) {
            auto* use = Gtk::make_managed<Gtk::Button>(RemoteSituation::useRemoteLabel());
            use->signal_clicked().connect([&pairing] { pairing.useConnectedRemote(); });
            actions->append(*use);
            default_ = use;
        }
        auto* giveBack = Gtk::make_managed<Gtk::Button>(RemoteSituation::giveBackLabel());
        giveBack->signal_clicked().connect([&pairing] { pairing.beginReturn(); });
        giveBack->set_sensitive(!parts_.input.returnedToAppleTV.get());
        actions->append(*giveBack);
        auto* pair = Gtk::make_managed<Gtk::Button>(RemoteSituation::pairLabel());
        pair->signal_clicked().connect([&pairing] { pairing.beginPair(); });
        actions->append(*pair);
        if (s == RemoteSituation::noRemote || s == RemoteSituation::withAppleTV) default_ = pair;
        bar_->set_orientation(Gtk::Orientation::VERTICAL);
        bar_->append(*actions);
        bar_->append(*more);
    }
    if (default_) default_->add_css_class("suggested-action");
    applyDefault();
}

void SiriRemoteWizardView::applyDefault() {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
        gtk_window_set_default_widget(window->gobj(), default_ ? GTK_WIDGET(default_->gobj()) : nullptr);
}

int SiriRemoteWizardView::snapshot(const std::filesystem::path& folder, SiriRemotePairing& pairing,
                                   SiriRemoteInput& input, BluetoothPaneAutomation& bluetooth,
                                   const ShotWriter& write) {
    int status = 0;
    for (bool dark : {false, true}) {
        FakeAppearance appearance(AppearanceTraits{dark ? ColorScheme::dark : ColorScheme::light});
        // The grey the window stands on, behind the whole picture.
        auto backdrop = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        auto css = Gtk::CssProvider::create();
        css->load_from_data(dark ? "box { background-color: rgb(33,33,33); }"
                                 : "box { background-color: rgb(247,247,247); }");
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        backdrop->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        G_GNUC_END_IGNORE_DEPRECATIONS
        auto* view = Gtk::make_managed<SiriRemoteWizardView>(SiriRemoteParts{pairing, input, bluetooth, appearance},
                                                              Options{false, {}, {}});
        view->set_size_request(minWidth, -1);
        backdrop->append(*view);
        const int s = write(*backdrop, minWidth, dark, folder, dark ? "wizard-dark" : "wizard-light", 0.4);
        if (s != 0) status = s;
    }
    return status;
}

}  // namespace orlen
