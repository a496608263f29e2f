/*
 * Lays out the clamshell page and keeps its state line, facts line and button in step with the
 * last reading of the control. The first time the view is shown it asks for a reading; a press
 * asks the control for the opposite state and then reads again, so the page shows what was found
 * and not what was asked for. build replaces the whole content when the appearance changes, while
 * reading_, busy_ and asked_ stay, and showState writes them into the new widgets. Late answers
 * check alive_ before touching the view.
 */
#include "Television/ClamshellWizardView.hpp"

#include "ChannelKeys/ClamshellPolicy.hpp"
#include "MediaShell/Palette.hpp"
#include "OrlenApp/SiriRemote/RemoteLook.hpp"
#include "Settings/SettingsMuted.hpp"
#include "Platform/Timeline.hpp"
#include "Settings/WindowShapeReporter.hpp"
#include "Television/ClamshellDiagram.hpp"

namespace orlen {

namespace {

using F = RemoteLook::Font;

constexpr const char* whatText =
    "Linux suspends a laptop when its lid closes unless a program holds the lid switch. That is a rule about the "
    "lid, not about your sleep settings, which is why the television goes dark even when the computer is set never "
    "to sleep. Clamshell mode has Orlen hold the lid switch while a television is attached.";
constexpr const char* riskText =
    "While this is on, the computer will not sleep on battery with the lid closed. That includes closed in a bag. "
    "This is the real risk, and it is why the four things below exist.";
constexpr const char* safetyText =
    "You never have to remember to turn it off. A lid hold of another program is left alone.";
constexpr const char* noteText =
    "The system may ask for your password. Orlen asks it for the change and never sees it.";

Gtk::Label* muted(const std::string& words, F font, bool dark) {
    auto* label = RemoteLook::text(words, font);
    settingsMuted(*label, dark);
    return label;
}

// Hands back the box it was given, so a column or row can be made and padded in one expression.
Gtk::Box* padded(Gtk::Box* box, int horizontal, int vertical) {
    box->set_margin_start(horizontal);
    box->set_margin_end(horizontal);
    box->set_margin_top(vertical);
    box->set_margin_bottom(vertical);
    return box;
}

Gtk::Separator* divider() { return Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL); }

}  // namespace

ClamshellWizardView::ClamshellWizardView(ClamshellControl* control, Appearance& appearance,
                                         std::shared_ptr<Timeline> time, Options options)
    : Glib::ObjectBase("OrlenClamshellWizardView"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      control_(control),
      appearance_(appearance),
      options_(std::move(options)) {
    // With scrolling the window may shrink to minHeight and the middle scrolls; without it, -1
    // leaves the height to the content, which is then laid out in full.
    set_size_request(minWidth, options_.scrolls ? minHeight : -1);
    set_hexpand(true);
    if (options_.scrolls) set_vexpand(true);
    // Keeps the window resizable and logs its shape; draws nothing.
    append(*Gtk::make_managed<WindowShapeReporter>("clamshell wizard", options_.log, std::move(time)));
    build();
    appearanceChanged_ = appearance_.changed.connect([this] { build(); });
    // The window keeps its own pointer to the default widget, so the button is withdrawn whenever
    // the view is hidden.
    signal_unmap().connect([this] { releaseDefault(); });
    signal_map().connect([this] {
        // build ran in the constructor, before the view was in a window, so the button becomes the
        // default here. This also restores it after an unmap took it away.
        showState();
        // One automatic reading per view: showing it again displays the last known state and does
        // not ask once more.
        if (asked_) return;
        asked_ = true;
        read();
    });
}

ClamshellWizardView::~ClamshellWizardView() {
    *alive_ = false;
    // The handler captures `this`, and the appearance is owned elsewhere.
    appearanceChanged_.disconnect();
}

std::string ClamshellWizardView::stateLine() const {
    if (!reading_) return "Checking\u2026";
    return reading_->allowed ? "On. Closing the lid keeps the television playing."
                             : "Off. Closing the lid on battery stops the television.";
}

// Reads "Turn On" before the first reading as well; showState keeps the button insensitive until
// then.
std::string ClamshellWizardView::buttonTitle() const { return reading_ && reading_->allowed ? "Turn Off" : "Turn On"; }

void ClamshellWizardView::releaseDefault() {
    // A window keeps its default widget after the widget leaves it.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    // Cleared only when the default is this view's button, so a default set by other content of
    // the window stays.
    if (window && button_ && gtk_window_get_default_widget(window->gobj()) == GTK_WIDGET(button_->gobj()))
        gtk_window_set_default_widget(window->gobj(), nullptr);
}

void ClamshellWizardView::build() {
    // Must come before the removal: the button goes away with the old content, and the check needs
    // both the button and its window.
    releaseDefault();
    if (content_) remove(*content_);
    const bool dark = appearance_.isDark();
    auto* content = RemoteLook::column(0);
    content->set_vexpand(options_.scrolls);

    // Header.
    auto* header = padded(RemoteLook::column(3), 20, 14);
    header->append(*RemoteLook::text("Clamshell mode", F::title2));
    // Left empty here; showState at the end of build fills it, so a rebuild shows the current
    // state at once.
    state_ = muted("", F::callout, dark);
    header->append(*state_);
    content->append(*header);
    content->append(*divider());

    // The middle.
    auto* middle = padded(RemoteLook::column(20), 20, 20);
    middle->set_valign(Gtk::Align::START);
    auto* what = RemoteLook::column(14);
    what->append(*RemoteLook::text("What it changes", F::headline));
    what->append(*Gtk::make_managed<ClamshellDiagram>(ClamshellDiagram::Mode::problem, appearance_));
    what->append(*Gtk::make_managed<ClamshellDiagram>(ClamshellDiagram::Mode::allowed, appearance_));
    what->append(*RemoteLook::text(whatText, F::callout));
    facts_ = RemoteLook::text("", F::calloutSemibold);
    what->append(*facts_);
    middle->append(*what);
    middle->append(*divider());

    auto* cost = RemoteLook::column(8);
    cost->append(*RemoteLook::text("What it costs", F::headline));
    // Asked again on each build, so a change of appearance also refreshes the sentence. Without a
    // supplier the policy's own sentence is used.
    cost->append(*RemoteLook::text(options_.cost ? options_.cost() : ClamshellPolicy::costSentence(false, false, {}),
                                   F::callout));
    auto* risk = RemoteLook::row(8);
    auto* icon = Gtk::make_managed<RemoteSymbol>("exclamationmark.triangle.fill", 16,
                                                 Palette::forScheme(dark).warningText.displayColor());
    icon->set_valign(Gtk::Align::START);
    risk->append(*icon);
    risk->append(*RemoteLook::text(riskText, F::callout));
    cost->append(*risk);
    middle->append(*cost);
    middle->append(*divider());

    auto* safety = RemoteLook::column(12);
    safety->append(*RemoteLook::text("How it turns itself back off", F::headline));
    safety->append(
        *Gtk::make_managed<ClamshellDiagram>(ClamshellDiagram::Mode::offRamps, appearance_, options_.floorPercent));
    safety->append(*muted(safetyText, F::callout, dark));
    middle->append(*safety);

    if (options_.scrolls) {
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        // Never scrolling sideways makes the scroller ask for the width of its content, so the
        // texts wrap to the window and only the height overflows.
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller->set_overlay_scrolling(false);  // indicators always shown
        scroller->set_vexpand(true);
        scroller->set_child(*middle);
        content->append(*scroller);
    } else {
        content->append(*middle);
    }
    content->append(*divider());

    // The action bar.
    auto* bar = padded(RemoteLook::row(12), 20, 14);
    auto* note = muted(noteText, F::body, dark);
    // Extends the attributes already on the label; starting from an empty list would discard them.
    Pango::AttrList attrs = note->get_attributes();
    auto scale = Pango::Attribute::create_attr_scale(0.85);
    attrs.insert(scale);
    note->set_attributes(attrs);
    bar->append(*note);
    button_ = Gtk::make_managed<Gtk::Button>();
    button_->add_css_class("suggested-action");
    button_->set_valign(Gtk::Align::CENTER);
    button_->set_margin_start(12);
    button_->signal_clicked().connect([this] { press(); });
    bar->append(*button_);
    content->append(*bar);

    // The shape reporter was appended in the constructor and stays across rebuilds; inserting at
    // the start keeps the content ahead of it.
    insert_child_at_start(*content);
    content_ = content;
    showState();
}

void ClamshellWizardView::showState() {
    if (!state_) return;
    state_->set_text(stateLine());
    settingsMuted(*state_, appearance_.isDark());
    // Null both before the first reading and when a reading has no facts. The label is then hidden
    // too, so it takes no room in the column.
    const auto* facts = reading_ && reading_->facts ? &*reading_->facts : nullptr;
    facts_->set_text(facts ? *facts : "");
    facts_->set_visible(facts);
    button_->set_label(buttonTitle());
    // Disabled until a reading exists, because the press needs a state to reverse, and while an
    // earlier press is still being carried out.
    button_->set_sensitive(!busy_ && reading_.has_value());
    // During construction there is no window yet and this is skipped; the map handler calls again.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
        gtk_window_set_default_widget(window->gobj(), GTK_WIDGET(button_->gobj()));
}

void ClamshellWizardView::read(std::function<void()> then) {
    if (!control_) return;
    std::weak_ptr<bool> alive = alive_;
    control_->allowedInBackground([this, alive, then = std::move(then)](ClamshellControl::Reading reading) {
        if (alive.expired()) return;
        reading_ = std::move(reading);
        // Runs before showState, so a step that clears busy_ has its effect in the same update and
        // the button comes back with the new title.
        if (then) then();
        showState();
    });
}

void ClamshellWizardView::press() {
    if (busy_ || !reading_ || !control_) return;
    // Set before the call, because turning the hold off answers before setAllowed returns. From
    // "On", the press asks for false, the reading comes back as not allowed, and the button then
    // says "Turn On".
    busy_ = true;
    showState();
    std::weak_ptr<bool> alive = alive_;
    control_->setAllowed(!reading_->allowed, [this, alive] {
        if (alive.expired()) return;
        // The state shown is the one read back, whether the change went through or not.
        read([this] { busy_ = false; });
    });
}

}  // namespace orlen
