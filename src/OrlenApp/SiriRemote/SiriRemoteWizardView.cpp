/*
 * Lays out the remote wizard's window once, in the constructor, and from then on only adjusts what
 * is there. A change signalled by the pairing engine, the listener or the appearance runs
 * rebuild(), which settles the colours first and then refreshes the diagram, the header, the
 * situation block and the bottom bar. Whether the pairing stage counts as moving decides the
 * layout: the situation block disappears and Cancel replaces the other actions. The wizard's
 * buttons change no widgets themselves: they call the engine, the listener or the settings opener,
 * and the outcome comes back through the change signals.
 */
#include "OrlenApp/SiriRemote/SiriRemoteWizardView.hpp"

#include "OrlenApp/SiriRemote/RemoteLook.hpp"
#include "Platform/Timeline.hpp"
#include "Settings/SettingsMuted.hpp"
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
    // Follows a switch that names its four situations without a default, so a compiler can still
    // warn when a new one is added.
    return "appletvremote.gen4";
}

// The separator goes in only once something has been written: "A" and "B" with ", " give "A, B", a
// single part stands alone, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (auto& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

// Like RemoteLook::setText, for a button's label.
void setLabel(Gtk::Button& button, const std::string& words) {
    // raw() compares bytes, where Glib::ustring's own comparison would go by the locale's
    // collation.
    if (button.get_label().raw() != words) button.set_label(words);
}

}  // namespace

// The order matters in two places: makeWhere() and makeBar() set the pointers that are appended
// right after them, and the closing rebuild() dereferences nearly every widget made above it. The
// references in `parts` are kept for the view's whole life, so what they refer to must outlive it.
SiriRemoteWizardView::SiriRemoteWizardView(SiriRemoteParts parts, std::shared_ptr<Timeline> time, Options options)
    : Glib::ObjectBase("OrlenSiriRemoteWizardView"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      parts_(parts),
      options_(std::move(options)) {
    // A height of -1 leaves the minimum to the content, so a snapshot is as tall as everything in
    // it; the scrolling window may shrink to 420.
    set_size_request(minWidth, options_.scrolls ? minHeight : -1);
    set_hexpand(true);

    // Header.
    auto* header = RemoteLook::column(4);
    header->set_margin_start(20);
    header->set_margin_end(20);
    header->set_margin_top(14);
    header->set_margin_bottom(14);
    header->append(*RemoteLook::text("Apple TV Remote", F::title2));
    auto* status = RemoteLook::row(6);
    statusMark_ = Gtk::make_managed<RemoteSymbol>("appletvremote.gen4", 14, std::nullopt);
    status->append(*statusMark_);
    statusText_ = mutedText("");
    status->append(*statusText_);
    header->append(*status);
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
    makeWhere();
    content->append(*where_);
    if (options_.scrolls) {
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        // NEVER across makes the content's own minimum width count for the window, so nothing is
        // cut off sideways. Only the height scrolls, and the vertical expansion below hands spare
        // height to the middle, keeping the bar at the bottom.
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller->set_vexpand(true);
        scroller->set_child(*content);
        append(*scroller);
    } else {
        append(*content);
    }
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    makeBar();
    append(*bar_);

    // Keeps the window resizable and logs its shape; draws nothing.
    append(*Gtk::make_managed<WindowShapeReporter>("remote wizard", options_.log, std::move(time)));

    // These lambdas hold `this` while the signals belong to objects outside the view, so the
    // connections are kept for the destructor to cut.
    connections_.push_back(parts_.pairing.changed.connect([this] { rebuild(); }));
    connections_.push_back(parts_.input.changed.connect([this] { rebuild(); }));
    connections_.push_back(parts_.appearance.changed.connect([this] { rebuild(); }));
    // The default button is a property of the window, and during construction the view has no
    // window yet. The rebuild() below can therefore only choose the button; mapping is when the
    // choice reaches the window. The signal is the view's own, so it needs no entry in
    // connections_.
    signal_map().connect([this] { applyDefault(); });
    rebuild();
}

SiriRemoteWizardView::~SiriRemoteWizardView() {
    for (auto& c : connections_) c.disconnect();
}

// Only a presence of `present` counts as bound; `unknown` is treated like an absent enrolled
// remote.
RemoteSituation SiriRemoteWizardView::situation() const {
    return RemoteSituation::read(parts_.input.returnedToAppleTV.get(), int(parts_.input.connected().size()),
                                 parts_.input.enrolledPresence() == SiriRemoteInput::Presence::present);
}

// The first matching test wins. A confirmed pairing with a name comes before everything; one
// without a name falls through to the later lines. A returned remote hides the connected names,
// and connected names hide the "Working on it" text even while a flow is moving.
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

// Registers the label in muted_ but gives it no colour; recolour() does that. Labels must be made
// before the constructor's rebuild(), since one added later would stay uncoloured until the scheme
// changes. The pointers are kept raw, so a label taken out of the window must leave muted_ too.
Gtk::Label* SiriRemoteWizardView::mutedText(const std::string& words, F font) {
    auto* l = RemoteLook::text(words, font);
    muted_.push_back(l);
    return l;
}

// One bullet line: "•" and the text, whose **words** are bold; read as one line.
Gtk::Box* SiriRemoteWizardView::bullet(const std::string& markup) {
    auto* row = RemoteLook::row(6);
    row->set_valign(Gtk::Align::START);
    auto* dot = Gtk::make_managed<Gtk::Label>("\u2022");
    // The same minimum width for each dot lines up the texts of successive bullets.
    dot->set_size_request(10, -1);
    dot->set_xalign(0);
    dot->set_valign(Gtk::Align::START);
    // Hides the dot from screen readers, so that only the sentence is announced; -1 ends the C
    // function's argument list.
    gtk_accessible_update_state(GTK_ACCESSIBLE(dot->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    muted_.push_back(dot);
    // Made empty and filled by set_markup(), which parses the tags. The string must be valid Pango
    // markup, so a literal ampersand or angle bracket has to be escaped.
    auto* text = mutedText("");
    text->set_markup(markup);
    row->append(*dot);
    row->append(*text);
    return row;
}

// Builds the situation block and the swipe recording with their changing texts empty;
// rebuildWhere() fills them in.
void SiriRemoteWizardView::makeWhere() {
    where_ = RemoteLook::column(18);

    auto* where = RemoteLook::column(10);
    auto* top = RemoteLook::column(4);
    // The headline: a symbol and the situation's words, green once bound.
    auto* head = RemoteLook::row(6);
    head->set_valign(Gtk::Align::START);
    headMark_ = Gtk::make_managed<RemoteSymbol>("appletvremote.gen4", 15, std::nullopt);
    headMark_->set_valign(Gtk::Align::START);
    headMark_->set_margin_top(1);
    headText_ = RemoteLook::text("", F::headline);
    head->append(*headMark_);
    head->append(*headText_);
    top->append(*head);
    because_ = mutedText("");
    top->append(*because_);
    where->append(*top);
    auto* step = RemoteLook::symbolLabel("arrow.turn.down.right", "", F::callout, nullptr, 13);
    // The words must be the last child of the row and a Gtk::Label: the cast yields null for
    // anything else, and rebuildWhere() writes through step_.
    step_ = dynamic_cast<Gtk::Label*>(step->get_last_child());
    where->append(*step);
    wait_ = RemoteLook::column(3);
    wait_->append(*mutedText("While you wait, Bluetooth Settings will show one of two things:"));
    wait_->append(*bullet("<b>Its address</b>, with no name: this computer has never seen this remote."));
    wait_->append(*bullet("<b>Its name</b>, Not Connected: this computer remembers it and it is asleep. Press a "
                          "button on it to wake it."));
    wait_->append(*mutedText("Orlen says which of those it can see while it waits, and takes over the moment the "
                             "remote reaches this computer."));
    where->append(*wait_);
    where_->append(*where);

    // Swipes.
    auto* swipes = RemoteLook::column(8);
    swipes->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    swipes->append(*RemoteLook::text("Swipes", F::headline));
    swipes->append(*mutedText(
        "Orlen reads the clickpad's four clicks. Swiping across it is a separate signal, and Orlen has never "
        "recorded whether it reaches this computer at all. This records twenty seconds of everything the remote "
        "sends, so the answer is measured rather than assumed."));
    auto* row = RemoteLook::row(10);
    auto& input = parts_.input;
    record_ = Gtk::make_managed<Gtk::Button>("Record What the Remote Sends");
    // The capture refers to the listener itself, not to the local name, so it stays valid after
    // this method returns. Whether a click starts or stops is read from the listener at that
    // moment, not from the button's label.
    record_->signal_clicked().connect([&input] {
        if (input.capturing.get()) input.stopCapture();
        else input.startCapture();
    });
    row->append(*record_);
    recording_ = Gtk::make_managed<Gtk::Spinner>();
    recording_->set_visible(false);
    row->append(*recording_);
    reports_ = mutedText("");
    reports_->set_visible(false);
    row->append(*reports_);
    swipes->append(*row);
    verdict_ = mutedText("");
    verdict_->set_visible(false);
    swipes->append(*verdict_);
    where_->append(*swipes);
}

void SiriRemoteWizardView::makeBar() {
    bar_ = RemoteLook::row(10);
    bar_->set_margin_start(20);
    bar_->set_margin_end(20);
    bar_->set_margin_top(14);
    bar_->set_margin_bottom(14);
    more_ = Gtk::make_managed<Gtk::Button>("More Remote Settings\u2026");
    more_->signal_clicked().connect([this] {
        if (options_.settings) options_.settings->openSettings("remote");
    });
    more_->set_halign(Gtk::Align::START);
    // The situation's buttons take a row of their own, right-aligned, above
    // More Remote Settings…: at the window's narrowest, one row cannot hold
    // them. While a flow is under way Cancel stands alone beside it.
    actions_ = RemoteLook::row(10);
    actions_->set_halign(Gtk::Align::END);
    actions_->set_hexpand(true);
    auto& pairing = parts_.pairing;
    // Buttons start hidden and without words, and appear on screen in the order of the calls
    // below. rebuildBar() shows and labels them; only Cancel has a fixed label, set once here.
    auto add = [this](std::function<void()> action) {
        auto* b = Gtk::make_managed<Gtk::Button>();
        b->signal_clicked().connect(std::move(action));
        b->set_visible(false);
        actions_->append(*b);
        return b;
    };
    use_ = add([&pairing] { pairing.useConnectedRemote(); });
    giveBack_ = add([&pairing] { pairing.beginReturn(); });
    pair_ = add([&pairing] { pairing.beginPair(); });
    cancel_ = add([&pairing] { pairing.cancel(); });
    cancel_->set_label("Cancel");
    bar_->append(*actions_);
    bar_->append(*more_);
}

// Can be called at any time and repeatedly: it reads the current state afresh and depends on no
// particular change having happened.
void SiriRemoteWizardView::rebuild() {
    const bool dark = parts_.appearance.isDark();
    // dark_ is empty before the first call, so that call always recolours. It must stay ahead of
    // the rebuild steps, which dereference dark_.
    if (dark_ != dark) recolour(dark);
    diagram_->setMode(moving(parts_.pairing.stage.get()) ? SiriRemoteDiagram::Mode::hold
                                                         : SiriRemoteDiagram::Mode::map);
    rebuildHeader();
    rebuildWhere();
    rebuildBar();
}

void SiriRemoteWizardView::recolour(bool dark) {
    dark_ = dark;
    for (auto* l : muted_) RemoteLook::muted(*l, dark);
}

// Returned outranks connected, matching statusLine(): a remote that is both gets the muted "tv"
// symbol. The green tick needs only a connection, not a bound remote.
void SiriRemoteWizardView::rebuildHeader() {
    const bool dark = *dark_;
    const bool connected = !parts_.input.connected().empty();
    const bool returned = parts_.input.returnedToAppleTV.get();
    const char* symbol = connected && !returned ? "checkmark.circle.fill" : returned ? "tv" : "appletvremote.gen4";
    statusMark_->show(symbol, connected && !returned ? RemoteLook::success(dark) : SettingsMuted::color(dark));
    RemoteLook::setText(*statusText_, statusLine());
}

void SiriRemoteWizardView::rebuildWhere() {
    where_->set_visible(!moving(parts_.pairing.stage.get()));
    // get_visible() answers the flag just set, not whether the window is on screen. During a flow
    // the texts may go stale; the first rebuild after it refreshes them.
    if (!where_->get_visible()) return;
    const bool dark = *dark_;
    const auto s = situation();

    // The scheme is part of the key because the green depends on it: going from light to dark
    // while bound must repaint though the words stay the same. Being empty at first, headShown_
    // never matches the first time.
    if (headShown_ != std::pair{s, dark}) {
        headShown_ = std::pair{s, dark};
        const bool bound = s == RemoteSituation::bound;
        const auto green = RemoteLook::success(dark);
        headMark_->show(headlineSymbol(s), bound ? std::optional<Gdk::RGBA>(green) : std::nullopt);
        RemoteLook::setText(*headText_, s.headline());
        RemoteLook::style(*headText_, F::headline);
        if (bound) RemoteLook::color(*headText_, green);
    }
    RemoteLook::setText(*because_, s.because());
    RemoteLook::setText(*step_, s.step());
    // The waiting hints make sense only while no remote is connected here.
    wait_->set_visible(s == RemoteSituation::noRemote || s == RemoteSituation::withAppleTV);

    auto& input = parts_.input;
    const bool capturing = input.capturing.get();
    setLabel(*record_, capturing ? "Recording\u2026 swipe now" : "Record What the Remote Sends");
    record_->set_sensitive(input.enabled.get() && input.access.get());
    recording_->set_visible(capturing);
    recording_->set_spinning(capturing);
    reports_->set_visible(capturing);
    if (capturing) RemoteLook::setText(*reports_, std::to_string(input.capturedRaw.get()) + " report(s)");
    const auto verdict = input.captureVerdict();
    // The verdict is shown whether or not a capture is running; without one the label is hidden
    // and keeps its old words.
    verdict_->set_visible(verdict.has_value());
    if (verdict) RemoteLook::setText(*verdict_, *verdict);
}

void SiriRemoteWizardView::rebuildBar() {
    Gtk::Button* chosen = nullptr;
    const bool flowing = moving(parts_.pairing.stage.get());
    if (flowing) {
        use_->set_visible(false);
        giveBack_->set_visible(false);
        pair_->set_visible(false);
        cancel_->set_visible(true);
        // An empty barFlowing_ equals neither true nor false, so the first call always lays the
        // bar out. Later calls reorder only when a flow starts or ends.
        if (barFlowing_ != true) {
            bar_->set_orientation(Gtk::Orientation::HORIZONTAL);
            bar_->reorder_child_at_start(*more_);
        }
    } else {
        const auto s = situation();
        use_->set_visible(s == RemoteSituation::connectedNotBound);
        setLabel(*use_, RemoteSituation::useRemoteLabel());
        giveBack_->set_visible(true);
        setLabel(*giveBack_, RemoteSituation::giveBackLabel());
        giveBack_->set_sensitive(!parts_.input.returnedToAppleTV.get());
        pair_->set_visible(true);
        setLabel(*pair_, RemoteSituation::pairLabel());
        cancel_->set_visible(false);
        // When bound, neither branch applies and no button is suggested; the same holds during a
        // flow, so Cancel never becomes the default.
        if (s == RemoteSituation::connectedNotBound) chosen = use_;
        else if (s == RemoteSituation::noRemote || s == RemoteSituation::withAppleTV) chosen = pair_;
        if (barFlowing_ != false) {
            bar_->set_orientation(Gtk::Orientation::VERTICAL);
            bar_->reorder_child_at_start(*actions_);
        }
    }
    barFlowing_ = flowing;
    // With no remote, Pair is suggested; once pairing moves, `chosen` is null, so Pair loses its
    // highlight and the window its default. When the flow ends without a remote, Pair gets both
    // back.
    if (chosen != default_) {
        if (default_) default_->remove_css_class("suggested-action");
        if (chosen) chosen->add_css_class("suggested-action");
        default_ = chosen;
        applyDefault();
    }
}

// Does nothing while the view is outside a window. A null default_ clears the window's default, so
// Enter no longer presses a button chosen earlier.
void SiriRemoteWizardView::applyDefault() {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
        gtk_window_set_default_widget(window->gobj(), default_ ? GTK_WIDGET(default_->gobj()) : nullptr);
}

}  // namespace orlen
