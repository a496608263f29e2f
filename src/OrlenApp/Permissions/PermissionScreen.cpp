/*
 * Draws the screen for one permission and carries the user from asking, through waiting, to the
 * grant or a repair. facts() gathers the inputs, the route's state and this object's own counters
 * into one snapshot, and the shared rules turn that into labels, status text and the choice of
 * blocks. Events and ticks end in refresh(), which rebuilds the whole widget tree when signature()
 * differs from the one last drawn; update() rebuilds unconditionally. Work that finishes later
 * checks alive_, and where it belongs to one permission also generation_, before it touches the
 * screen.
 */
#include "OrlenApp/Permissions/PermissionScreen.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <cmath>

#include "OrlenApp/Permissions/ChecklistScreen.hpp"
#include "OrlenApp/Permissions/DragGuide.hpp"
#include "OrlenApp/Permissions/QXDragHelperModel.hpp"
#include "OrlenApp/Permissions/WaitingArc.hpp"
#include "PermissionKit/PermissionKitSettings.hpp"

namespace qx {

using Rules = QXPermissionScreenRules;

void QXSecondTicker::start(std::function<void()> tick) {
    // Starting a running ticker keeps the first callback and its rhythm, so tickerFollows() can
    // call this again without delaying the next tick.
    if (timer_.active()) return;
    timer_ = orlen::MainQueue::everyCommon(interval, [tick = std::move(tick)] {
        tick();
        return true;
    });
}

namespace {

Gtk::Label* wrapping(const std::string& text, double size, Pango::Weight weight, QXWizardColor color) {
    auto* label = wizardLabel(text, size, weight, color);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::FILL);
    // Expanding and filling gives the text the rest of its row, where the zero xalign keeps it at
    // the left edge.
    label->set_hexpand(true);
    label->set_max_width_chars(1);  // takes the width it is given, never asks for more
    return label;
}

// `down` lowers the glyph by that many pixels to line it up with the first line of the text beside
// it. That text carries the meaning, so the glyph is hidden from screen readers.
Gtk::Widget* symbol(const std::string& name, double size, QXWizardColor color, int down = 0) {
    auto* glyph = Gtk::make_managed<QXSymbolGlyph>(name, size, kitColor(color));
    glyph->set_valign(Gtk::Align::START);
    glyph->set_margin_top(down);
    hideFromAccessibility(*glyph);
    return glyph;
}

// The look the boundary callout, the repair callout and the stale-row hint share.
Gtk::Widget* callout(const QXResolvedBrand& brand, Gtk::Widget* content) {
    QXShapeLook look;
    look.radius = 9;
    look.fill = brand.accent.withOpacity(0.06);
    look.stroke = brand.accentText.withOpacity(0.55);
    look.padX = look.padY = 13;
    auto* shape = Gtk::make_managed<QXShape>(look, content);
    shape->set_hexpand(true);
    return shape;
}

Gtk::Box* row(int spacing, Gtk::Align align = Gtk::Align::START) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
    box->set_valign(align);
    return box;
}

Gtk::Box* column(int spacing) { return Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing); }

std::string hex(QXWizardColor c) {
    // Seven characters and the closing null fill the buffer exactly. Clamping holds each channel
    // to two digits: 0.5 gives 127.5, rounded to 128 and written as 80. Opacity is dropped.
    char out[8];
    auto part = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    std::snprintf(out, sizeof out, "#%02x%02x%02x", part(c.red), part(c.green), part(c.blue));
    return out;
}

// Visits a widget before its children and siblings in order, so the texts come out in the order of
// the widget tree. A label set from markup gives its plain text.
void collect(const Gtk::Widget& widget, std::vector<std::string>& out) {
    if (auto* label = dynamic_cast<const Gtk::Label*>(&widget)) out.push_back(label->get_text());
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) collect(*child, out);
}

}  // namespace

PermissionScreen::PermissionScreen(Services services, Inputs inputs) : s_(std::move(services)), in_(std::move(inputs)) {
    attachPlainButtons(*this, style_);
    set_hexpand(true);
    set_vexpand(true);
    // The inputs must be in place by now, because the route is looked up by the permission's
    // settings pane.
    follow();
    build();
    tickerFollows();
}

PermissionScreen::~PermissionScreen() {
    *alive_ = false;
    // These two handlers capture the bare object and do not test the flag, so they have to be
    // disconnected here.
    routeChanged_.disconnect();
    routeWillSet_.disconnect();
    s_.ticker.stop();
    s_.companion.hide(in_.permission.id());
}

void PermissionScreen::on_unmap() {
    // Leaving the display also takes down the companion, which would otherwise stay up for a
    // screen that is no longer shown.
    s_.companion.hide(in_.permission.id());
    QXBin::on_unmap();
}

// Looked up on each call and not stored. The result is null when no lookup was supplied or the
// pane has no route, so callers test it.
GrantRoute* PermissionScreen::route() const { return s_.route ? s_.route(in_.permission.settingsURL()) : nullptr; }

void PermissionScreen::follow() {
    // The old connections go first, so following again after a switch never leaves the previous
    // permission's route able to refresh this screen.
    routeChanged_.disconnect();
    routeWillSet_.disconnect();
    GrantRoute* r = route();
    if (!r) return;
    routeChanged_ = r->changed.connect([this] { refresh(); });
    // A run has begun: from here the route itself says whether one is going.
    routeWillSet_ = r->state.willSet.connect([this](const GrantRoute::State& state) {
        // Turning idle is not the start of a run, so the wait set by primaryAction() goes on.
        if (state == GrantRoute::State::idle) return;
        awaitingRun_ = false;
        awaitingRunEnd_.cancel();
    });
}

void PermissionScreen::reset() {
    didAsk_ = false;
    waited_ = 0;
    restarting_ = false;
    freshInFlight_ = false;
    lastFreshCheck_ = 0;
    freshChecks_ = 0;
    awaitingRun_ = false;
    awaitingRunEnd_.cancel();
    // Makes callbacks begun for the previous permission stale. That is why freshInFlight_ can be
    // cleared above while an answer is still on its way.
    ++generation_;
}

void PermissionScreen::update(Inputs inputs) {
    // Both comparisons need the old inputs, so they come before the move below. Switching to a
    // permission that is already granted does not count as turning granted, and brings no
    // confirmation.
    const bool switched = inputs.permission.id() != in_.permission.id();
    const bool turnedGranted = !switched && !in_.isGranted && inputs.isGranted;
    if (switched) {
        // in_ still holds the old permission here, so it is that one's companion that is hidden.
        s_.companion.hide(in_.permission.id());
        reset();
    }
    in_ = std::move(inputs);
    if (switched) follow();
    if (turnedGranted) s_.companion.confirm(in_.permission.id());
    // Built without comparing signatures, because inputs such as the appearance or the step number
    // are not part of the signature.
    build();
    tickerFollows();
}

bool PermissionScreen::runInFlight() const {
    // Covers the gap between the request and the moment the route reports a run. Without it a
    // second press in that gap could open a second password prompt.
    if (awaitingRun_) return true;
    GrantRoute* r = route();
    return r && r->running();
}

QXScreenFacts PermissionScreen::facts() const {
    QXScreenFacts f;
    f.isGranted = in_.isGranted;
    f.isTickedDead = in_.isTickedDead;
    f.forcedDidAsk = in_.forcedDidAsk;
    f.forcedRelaunched = in_.forcedRelaunched;
    f.didAsk = didAsk_;
    // The store is read only where it can change the answer.
    if (in_.isTickedDead && !in_.forcedRelaunched)
        f.fixTried = PermissionKitSettings::relaunchTried.at(in_.permission.id()).read(s_.store);
    f.restarting = restarting_;
    f.waitedSeconds = waited_;
    // A failure is reported only once the route has stopped, so the message of an earlier run does
    // not show while a new one is going.
    if (GrantRoute* r = route(); r && !r->running() && QXDragHelperModel::isFailure(r->state.get()))
        f.routeFailure = r->sentence();
    return f;
}

bool PermissionScreen::legacyAffected() const {
    // A pane with no matching service gives false, even when the notice is forced.
    auto service = Rules::legacyService(in_.permission.settingsURL());
    return service && (in_.forcedLegacyNotice || in_.clearedServices.count(*service));
}

std::optional<std::string> PermissionScreen::plusLine() const { return s_.companion.plusLine(in_.permission); }

std::string PermissionScreen::primaryLabel() const { return Rules::primaryLabel(facts(), in_.permission.title()); }

QXPermissionScreenRules::Status PermissionScreen::status() const {
    return Rules::status(facts(), in_.permission, in_.product.name, plusLine());
}

// Measures the three labels the button may carry, so its width does not depend on the one shown
// now. If the widest measures 140.2, the result is 141 + 26 = 167. The size and weight used here
// must match those of the label in actions().
double PermissionScreen::widestLabelWidth(const std::string& title) {
    double widest = 0;
    for (const std::string& label : {Rules::allowLabel(title), std::string(Rules::waitingLabel),
                                     std::string(Rules::continueLabel)})
        widest = std::max(widest, wizardTextWidth(label, 13.5, Pango::Weight::SEMIBOLD));
    return std::ceil(widest) + 26;
}

// Actions

void PermissionScreen::primaryAction() {
    // One snapshot decides the press. A grant continues to the next step, a run in flight swallows
    // the press, a dead tick whose fix is untried runs the helper, and the remaining cases send
    // the request and open the pane.
    const QXScreenFacts f = facts();
    if (f.isGranted) {
        if (in_.onContinue) in_.onContinue();
        return;
    }
    // Each run opens a password prompt: one at a time.
    if (runInFlight()) return;
    GrantRoute* r = route();
    const auto tried = PermissionKitSettings::relaunchTried.at(in_.permission.id());
    if (f.isTickedDead && !in_.forcedRelaunched && !tried.read(s_.store) && r) {
        // A restart changes no device's access list: the fix runs the helper
        // once more, which loads the rules again.
        tried.write(s_.store, true);
        // The fix is already recorded as tried, so the redraw shows the next stage and a further
        // press goes past this branch to the ordinary request. didAsk_ stays unset on this path.
        r->start(GrantRoute::Verb::install);
        refresh();
        return;
    }
    didAsk_ = true;
    const std::string pane = s_.companion.effectivePane(in_.permission);
    // Sent on to another pane, the request of this one would ask for the wrong grant.
    if (pane == in_.permission.settingsURL() && in_.permission.request()) {
        // Set before the request is sent, because a run may begin inside that call and the handler
        // from follow() then clears the flag. Setting it afterwards would overwrite that. With no
        // route there is no run to wait for.
        awaitingRun_ = r != nullptr;
        if (awaitingRun_)
            awaitingRunEnd_ = orlen::MainQueue::after(s_.runStartGrace, [this, alive = alive_] {
                if (!*alive) return;
                awaitingRun_ = false;
                refresh();
            });
        in_.permission.request()();
        // Catches a run that is already going when the request returns; from here runInFlight()
        // relies on the route alone.
        if (r && r->running()) awaitingRun_ = false;
    }
    if (s_.openPane)
        s_.openPane(pane, [this, alive = alive_, generation = generation_] {
            // The pane may open after the screen has gone or moved to another permission. The
            // generation test keeps the drag companion from appearing for a permission the user
            // has left.
            if (!*alive || generation != generation_) return;
            if (s_.companion.isDragCapable(in_.permission))
                s_.companion.showDragCompanion(in_.brand, in_.product, in_.permission,
                                               QXDragCompanion::Mode::manualAdd);
        });
    refresh();
    // The ticker's condition is worked out from the facts, and didAsk_ has just changed them.
    tickerFollows();
}

void PermissionScreen::skip() {
    // A press is handled one turn of the main loop later, so the grant may have arrived since the
    // click; the skip is then dropped.
    if (in_.isGranted) return;
    if (in_.onSkip) in_.onSkip();
}

bool PermissionScreen::openLink(const std::string& uri) {
    // Returning false leaves other links to GTK's own handler. Our link returns true even when no
    // relaunch function is set, so GTK does not try to open it as an address.
    if (uri != Rules::quitAndReopenURL) return false;
    if (s_.relaunchApp) s_.relaunchApp(false);
    return true;
}

void PermissionScreen::tick() {
    // The ticker also runs for a dead tick, so a tick can arrive before anything was asked; it
    // then adds nothing to the waiting time.
    if (!Rules::asked(facts())) return;
    // Counts ticks and not clock time, so time during which the ticker is stopped is not included.
    ++waited_;
    checkFreshProcess();
    refresh();
}

// Asks a fresh process what it can see, since a grant may not show in the running one. A single
// check runs at a time, and none starts during a restart or when the asked state is forced.
void PermissionScreen::checkFreshProcess() {
    if (in_.forcedDidAsk || restarting_ || freshInFlight_ || !s_.freshProcessGrants) return;
    if (!Rules::freshCheckDue(waited_, lastFreshCheck_)) return;
    freshInFlight_ = true;
    // The next check is timed from the start of this one, not from its answer. A slow answer
    // therefore does not push the schedule back, though freshInFlight_ still prevents an overlap.
    lastFreshCheck_ = waited_;
    ++freshChecks_;
    s_.freshProcessGrants([this, alive = alive_, generation = generation_, id = in_.permission.id(),
                           grantedAtStart = in_.isGranted](std::optional<QXFreshCopy::Readings> answer) {
        // Tested before freshInFlight_ is cleared: a stale answer must not clear the flag of a
        // check that the next permission has started.
        if (!*alive || generation != generation_) return;
        freshInFlight_ = false;
        // A failed or empty answer changes nothing and the waiting goes on until the next check is
        // due. If the grant was already known when the check began, no restart is needed.
        if (grantedAtStart || !answer || answer->empty()) return;
        auto it = answer->find(id);
        if (it == answer->end() || !it->second) return;
        // The restarting state is shown before the restart is requested. If the request is refused
        // or cannot be made, the flag is taken back and later checks may try again; if it is
        // accepted, the flag stays and blocks them.
        restarting_ = true;
        refresh();
        if (!s_.restartOrPresent || !s_.restartOrPresent({id}, answer)) {
            restarting_ = false;
            refresh();
        }
    });
}

void PermissionScreen::tickerFollows() {
    const QXScreenFacts f = facts();
    // Called after construction, after each update and after a press, so the ticker stops once the
    // grant arrives through update() and starts when there is something to wait for.
    if (!f.isGranted && (Rules::asked(f) || f.isTickedDead))
        s_.ticker.start([this, alive = alive_] {
            if (*alive) tick();
        });
    else
        s_.ticker.stop();
}

// Drawing

std::string PermissionScreen::signature() const {
    // Whatever can change between updates and is visible has to leave a trace in this string, or
    // refresh() keeps the old widgets. Two ticks that give the same status text give equal
    // strings, so the tree is left alone and the waiting arc and any selected text survive.
    const QXScreenFacts f = facts();
    const auto st = status();
    return std::to_string(static_cast<int>(Rules::state(f))) + "|" + primaryLabel() + "|" +
           (Rules::showsArc(f) ? "arc" : "") + "|" + (Rules::showsStaleRowHint(f) ? "hint" : "") + "|" + st.text +
           (st.quitAndReopen ? "|link" : "") + "|" + (legacyAffected() ? "legacy" : "") + "|" +
           (Rules::relaunched(f) ? "fixed" : "");
}

void PermissionScreen::refresh() {
    if (signature() != shown_) build();
}

void PermissionScreen::build() {
    ++builds_;
    // Stored with the build it describes, so the next refresh() compares against what is really on
    // display.
    shown_ = signature();
    const QXScreenFacts f = facts();
    // Resolved afresh: each build makes its own mark.
    const QXResolvedBrand brand(in_.brand, in_.isDark);
    auto* outer = column(0);
    outer->append(*stepRow(brand));
    if (in_.permission.hero()) {
        QXView view = in_.permission.hero()(in_.isDark);
        // The cast succeeds only for a view stored exactly as Gtk::Widget*; a pointer to a derived
        // type gives null and no hero is shown. A widget that already has a parent is passed over,
        // because GTK allows it just one.
        if (auto* w = std::any_cast<Gtk::Widget*>(&view); w && *w && !(*w)->get_parent()) {
            (*w)->set_halign(Gtk::Align::CENTER);
            (*w)->set_margin_start(28);
            (*w)->set_margin_end(28);
            (*w)->set_margin_bottom(10);
            outer->append(**w);
        }
    }
    auto* content = scrollContent(brand, f);
    // For a capture the content goes in without a scroller, so its full height is laid out and
    // nothing is cut off below the visible part.
    if (in_.flattenForCapture) {
        outer->append(*content);
    } else {
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        // With no sideways scrolling the labels must wrap to the window's width. The scroller
        // takes the spare height, which keeps the buttons at the bottom while long text scrolls
        // above them.
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller->set_vexpand(true);
        scroller->set_child(*content);
        outer->append(*scroller);
    }
    auto* foot = actions(brand, f);
    foot->set_margin_start(28);
    foot->set_margin_end(28);
    foot->set_margin_top(12);
    foot->set_margin_bottom(24);
    outer->append(*foot);
    // The tree is swapped last, when the widget pointers set by actions() already refer to the new
    // one.
    setChild(outer);
}

Gtk::Widget* PermissionScreen::stepRow(const QXResolvedBrand& brand) {
    // The index counts from zero: index 0 with a total of 2 reads "Step 1 of 2".
    auto* label = wizardLabel("Step " + std::to_string(in_.index + 1) + " of " + std::to_string(in_.total), 11,
                              Pango::Weight::MEDIUM, brand.inkMuted);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    label->set_margin_start(28);
    label->set_margin_end(28);
    label->set_margin_top(18);
    label->set_margin_bottom(10);
    return label;
}

Gtk::Widget* PermissionScreen::scrollContent(const QXResolvedBrand& brand, const QXScreenFacts& f) {
    auto* box = column(0);
    box->set_margin_start(28);
    box->set_margin_end(28);
    box->set_margin_top(4);
    box->set_hexpand(true);
    auto* head = header(brand);
    head->set_margin_bottom(18);
    box->append(*head);
    auto* list = bullets(brand);
    list->set_margin_bottom(18);
    box->append(*list);
    auto* boundary = boundaryCallout(brand);
    // The note belongs to the boundary text, so the gap between them is 8; the block as a whole is
    // followed by 18 either way.
    boundary->set_margin_bottom(in_.scopeNote ? 8 : 18);
    box->append(*boundary);
    if (in_.scopeNote) {
        auto* note = wrapping(*in_.scopeNote, 12, Pango::Weight::NORMAL, brand.inkMuted);
        note->set_margin_bottom(18);
        box->append(*note);
    }
    if (!in_.isGranted) {
        if (legacyAffected()) box->append(*legacyNotice(brand));
        // A tick that has no effect needs the repair text in place of the usual guidance, so one
        // of the two is shown, never both.
        box->append(in_.isTickedDead ? *repairCallout(brand, f) : *guidance(brand));
    }
    if (Rules::showsStaleRowHint(f)) box->append(*staleRowHint(brand));
    return box;
}

Gtk::Widget* PermissionScreen::header(const QXResolvedBrand& brand) {
    auto* box = column(12);
    auto* top = row(10, Gtk::Align::CENTER);
    // A hero takes the place of the brand mark, so the mark appears only without one.
    if (!in_.permission.hero()) top->append(*wizardMark(brand, 26));
    auto* title = wizardLabel(in_.permission.title(), 23, Pango::Weight::SEMIBOLD, brand.ink);
    title->set_xalign(0);
    top->append(*title);
    // The granted badge comes first, so an optional permission loses its "Optional" tag once it is
    // granted.
    if (in_.isGranted) {
        auto* badge = row(5, Gtk::Align::CENTER);
        auto* glyph = Gtk::make_managed<QXSymbolGlyph>("checkmark.circle.fill", 11.5, kitColor(brand.accentText));
        glyph->set_valign(Gtk::Align::CENTER);
        hideFromAccessibility(*glyph);
        badge->append(*glyph);
        badge->append(*wizardLabel("Granted", 11.5, Pango::Weight::SEMIBOLD, brand.accentText));
        QXShapeLook capsule;
        capsule.radius = -1;
        capsule.fill = brand.accent.withOpacity(0.12);
        capsule.padX = 8;
        capsule.padY = 3;
        auto* shape = Gtk::make_managed<QXShape>(capsule, badge);
        shape->set_valign(Gtk::Align::CENTER);
        top->append(*shape);
    } else if (in_.permission.isOptional()) {
        QXShapeLook capsule;
        capsule.radius = -1;
        capsule.fill = brand.tag;
        capsule.padX = 7;
        capsule.padY = 3;  // 2.5 on a whole-point grid
        auto* shape =
            Gtk::make_managed<QXShape>(capsule, wizardLabel("Optional", 10.5, Pango::Weight::MEDIUM, brand.tagInk));
        shape->set_valign(Gtk::Align::CENTER);
        top->append(*shape);
    }
    box->append(*top);
    box->append(*wrapping(in_.permission.benefit(), 14, Pango::Weight::NORMAL, brand.inkMuted));
    return box;
}

Gtk::Widget* PermissionScreen::bullets(const QXResolvedBrand& brand) {
    auto* box = column(9);
    for (const auto& text : in_.permission.bullets()) {
        auto* line = row(9);
        QXShapeLook dot;
        dot.radius = -1;
        dot.fill = brand.accentText;
        auto* disc = Gtk::make_managed<QXShape>(dot);
        disc->set_size_request(5, 5);
        disc->set_valign(Gtk::Align::START);
        // Six pixels above a disc five pixels high put its centre at 8.5, near the middle of the
        // first line of text.
        disc->set_margin_top(6);
        hideFromAccessibility(*disc);
        line->append(*disc);
        line->append(*wrapping(text, 13, Pango::Weight::NORMAL, brand.ink));
        box->append(*line);
    }
    return box;
}

Gtk::Widget* PermissionScreen::boundaryCallout(const QXResolvedBrand& brand) {
    auto* line = row(10);
    line->append(*symbol("hand.raised.fill", 13, brand.accentText, 1));
    line->append(*wrapping(in_.permission.boundary(), 12.5, Pango::Weight::NORMAL, brand.ink));
    return callout(brand, line);
}

Gtk::Widget* PermissionScreen::legacyNotice(const QXResolvedBrand& brand) {
    auto* line = row(8);
    line->append(*symbol("arrow.triangle.2.circlepath", 13, brand.accentText));
    std::string text = Rules::legacyNotice(in_.product.name, in_.displayName.empty() ? in_.product.name : in_.displayName,
                                           plusLine());
    // The restart line is added here because guidance() leaves out its own copy whenever this
    // notice is shown.
    if (auto restart = settingsRestartLine()) text += " " + *restart;
    line->append(*wrapping(text, 12.5, Pango::Weight::NORMAL, brand.ink));
    QXShapeLook look;
    look.radius = 10;
    look.stroke = brand.accentText.withOpacity(0.55);
    look.padX = look.padY = 12;
    auto* shape = Gtk::make_managed<QXShape>(look, line);
    shape->set_hexpand(true);
    shape->set_margin_bottom(12);
    return shape;
}

Gtk::Widget* PermissionScreen::guidance(const QXResolvedBrand& brand) {
    auto* box = column(10);
    box->set_margin_bottom(16);
    // When the legacy notice is shown it already ends with this line, so it is not repeated.
    if (!legacyAffected())
        if (auto restart = settingsRestartLine()) {
            auto* line = row(8);
            line->append(*symbol("gearshape", 12, brand.accentText));
            line->append(*wrapping(*restart, 12, Pango::Weight::NORMAL, brand.inkMuted));
            box->append(*line);
        }
    const auto& p = in_.permission;
    const bool legacy = legacyAffected();
    // The list of rows and the note under it are decided separately, so the block can hold the
    // note alone.
    if (Rules::showsRowsBlock(p, in_.product.name, legacy)) {
        auto* rows = column(4);
        rows->set_margin_top(2);
        if (Rules::showsRowList(p, in_.product.name)) {
            auto* headline = wrapping(Rules::rowsHeadline(p, in_.product.name), 12, Pango::Weight::MEDIUM, brand.ink);
            rows->append(*headline);
            for (const auto& entry : p.rowsToTick()) {
                auto* line = row(7, Gtk::Align::CENTER);
                auto* glyph = symbol("square.and.arrow.down.on.square", 11, brand.inkMuted);
                glyph->set_valign(Gtk::Align::CENTER);
                line->append(*glyph);
                auto* name = wizardLabel(entry, 12, Pango::Weight::NORMAL, brand.ink);
                // set_attributes() replaces the whole list, so the typeface is added to the
                // attributes already there; otherwise the label's size, weight and colour would be
                // lost.
                auto attrs = name->get_attributes();
                auto family = Pango::Attribute::create_attr_family("Monospace");
                attrs.insert(family);
                name->set_attributes(attrs);
                line->append(*name);
                rows->append(*line);
            }
        }
        if (auto note = Rules::rowNote(p, legacy)) rows->append(*wrapping(*note, 11.5, Pango::Weight::NORMAL, brand.inkMuted));
        box->append(*rows);
    }
    return box;
}

Gtk::Widget* PermissionScreen::repairStep(const QXResolvedBrand& brand, int number, const std::string& text) {
    auto* line = row(8);
    auto* n = wizardLabel(std::to_string(number) + ".", 12.5, Pango::Weight::SEMIBOLD, brand.accentText);
    n->set_valign(Gtk::Align::START);
    line->append(*n);
    line->append(*wrapping(text, 12.5, Pango::Weight::NORMAL, brand.ink));
    return line;
}

Gtk::Widget* PermissionScreen::repairCallout(const QXResolvedBrand& brand, const QXScreenFacts& f) {
    auto* box = column(10);
    auto* top = row(8, Gtk::Align::CENTER);
    auto* glyph = symbol("exclamationmark.triangle.fill", 13, brand.accentText);
    glyph->set_valign(Gtk::Align::CENTER);
    top->append(*glyph);
    auto* title = wizardLabel(Rules::repairTitle, 13, Pango::Weight::SEMIBOLD, brand.ink);
    title->set_xalign(0);
    top->append(*title);
    box->append(*top);
    const std::string& name = in_.product.name;
    // Before the fix has been tried one paragraph explains it; afterwards the user gets the manual
    // steps, numbered from 1.
    if (!Rules::relaunched(f)) {
        box->append(*wrapping(Rules::fixParagraph(in_.permission.title(), name), 12.5, Pango::Weight::NORMAL, brand.ink));
    } else {
        box->append(*wrapping(Rules::repairLead(name), 12.5, Pango::Weight::NORMAL, brand.ink));
        auto* steps = column(6);
        int n = 0;
        for (const auto& step : Rules::repairSteps()) steps->append(*repairStep(brand, ++n, step));
        box->append(*steps);
    }
    auto* shape = callout(brand, box);
    shape->set_margin_bottom(16);
    return shape;
}

Gtk::Widget* PermissionScreen::staleRowHint(const QXResolvedBrand& brand) {
    auto* line = row(8);
    line->append(*symbol("arrow.triangle.2.circlepath", 13, brand.accentText));
    line->append(*wrapping(Rules::staleRowHintText, 12.5, Pango::Weight::NORMAL, brand.ink));
    auto* shape = callout(brand, line);
    shape->set_margin_top(4);
    shape->set_margin_bottom(16);
    return shape;
}

Gtk::Widget* PermissionScreen::actions(const QXResolvedBrand& brand, const QXScreenFacts& f) {
    auto* box = column(10);
    auto* buttons = row(14, Gtk::Align::CENTER);

    // The primary button: the arc while waiting, then the label, in a row as
    // wide as the widest label so the button keeps its width between states.
    auto* labels = row(8, Gtk::Align::CENTER);
    labels->set_halign(Gtk::Align::CENTER);
    // The old arc belongs to the tree about to be replaced, so the pointer is cleared even when
    // this build shows none. skip_ is treated the same way below.
    arc_ = nullptr;
    if (Rules::showsArc(f)) {
        arc_ = Gtk::make_managed<WaitingArc>(brand.onAccent);
        arc_->set_valign(Gtk::Align::CENTER);
        labels->append(*arc_);
    }
    auto* label = wizardLabel(primaryLabel(), 13.5, Pango::Weight::SEMIBOLD, brand.onAccent);
    labels->append(*label);
    auto* labelRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    // The width is already a whole number, so the cast loses nothing; -1 leaves the height to the
    // content.
    labelRow->set_size_request(static_cast<int>(widestLabelWidth(in_.permission.title())), -1);
    labels->set_hexpand(true);
    labelRow->append(*labels);
    labelRow_ = labelRow;
    QXShapeLook face;
    face.radius = 9;
    face.fill = brand.accent;
    face.padX = 22;
    auto* shape = Gtk::make_managed<QXShape>(face, labelRow);
    shape->set_size_request(buttonMinWidth, buttonMinHeight);
    labelRow->set_valign(Gtk::Align::CENTER);
    // A press rebuilds the screen (and Skip may take it away): one turn later,
    // so the button is not destroyed while it is being clicked.
    auto later = [this](void (PermissionScreen::*action)()) {
        return [this, action, alive = alive_] {
            orlen::MainQueue::post([this, action, alive] {
                // The screen may be destroyed between the click and this turn, so the flag is read
                // here and not at the time of the click.
                if (*alive) (this->*action)();
            });
        };
    };
    primary_ = plainButton(shape, later(&PermissionScreen::primaryAction));
    spoken_ = Rules::accessibilityLabel(f, in_.permission.title());
    setAccessibleLabel(*primary_, spoken_);
    buttons->append(*primary_);
    // An empty box that takes the spare width and so pushes Skip to the far end of the row.
    auto* flexible = Gtk::make_managed<Gtk::Box>();
    flexible->set_hexpand(true);
    buttons->append(*flexible);
    skip_ = nullptr;
    if (Rules::showsSkip(f)) {
        auto* text = wizardLabel(Rules::skipLabel(in_.permission.isOptional()), 12.5, Pango::Weight::NORMAL,
                                 brand.inkMuted);
        auto attrs = text->get_attributes();
        auto underline = Pango::Attribute::create_attr_underline(Pango::Underline::SINGLE);
        attrs.insert(underline);
        text->set_attributes(attrs);
        skip_ = plainButton(text, later(&PermissionScreen::skip));
        buttons->append(*skip_);
    }
    box->append(*buttons);

    const auto st = status();
    status_ = Gtk::make_managed<Gtk::Label>();
    const QXWizardColor ink = st.granted ? brand.accentText : brand.inkMuted;
    // The status text includes names from outside this file, so it is escaped: a bare "&" or "<"
    // would make the markup invalid.
    if (st.quitAndReopen) {
        // The colours go in the markup, so the link keeps its own over the line's.
        status_->set_markup("<span foreground=\"" + hex(ink) + "\">" + Glib::Markup::escape_text(st.text) +
                            " </span><a href=\"" + Rules::quitAndReopenURL + "\"><span foreground=\"" +
                            hex(brand.accentText) + "\" underline=\"single\" weight=\"medium\">" +
                            Rules::quitAndReopenText + "</span></a><span foreground=\"" + hex(ink) + "\">.</span>");
        Pango::AttrList attrs;
        // Pango counts sizes in units of 1/PANGO_SCALE, so this is 12 pixels, the size the plain
        // text gets in the other branch.
        auto size = Pango::Attribute::create_attr_size_absolute(12 * PANGO_SCALE);
        attrs.insert(size);
        status_->set_attributes(attrs);
    } else {
        status_->set_text(st.text);
        setWizardText(*status_, 12, Pango::Weight::NORMAL, ink);
    }
    status_->set_wrap(true);
    status_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    status_->set_xalign(0);
    status_->set_yalign(0);
    status_->set_max_width_chars(1);
    status_->set_hexpand(true);
    // Reserves 50 pixels, so a change between shorter and longer status texts within that height
    // does not move the buttons.
    status_->set_size_request(-1, 50);
    if (st.waiting) status_->set_selectable(true);
    // `false` connects ahead of GTK's default handler, which lets openLink() claim its own link
    // first.
    status_->signal_activate_link().connect([this](const Glib::ustring& uri) { return openLink(uri); }, false);
    box->append(*status_);

    const auto& p = in_.permission;
    // The guide is for a first grant made by hand. It is left out after the grant, during a repair
    // and when the permission has a dialog image; with no route it gets an empty command.
    if (!in_.isGranted && !in_.isTickedDead && !p.dialogImageName() && p.requiresManualDrag()) {
        GrantRoute* r = route();
        box->append(*Gtk::make_managed<DragGuide>(in_.brand, in_.isDark, in_.product.name,
                                                  r ? r->manualCommand(GrantRoute::Verb::install) : std::string(),
                                                  s_.icon));
    }
    return box;
}

std::vector<std::string> PermissionScreen::shownTexts() const {
    std::vector<std::string> out;
    // Reads the texts from the live widgets, so the result is what the last build drew; with no
    // child it is empty.
    if (child()) collect(*child(), out);
    return out;
}

}  // namespace qx
