/*
 * Draws and lays out the controls over the film: title bar, control pill, resume chip, message
 * card, spinner, Play Again and error card. A change in the model calls refresh(), which starts
 * fades, updates words and symbols and queues a layout and a redraw. The layout gives the widgets
 * their resting places and records which areas take the pointer; the snapshot adds opacity and the
 * pill's slide. Clicks go the other way, to the controller through the model's weak reference, and
 * come back as model changes. What is fading out is still drawn but no longer takes input.
 */
#include "OrlenApp/QuickPlayer/QuickPlayerOverlay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/snapshot.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "MenuKit/MenuKitBridge.hpp"
#include "MenuKit/OActionMenu.hpp"
#include "OrlenApp/QuickPlayer/QuickLevelSlider.hpp"
#include "OrlenApp/QuickPlayer/QuickOverlayPieces.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerActions.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "OrlenApp/QuickPlayer/QuickScrubber.hpp"
#include "OrlenMarkKit/OrlenPlayColor.hpp"
#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

namespace {

constexpr const char* dot = " \u00B7 ";
constexpr const char* chapterDot = "  \u00B7  ";
// iconButton() stores a button's glyph under this key, and setIcon() and symbolOf() read it back
// with a cast to QuickSymbolView, so nothing of another type may be stored under it.
constexpr const char* symbolKey = "orlen-quick-symbol";

int ceilPoints(double v) { return static_cast<int>(std::ceil(v)); }

struct Size {
    int width = 0, height = 0;
};

// The height is asked for at the natural width just found, so a widget whose height depends on its
// width reports the two as a matching pair.
Size natural(const Gtk::Widget& w) {
    int min = 0, nat = 0, b1 = -1, b2 = -1;
    w.measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, b1, b2);
    int hmin = 0, hnat = 0;
    w.measure(Gtk::Orientation::VERTICAL, nat, hmin, hnat, b1, b2);
    return {nat, hnat};
}

int heightFor(const Gtk::Widget& w, int width) {
    int min = 0, nat = 0, b1 = -1, b2 = -1;
    w.measure(Gtk::Orientation::VERTICAL, width, min, nat, b1, b2);
    return nat;
}

// Position and size are rounded separately to whole points, and a negative size becomes 0, because
// GTK does not accept negative allocations. A width of 83.5 becomes 84, one of -3 becomes 0. The
// final -1 means no baseline.
void place(Gtk::Widget& w, double x, double y, double width, double height) {
    w.size_allocate(Gtk::Allocation(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                                    std::max(0, static_cast<int>(std::lround(width))),
                                    std::max(0, static_cast<int>(std::lround(height)))),
                    -1);
}

Gtk::Label* label(const std::string& text, const char* cssClass) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->add_css_class(cssClass);
    // Until it is given a text, it reads as nothing rather than as its type.
    if (text.empty()) gtk_accessible_update_property(GTK_ACCESSIBLE(l->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
    return l;
}

// The result is in the coordinates of `in`. When GTK cannot relate the two widgets it is an empty
// rectangle at the origin.
QuickRect frameOf(Gtk::Widget& w, Gtk::Widget& in) {
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(w.gobj(), in.gobj(), &b)) return {};
    return {b.origin.x, b.origin.y, b.size.width, b.size.height};
}

// Case folding is made for comparing and does not depend on the user's language. The result is
// used for comparison and is not shown.
std::string lowerFolded(const std::string& s) {
    std::string out;
    icu::UnicodeString::fromUTF8(s).foldCase().toUTF8String(out);
    return out;
}

}  // namespace

// ----- the pure rules

std::string QuickPlayerOverlay::clock(double seconds) {
    // A time too large for whole 64-bit seconds (a damaged header) reads as
    // nothing rather than overflowing.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9223372036854775808.0) return "0:00";
    // Rounding down keeps the clock from showing a second before it is reached: 59.9 reads "0:59".
    const auto t = static_cast<long long>(std::floor(seconds));
    char out[64];
    // Hours appear from 3600 seconds on, and the leading number has no padding: 65 gives "1:05"
    // and 3725 gives "1:02:05".
    if (t < 3600)
        std::snprintf(out, sizeof out, "%lld:%02lld", t / 60, t % 60);
    else
        std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", t / 3600, (t % 3600) / 60, t % 60);
    return out;
}

// The numbers in the list are those used in the symbol's name; another step borrows the symbol for
// 10. With a step of 20 the button shows "gobackward.10", while its tooltip in refresh() still
// says 20 seconds.
std::string QuickPlayerOverlay::skipSymbolSeconds(int step) {
    for (int drawn : {10, 15, 30, 45, 60, 75, 90})
        if (step == drawn) return std::to_string(step);
    return "10";
}

// Joins what is known in a fixed order: title, language, channels, codec, then "file" for an
// external track. For an English user, an audio track titled "Commentary" with language "en", 6
// channels and codec "ac3" reads "Commentary · English · 5.1 · AC3". With neither a title nor a
// nameable language, the track's id stands in, as in "Track 3".
std::string QuickPlayerOverlay::trackName(const Track& track) {
    std::optional<std::string> language;
    if (track.lang && !track.lang->empty()) {
        icu::UnicodeString name;
        icu::Locale(track.lang->c_str()).getDisplayLanguage(icu::Locale::getDefault(), name);
        std::string text;
        name.toUTF8String(text);
        // ICU answers a code it cannot name with the code itself.
        if (!text.empty() && lowerFolded(text) != lowerFolded(*track.lang)) language = text;
    }
    std::vector<std::string> parts;
    if (track.title && !track.title->empty()) {
        parts.push_back(*track.title);
        // The language is left out when the title already contains it, whatever the case: "English
        // SDH" is not followed by a second "English".
        if (language && lowerFolded(*track.title).find(lowerFolded(*language)) == std::string::npos)
            parts.push_back(*language);
    } else if (language) {
        parts.push_back(*language);
    } else {
        parts.push_back("Track " + std::to_string(track.id));
    }
    // The channel count includes the low-frequency channel, so 6 is 5.1 and 8 is 7.1. A count
    // without a usual name is written out, as in "3 channels".
    if (track.type == "audio" && track.channels) {
        switch (*track.channels) {
        case 1: parts.push_back("Mono"); break;
        case 2: parts.push_back("Stereo"); break;
        case 6: parts.push_back("5.1"); break;
        case 8: parts.push_back("7.1"); break;
        default: parts.push_back(std::to_string(*track.channels) + " channels");
        }
    }
    if (track.codec && !track.codec->empty()) {
        std::string upper;
        // The root locale keeps codec names the same for every user. Under Turkish rules a small i
        // would become a dotted capital.
        icu::UnicodeString::fromUTF8(*track.codec).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
        parts.push_back(upper);
    }
    if (track.external) parts.push_back("file");
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? dot : "") + parts[i];
    return out;
}

// Builds the tracks menu afresh from the model. Row callbacks copy the ids or indexes they need
// and keep no reference into the model's lists, because those lists may be replaced while a menu
// built from them still exists.
std::vector<qx::QXMenuSection> QuickPlayerOverlay::trackSections(QuickPlayerModel& model, bool canFloat) {
    std::weak_ptr<QuickPlayerActions> controller = model.controller.lock();
    // Wraps a row's action so that the controller is looked up at the click. A menu that outlives
    // its controller then does nothing, and it does not keep the controller alive.
    auto with = [controller](auto fn) {
        return [controller, fn] {
            if (auto c = controller.lock()) fn(*c);
        };
    };
    auto check = [](bool on) { return on ? std::optional<std::string>("checkmark") : std::nullopt; };
    auto row = [](std::string id, std::optional<std::string> symbol = std::nullopt) {
        qx::QXMenuAction::Options options;
        options.id = std::move(id);
        options.systemImage = std::move(symbol);
        return options;
    };
    std::vector<qx::QXMenuSection> sections;

    std::vector<qx::QXMenuAction> subs;
    // "Off" carries the checkmark when no subtitle track is selected, which includes a film that
    // has none.
    bool anySub = std::any_of(model.subTracks->begin(), model.subTracks->end(), [](const Track& t) { return t.selected; });
    subs.emplace_back("Off", row("sub-off", check(!anySub)),
                      with([](QuickPlayerActions& c) { c.selectSub(std::nullopt); }));
    for (const auto& t : model.subTracks.get())
        subs.emplace_back(trackName(t), row("sub-" + std::to_string(t.id), check(t.selected)),
                          with([id = t.id](QuickPlayerActions& c) { c.selectSub(id); }));
    subs.emplace_back("Add a Subtitle File\u2026", row("sub-add", "plus"),
                      with([](QuickPlayerActions& c) { c.addSubtitleFile(); }));
    sections.emplace_back(std::move(subs), "Subtitles");

    // The audio section is dropped when it would be empty. The subtitles section stays, since it
    // has "Off" and the row for adding a file even without tracks.
    if (!model.audioTracks->empty()) {
        std::vector<qx::QXMenuAction> audio;
        for (const auto& t : model.audioTracks.get())
            audio.emplace_back(trackName(t), row("aud-" + std::to_string(t.id), check(t.selected)),
                               with([id = t.id](QuickPlayerActions& c) { c.selectAudio(id); }));
        sections.emplace_back(std::move(audio), "Audio");
    }

    // A single chapter offers nowhere to jump to, so the section starts at two.
    if (model.chapters->size() > 1) {
        std::vector<qx::QXMenuAction> chapters;
        for (std::size_t i = 0; i < model.chapters->size(); ++i) {
            const auto& ch = model.chapters.get()[i];
            // Unnamed chapters are numbered from 1 for the reader, while the row's id and the jump
            // use the index from 0: "Chapter 3" calls jumpToChapter(2).
            std::string name = ch.title && !ch.title->empty() ? *ch.title : "Chapter " + std::to_string(i + 1);
            chapters.emplace_back(name + chapterDot + clock(ch.time),
                                  row("ch-" + std::to_string(i)),
                                  with([i](QuickPlayerActions& c) { c.jumpToChapter(i); }));
        }
        sections.emplace_back(std::move(chapters), "Chapters");
    }

    if (canFloat) {
        std::vector<qx::QXMenuAction> window;
        window.emplace_back("Float on Top",
                            row("float", model.floating.get() ? "checkmark" : "pin"),
                            with([](QuickPlayerActions& c) { c.toggleFloat(); }));
        sections.emplace_back(std::move(window), "Window");
    }
    return sections;
}

// The compact layout leaves 12 on either side, so a width of 400 gives 376, and the result stops
// at 0 for tiny widths. Otherwise 24 is left on either side up to a limit of 700: a width of 1000
// gives the smaller of 952 and 700.
double QuickPlayerOverlay::pillWidth(double width) {
    return compact(width) ? std::max(0.0, width - 24) : std::min(width - 48, 700.0);
}

// Volume 0 looks the same as muted. Above that the waves change at 34 and 67, so 33 shows one
// wave, 34 two and 67 three.
std::string QuickPlayerOverlay::muteSymbol(double volume, bool muted) {
    if (muted || volume == 0) return "speaker.slash.fill";
    if (volume < 34) return "speaker.wave.1.fill";
    if (volume < 67) return "speaker.wave.2.fill";
    return "speaker.wave.3.fill";
}

// Speed is a floating-point number, and stepping it up and down may not land exactly on 1. Within
// 0.001 it counts as normal and the badge stays hidden: 1.0005 hides it, 1.05 shows it.
bool QuickPlayerOverlay::showsSpeed(double speed) { return std::fabs(speed - 1) > 0.001; }

// ----- the pill

QuickControlPill::QuickControlPill() : Glib::ObjectBase("OrlenQuickControlPill") {
    // Lays out the controls, each read on its own.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
}

QuickControlPill::~QuickControlPill() = default;

// Members not yet filled in are skipped. This order is used both for parenting in adopt() and for
// drawing in snapshot_vfunc(), so a new control must be added here to appear at all.
std::vector<Gtk::Widget*> QuickControlPill::children() const {
    std::vector<Gtk::Widget*> out;
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{mute, slider, back, play, ahead, badge, menu, fullscreen,
                                                               elapsed, scrubber, time})
        if (w) out.push_back(w);
    return out;
}

// Call once, after the members are filled in. A control assigned later would have no parent, and a
// second call would give parents to widgets that already have one, which GTK refuses.
void QuickControlPill::adopt() {
    for (auto* c : children()) c->set_parent(*this);
}

// The overlay calls this during its own layout, so an unchanged value must return early or every
// layout would queue another. The slider is hidden through its child-visible flag, which leaves
// its own visible setting alone.
void QuickControlPill::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    if (slider) slider->set_child_visible(!compact);
    queue_allocate();
}

// The tallest visible control sets the height, with 24 as the floor. A hidden speed badge does not
// count. The slider is left out because it has a fixed height of 16.
double QuickControlPill::rowHeight() const {
    double h = 24;
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{mute, back, play, ahead, badge, menu, fullscreen})
        if (w && w->get_visible()) h = std::max(h, double(natural(*w).height));
    return h;
}

// The floor of 18 is the height the scrubber is given in the same row.
double QuickControlPill::timeHeight() const {
    double h = 18;
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{elapsed, time})
        if (w) h = std::max(h, double(natural(*w).height));
    return h;
}

// The pill's height does not depend on its width, so GTK need not ask for one at a given size of
// the other.
Gtk::SizeRequestMode QuickControlPill::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void QuickControlPill::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural_, int& minimumBaseline,
                                     int& naturalBaseline) const {
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = 0;
        natural_ = 700;
    } else {
        // Top margin, control row, gap, time row and bottom margin. With both rows at their floors
        // this is 12 + 24 + 8 + 18 + 11 = 73. The 12 and the 8 are repeated in
        // size_allocate_vfunc() and must change together with it.
        minimum = natural_ = ceilPoints(12 + rowHeight() + 8 + timeHeight() + 11);
    }
    minimumBaseline = naturalBaseline = -1;
}

// Places the volume group from the left edge and the right group from the right edge, centres the
// transport buttons in the space between, and then fills the time row below. Buttons get their
// natural sizes; the scrubber takes what the two times leave over.
void QuickControlPill::size_allocate_vfunc(int width, int, int) {
    const double inset = compact_ ? 12 : 18;
    const double rowH = rowHeight();
    const double rowY = 12;
    const double left = inset, right = width - inset;
    frames_ = {};
    frames_.inset = inset;
    // The widths set aside for the side groups are fixed and not measured, so the transport
    // buttons stay put when the speed badge comes and goes.
    frames_.volumeWidth = compact_ ? 26 : 140;
    frames_.rightWidth = compact_ ? 112 : 140;
    frames_.transportSpacing = compact_ ? 14 : 22;
    frames_.rightSpacing = compact_ ? 8 : 14;
    frames_.slider = !compact_;
    // Centres a control of height h in the row: with a row 30 high, the slider's 16 gives 12 + 7 =
    // 19.
    auto centreY = [&](double h) { return rowY + (rowH - h) / 2; };

    // Volume: the mute button, then the slider.
    double x = left;
    if (mute) {
        auto s = natural(*mute);
        place(*mute, x, centreY(s.height), s.width, s.height);
        x += s.width + 8;
    }
    if (slider) place(*slider, x, centreY(16), compact_ ? 0 : 84, 16);

    // The right group, from its trailing edge.
    double rx = right;
    // Runs from right to left, so full screen sits at the edge and the badge innermost. A hidden
    // badge is skipped together with its spacing.
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{fullscreen, menu, badge}) {
        if (!w || !w->get_visible()) continue;
        auto s = natural(*w);
        rx -= s.width;
        place(*w, rx, centreY(s.height), s.width, s.height);
        rx -= frames_.rightSpacing;
    }

    // The transport, centred between the two groups.
    double total = 0;
    std::vector<std::pair<Gtk::Widget*, Size>> transport;
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{back, play, ahead})
        if (w) {
            transport.emplace_back(w, natural(*w));
            total += transport.back().second.width;
        }
    total += frames_.transportSpacing * (transport.empty() ? 0 : double(transport.size() - 1));
    const double groupStart = left + frames_.volumeWidth, groupEnd = right - frames_.rightWidth;
    const double minSpacer = compact_ ? 4 : 8;
    // Half the spare room goes before the first button, but at least minSpacer when room is short.
    // At width 700 in the full layout the space runs from 158 to 542. Buttons 24, 30 and 24 wide
    // with two gaps of 22 make 122, so they start at 158 + 131 = 289 and their middle is at 350,
    // the pill's own.
    double tx = groupStart + std::max(minSpacer, (groupEnd - groupStart - total) / 2);
    for (auto& [w, s] : transport) {
        place(*w, tx, centreY(s.height), s.width, s.height);
        tx += s.width + frames_.transportSpacing;
    }

    // The time row.
    const double timeY = rowY + rowH + 8, timeH = timeHeight();
    double ex = left, ew = 44;
    if (elapsed) {
        // The label is at least 44 wide, so the scrubber's start does not shift with each digit. A
        // longer time such as "1:02:05" may widen it, at the scrubber's expense.
        ew = std::max(44, natural(*elapsed).width);
        place(*elapsed, ex, timeY, ew, timeH);
    }
    double tw = 50;
    if (time) {
        tw = std::max(50, natural(*time).width);
        place(*time, right - tw, timeY, tw, timeH);
    }
    if (scrubber) {
        // The scrubber keeps 10 clear of both times, and its width stops at 0 when they leave no
        // room.
        const double sx = ex + ew + 10;
        place(*scrubber, sx, timeY + (timeH - 18) / 2, std::max(0.0, right - tw - 10 - sx), 18);
    }
}

void QuickControlPill::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The order is the stacking order: shadow, the two background fills, the thin inner edge, then
    // the controls on top.
    const qx::QXRect r{0, 0, double(get_width()), double(get_height())};
    qx::QXPaint::outsetShadow(*snapshot, r, 16, {0, 0, 0, 0.35}, 0, 6, 18);
    qx::QXPaint::roundedFill(*snapshot, r, 16, QuickOverlayStyle::material);
    qx::QXPaint::roundedFill(*snapshot, r, 16, QuickOverlayStyle::ground);
    qx::QXPaint::insideStroke(*snapshot, r, 16, 1, {1, 1, 1, 0.09});
    // Both flags are checked because they hide different things: child-visible the slider in the
    // compact layout, visible the speed badge at normal speed.
    for (auto* c : children())
        if (c->get_child_visible() && c->get_visible()) snapshot_child(*c, snapshot);
}

// ----- the overlay

QuickPlayerOverlay::QuickPlayerOverlay(std::shared_ptr<QuickPlayerModel> model, const ShortcutStore* shortcuts,
                                       qx::QXPopupPresenter& popups, std::function<qx::QXColor()> playColorSource)
    : Glib::ObjectBase("OrlenQuickPlayerOverlay"),
      model_(std::move(model)),
      shortcuts_(shortcuts),
      popups_(popups),
      playColor_(std::move(playColorSource)),
      controls_(model_->controlsVisible.get() ? 1 : 0),
      driver_(*this, [this](double now) {
          // Fades and the pill's slide are drawn, not laid out: a moving
          // frame redraws the overlay alone.
          queue_draw();
          return controls_.moving(now) || chipFade_.moving(now) || hudFade_.moving(now);
      }) {
    QuickOverlayStyle::install();
    // Holds the player's controls and cards, each read on its own.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    add_css_class("quick-overlay");
    set_hexpand(true);
    set_vexpand(true);
    qx::QXEnvironment::setColorScheme(*this, ColorScheme::dark);
    qx::QXEnvironment::setStyle(*this, MenuKitBridge::style());

    // The top bar's title block.
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    title_ = label("", "quick-title");
    title_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    title_->set_single_line_mode(true);
    title_->set_lines(1);
    subtitle_ = label("", "quick-subtitle");
    titles->append(*title_);
    titles->append(*subtitle_);
    // Pointer input passes through the title to the window handle layered beneath it, so the
    // window can be dragged by its title.
    titles->set_can_target(false);
    titleBlock_ = titles;
    // A snapshot model gets no window handle or window buttons. Code that uses the three must test
    // for them first, as layers() and windowButtonsShown() do.
    if (!model_->isSnapshot) {
        windowHandle_ = Gtk::make_managed<Gtk::WindowHandle>();
        windowStart_ = Gtk::make_managed<Gtk::WindowControls>(Gtk::PackType::START);
        windowEnd_ = Gtk::make_managed<Gtk::WindowControls>(Gtk::PackType::END);
    }

    // The pill.
    pill_ = Gtk::make_managed<QuickControlPill>();
    // Makes a click handler for a fixed action. The local name hides the member function act(),
    // hence the explicit this-> inside.
    auto act = [this](QuickKeyMap::Action::Kind kind, double amount = 0) {
        return [this, kind, amount] { this->act(QuickKeyMap::Action{kind, amount, false}); };
    };
    pill_->mute = &iconButton("speaker.wave.3.fill", 14, 24, act(QuickKeyMap::Action::Kind::mute));
    // The slider works from 0 to 1 and the model from 0 to 100. While muted it shows 0 without
    // touching the stored volume. A drag to 0.426 sets the volume to 43.
    pill_->slider = Gtk::make_managed<QuickLevelSlider>(
        [this] { return model_->muted.get() ? 0.0 : model_->volume.get() / 100; },
        [this](double v) {
            if (auto c = model_->controller.lock()) c->setVolume(std::round(v * 100));
        });
    pill_->slider->set_tooltip_text("Volume (\u2191 \u2193)");
    setAccessibleLabel(*pill_->slider, "Volume (\u2191 \u2193)");
    pill_->back = &iconButton("gobackward.10", 17, 24, [this] {
        // The step is read at the click and not when the button is made, so a changed seek setting
        // applies without rebuilding the pill.
        this->act(QuickKeyMap::Action::seek(-double(seekStep())));
    });
    pill_->play = &iconButton("pause.fill", 24, 30, act(QuickKeyMap::Action::Kind::playPause));
    pill_->ahead = &iconButton("goforward.10", 17, 24, [this] {
        this->act(QuickKeyMap::Action::seek(double(seekStep())));
    });

    badgeText_ = Gtk::make_managed<Gtk::Label>("");
    gtk_accessible_update_property(GTK_ACCESSIBLE(badgeText_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
    badgeCard_ = Gtk::make_managed<QuickCard>(*badgeText_, QuickCard::Insets{7, 7, 3, 3}, -1, playColor());
    pill_->badge = Gtk::make_managed<Gtk::Button>();
    pill_->badge->add_css_class("quick-plain");
    pill_->badge->add_css_class("quick-badge");
    pill_->badge->set_focus_on_click(false);
    pill_->badge->set_child(*badgeCard_);
    pill_->badge->signal_clicked().connect([this] { this->act(QuickKeyMap::Action::of(QuickKeyMap::Action::Kind::speedReset)); });

    auto* face = Gtk::make_managed<QuickSymbolView>("captions.bubble.fill", 15, ink, 24);
    // A snapshot shows the bare symbol in place of a working menu. tracksMenu_ is then not made,
    // and refresh() skips filling it.
    if (model_->isSnapshot) {
        pill_->menu = face;
    } else {
        // The menu starts without sections; the refresh() at the end of the constructor gives it
        // the first ones.
        tracksMenu_ = Gtk::make_managed<OActionMenu>("Subtitles, audio, chapters and window",
                                                     std::vector<qx::QXMenuSection>{}, *face, popups_);
        tracksMenu_->add_css_class("quick-plain");
        tracksMenu_->set_focus_on_click(false);
        tracksMenu_->set_tooltip_text("Subtitles, audio, chapters, Float on Top");
        pill_->menu = tracksMenu_;
    }
    pill_->fullscreen = &iconButton("arrow.up.left.and.arrow.down.right", 15, 24, act(QuickKeyMap::Action::Kind::fullscreen));

    pill_->elapsed = label("0:00", "quick-time");
    // Elapsed time is set against its right edge and the other time against its left, so both stay
    // next to the scrubber when their boxes are wider than the text.
    pill_->elapsed->set_xalign(1);
    pill_->scrubber = Gtk::make_managed<QuickScrubber>(model_, playColor());
    timeText_ = label("0:00", "quick-time");
    timeText_->add_css_class("quick-time-soft");
    timeText_->set_xalign(0);
    pill_->time = Gtk::make_managed<Gtk::Button>();
    pill_->time->add_css_class("quick-plain");
    pill_->time->set_focus_on_click(false);
    pill_->time->set_child(*timeText_);
    pill_->time->signal_clicked().connect([this] {
        // The click changes just the model. The words and the tooltip follow when the change comes
        // back through refresh().
        if (auto c = model_->controller.lock()) c->model().showRemaining = !c->model().showRemaining.get();
    });
    // Every control of the pill has been assigned by this point, as adopt() requires.
    pill_->adopt();
    auto enter = Gtk::EventControllerMotion::create();
    enter->signal_enter().connect([this](double, double) {
        if (auto c = model_->controller.lock()) c->showControls();
    });
    pill_->add_controller(enter);

    // The resume chip.
    auto* chipRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    chipRow->append(*Gtk::make_managed<QuickSymbolView>("clock.arrow.circlepath", 13, ink));
    chipNote_ = label("", "quick-chip-note");
    chipRow->append(*chipNote_);
    auto* startOverText = Gtk::make_managed<Gtk::Label>("Start Over");
    startOver_ = Gtk::make_managed<QuickCard>(*startOverText, QuickCard::Insets{9, 9, 4, 4}, -1, playColor());
    auto* startOverButton = Gtk::make_managed<Gtk::Button>();
    startOverButton->add_css_class("quick-plain");
    startOverButton->add_css_class("quick-start-over");
    startOverButton->set_focus_on_click(false);
    startOverButton->set_child(*startOver_);
    startOverButton->signal_clicked().connect([this] {
        if (auto c = model_->controller.lock()) c->startOver();
    });
    setAccessibleLabel(*startOverButton, "Start Over");
    chipRow->append(*startOverButton);
    chip_ = Gtk::make_managed<QuickCard>(*chipRow, QuickCard::Insets{14, 14, 8, 8}, -1);

    // The heads-up card.
    auto* hudRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    hudSymbol_ = Gtk::make_managed<QuickSymbolView>("", 17, ink);
    hudText_ = label("", "quick-hud-text");
    hudBar_ = Gtk::make_managed<Gtk::DrawingArea>();
    // The level the card's text says in words.
    g_object_set(hudBar_->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    hudBar_->set_content_width(90);
    hudBar_->set_content_height(5);
    hudBar_->set_valign(Gtk::Align::CENTER);
    hudBar_->set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
        auto rounded = [&](double w, double r, double g, double b, double a) {
            if (w <= 0) return;
            cr->begin_new_sub_path();
            // The ends are half circles of radius 2.5 on a bar 5 high. A fill narrower than 5 uses
            // half its width, so the two arcs do not cross: a width of 3 gets a radius of 1.5.
            const double rad = std::min(2.5, w / 2);
            cr->arc(rad, 2.5, rad, M_PI / 2, 3 * M_PI / 2);
            cr->arc(w - rad, 2.5, rad, -M_PI / 2, M_PI / 2);
            cr->close_path();
            cr->set_source_rgba(r, g, b, a);
            cr->fill();
        };
        // The faint full-length track goes first and the level is drawn over it.
        rounded(90, 1, 1, 1, 0.25);
        rounded(hudBarWidth(), 1, 1, 1, 1);
    });
    hudRow->append(*hudSymbol_);
    hudRow->append(*hudText_);
    hudRow->append(*hudBar_);
    hud_ = Gtk::make_managed<QuickCard>(*hudRow, QuickCard::Insets{16, 16, 10, 10}, 12);
    // Clicks go through the message card to whatever lies beneath it.
    hud_->set_can_target(false);

    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    g_object_set(spinner_->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    spinner_->set_size_request(32, 32);
    spinner_->set_can_target(false);

    // Play Again.
    auto* againRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    againRow->append(*Gtk::make_managed<QuickSymbolView>("arrow.counterclockwise", 15, ink));
    againRow->append(*label("Play Again", "quick-play-again-text"));
    auto* againCard = Gtk::make_managed<QuickCard>(*againRow, QuickCard::Insets{18, 18, 10, 10}, -1);
    playAgain_ = Gtk::make_managed<Gtk::Button>();
    playAgain_->set_focus_on_click(false);
    QuickPressStyle::apply(*playAgain_, *againCard);
    setAccessibleLabel(*playAgain_, "Play Again");
    // This sends the same action as the play button; there is no separate one for starting again.
    playAgain_->signal_clicked().connect(act(QuickKeyMap::Action::Kind::playPause));

    // The error card.
    auto* errorColumn = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    errorColumn->append(*Gtk::make_managed<QuickSymbolView>("film.stack", 30, inkSoft));
    errorText_ = label("", "quick-error-text");
    errorText_->set_wrap(true);
    errorText_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    errorText_->set_justify(Gtk::Justification::CENTER);
    errorColumn->append(*errorText_);
    errorCard_ = Gtk::make_managed<QuickCard>(*errorColumn, QuickCard::Insets{24, 24, 24, 24}, 16);
    errorCard_->set_can_target(false);

    // Parenting order also decides which layer the pointer reaches first, since GTK looks for a
    // target from the last child back to the first.
    for (auto* w : layers()) w->set_parent(*this);
    changed_ = model_->changed.connect([this] { refresh(); });
    // The model is shared and can live longer than the overlay, so the connection must end here or
    // a later change would call refresh() on a dead widget. The children were parented by hand and
    // have to be unparented by hand too. The destructor repeats these steps.
    signal_destroy().connect([this] {
        changed_.disconnect();
        driver_.stop();
        qx::unparentChildren(*this);
    });
    refresh();
}

QuickPlayerOverlay::~QuickPlayerOverlay() {
    changed_.disconnect();
    driver_.stop();
    qx::unparentChildren(*this);
}

std::vector<Gtk::Widget*> QuickPlayerOverlay::layers() const {
    // The window's band below everything, its buttons above the title.
    std::vector<Gtk::Widget*> all;
    if (windowHandle_) all.push_back(windowHandle_);
    all.push_back(titleBlock_);
    if (windowStart_) all.insert(all.end(), {windowStart_, windowEnd_});
    all.insert(all.end(), {chip_, pill_, hud_, spinner_, playAgain_, errorCard_});
    return all;
}

// The entries are null for a snapshot model, so callers check windowHandle_ or
// windowButtonsShown() before using them.
std::array<Gtk::Widget*, 3> QuickPlayerOverlay::windowParts() const {
    return {windowHandle_, windowStart_, windowEnd_};
}

bool QuickPlayerOverlay::windowButtonsShown() const {
    return windowStart_ && model_->controlsVisible.get() && !model_->fullscreen.get();
}

Gtk::Button& QuickPlayerOverlay::iconButton(const std::string& symbol, double size, double frameWidth,
                                            std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* glyph = Gtk::make_managed<QuickSymbolView>(symbol, size, ink, 24);
    glyph->setMinWidth(frameWidth);
    QuickPressStyle::apply(*button, *glyph);
    button->set_focus_on_click(false);
    // The stored pointer is borrowed: no destroy function is passed, so setting it does not give
    // the button ownership of the glyph.
    button->set_data(symbolKey, glyph);
    // After the action the controller is asked to focus the video again. It is looked up anew for
    // this, so an action that ends the controller is harmless here.
    button->signal_clicked().connect([this, action = std::move(action)] {
        action();
        if (auto c = model_->controller.lock()) c->focusVideo();
    });
    return *button;
}

void QuickPlayerOverlay::setIcon(Gtk::Button& button, const std::string& symbol, const std::string& help) {
    if (auto* glyph = static_cast<QuickSymbolView*>(button.get_data(symbolKey))) glyph->setName(symbol);
    // refresh() comes here again with each position change while something is shown, so the
    // tooltip is written only when its words differ.
    if (button.get_tooltip_text() != Glib::ustring(help)) button.set_tooltip_text(help);
    setAccessibleLabel(button, help);
}

std::string QuickPlayerOverlay::symbolOf(Gtk::Button& button) const {
    auto* glyph = static_cast<QuickSymbolView*>(button.get_data(symbolKey));
    return glyph ? glyph->name() : "";
}

void QuickPlayerOverlay::act(const QuickKeyMap::Action& action) {
    if (auto c = model_->controller.lock()) c->perform(action);
}

// The first of the user's seek steps is the one the buttons use. Without a store, or with an empty
// list, it is 10 seconds.
int QuickPlayerOverlay::seekStep() const {
    if (shortcuts_ && !shortcuts_->seek().empty()) return shortcuts_->seek().front();
    return 10;
}

// Without a colour source, the first of the built-in play colours is used.
qx::QXColor QuickPlayerOverlay::playColor() const {
    return playColor_ ? playColor_() : OrlenPlayColor::allCases().front().solid();
}

double QuickPlayerOverlay::hudBarWidth() const {
    const auto& hud = model_->hud.get();
    if (!hud || !hud->level) return 0;
    // A level that is not a number would pass through std::clamp unchanged and reach the drawing
    // code, so it is caught here and fills the bar. Otherwise 0.5 gives 45, and 1.3 is held at 90.
    if (std::isnan(*hud->level)) return 90;
    return 90 * std::clamp(*hud->level, 0.0, 1.0);
}

// The controls count as shown until their fade-out has reached 0, not just while the model wants
// them. An error hides them at once.
bool QuickPlayerOverlay::controlsShown() const {
    return !errorShown() && (model_->controlsVisible.get() || controls_.value(motionNow()) > 0);
}
bool QuickPlayerOverlay::chipShown() const {
    return !errorShown() && (model_->resumeNote->has_value() || chipFade_.value(motionNow()) > 0);
}
// Unlike the controls and the chip, a message is still shown while an error is up.
bool QuickPlayerOverlay::hudShown() const { return model_->hud->has_value() || hudFade_.value(motionNow()) > 0; }
bool QuickPlayerOverlay::spinnerShown() const { return model_->buffering.get() && !errorShown(); }
bool QuickPlayerOverlay::playAgainShown() const { return model_->eof.get() && !errorShown(); }
bool QuickPlayerOverlay::errorShown() const { return model_->errorText->has_value(); }

bool QuickPlayerOverlay::animating() const {
    const double now = motionNow();
    return controls_.moving(now) || chipFade_.moving(now) || hudFade_.moving(now);
}

// Runs on each model change and once from the constructor. It starts the fades first, then decides
// whether there is anything to draw, and then brings words, symbols, menu and input targets up to
// date. It may run many times during a fade, so nothing here may restart a motion that is already
// under way.
void QuickPlayerOverlay::refresh() {
    auto& m = *model_;
    const double now = motionNow();
    bool moved = false;

    // Visibility, eased.
    const double controlsTarget = m.controlsVisible.get() ? 1 : 0;
    // The comparison is with the fade's target and not its present value. A position change
    // halfway through a fade therefore leaves it running instead of starting it again.
    if (controls_.target() != controlsTarget) {
        controls_.animate(controlsTarget, MotionCurve::easeOut(controlsTarget > 0 ? controlsIn : controlsOut), now);
        moved = true;
    }
    // The last note is kept after the model clears it, so the chip still has its words while it
    // fades out.
    if (m.resumeNote.get()) lastNote_ = m.resumeNote.get();
    const double chipTarget = m.resumeNote->has_value() ? 1 : 0;
    if (chipFade_.target() != chipTarget) {
        chipFade_.animate(chipTarget, MotionCurve::easeOut(cardFade), now);
        moved = true;
    }
    if (m.hud.get() && (!lastHud_ || lastHud_->id != m.hud.get()->id)) {
        // A new message is a new card: it fades in over the last one's place.
        hudFade_.set(0);
        hudFade_.animate(1, MotionCurve::easeOut(cardFade), now);
        // The copy serves twice: its id tells a new message from one already seen, and its
        // contents stay on the card during the fade-out.
        lastHud_ = m.hud.get();
        moved = true;
    } else if (!m.hud.get() && hudFade_.target() != 0) {
        hudFade_.animate(0, MotionCurve::easeOut(cardFade), now);
        moved = true;
    }
    // The constructor's call ends up here. The fades are set straight to their end values and
    // moved is cleared, so an overlay that opens with its controls up does not fade them in.
    if (!seen_) {
        // The first drawing shows things as they stand.
        controls_.set(controlsTarget);
        chipFade_.set(chipTarget);
        hudFade_.set(m.hud->has_value() ? 1 : 0);
        seen_ = true;
        moved = false;
    }

    // With nothing to show, and nothing shown since the last change, the
    // playing film's changes (the position, every tick) neither redraw nor
    // lay out the hidden controls; the next change that shows something
    // brings every word and symbol up to date first.
    const bool blank = !moved && !controlsShown() && !chipShown() && !hudShown() && !spinnerShown() &&
                       !playAgainShown() && !errorShown();
    // Two blank passes in a row are needed to skip. When a fade-out has ended, the first change
    // after it still goes through and redraws the empty overlay; from the second on, changes
    // return here until something is shown again.
    if (blank && blankDrawn_) return;
    blankDrawn_ = blank;

    // Words and symbols.
    title_->set_text(m.title.get());
    subtitle_->set_visible(m.subtitle->has_value());
    if (m.subtitle.get()) subtitle_->set_text(*m.subtitle.get());

    setIcon(*pill_->mute, muteSymbol(m.volume.get(), m.muted.get()), m.muted.get() ? "Sound on (M)" : "Mute (M)");
    const int step = seekStep();
    const std::string skip = skipSymbolSeconds(step);
    setIcon(*pill_->back, "gobackward." + skip, "Back " + std::to_string(step) + " seconds (\u2190 or Z)");
    // At the end of the film the button offers play even if the model does not say paused.
    setIcon(*pill_->play, m.paused.get() || m.eof.get() ? "play.fill" : "pause.fill", "Play or pause (Space)");
    setIcon(*pill_->ahead, "goforward." + skip, "Ahead " + std::to_string(step) + " seconds (\u2192 or X)");
    setIcon(*pill_->fullscreen,
            m.fullscreen.get() ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right",
            m.fullscreen.get() ? "Leave full screen (F or Esc)" : "Full screen (F)");

    const bool badge = showsSpeed(m.speed.get());
    if (pill_->badge->get_visible() != badge) pill_->badge->set_visible(badge);
    if (badge) {
        const std::string text = QuickPlayerController::speedLabel(m.speed.get());
        badgeText_->set_text(text);
        const std::string tip = "Playing " + text + ". Click for normal speed (Ctrl+\u2191 Ctrl+\u2193 or D S change it)";
        pill_->badge->set_tooltip_text(tip);
        setAccessibleLabel(*pill_->badge, tip);
    }
    // The colour is asked for on each full pass, so a changed choice reaches the badge, the Start
    // Over button and the scrubber together.
    const qx::QXColor play = playColor();
    badgeCard_->setSolid(play);
    startOver_->setSolid(play);
    pill_->scrubber->setPlayColor(play);
    pill_->slider->queue_draw();

    pill_->elapsed->set_text(clock(m.position.get()));
    if (m.showRemaining.get()) {
        // The floor at 0 covers a duration not yet known and a position slightly past the end: 100
        // less 100.4 reads "−0:00".
        timeText_->set_text("\u2212" + clock(std::max(m.duration.get() - m.position.get(), 0.0)));
        pill_->time->set_tooltip_text("Time left. Click for the total");
    } else {
        timeText_->set_text(clock(m.duration.get()));
        pill_->time->set_tooltip_text("Total length. Click for the time left");
    }
    setAccessibleLabel(*pill_->time, pill_->time->get_tooltip_text());
    pill_->scrubber->refresh();

    if (tracksMenu_) {
        // Without a controller the Float on Top row is still listed, but its click does nothing.
        bool canFloat = true;
        if (auto c = m.controller.lock()) canFloat = c->floatAvailable();
        // The sections are rebuilt so that checkmarks, tracks and chapters match the model as it
        // is now.
        tracksMenu_->setSections(trackSections(m, canFloat));
    }

    // The words come from the kept copy and not from the model, which may already be empty while
    // the chip fades.
    if (lastNote_) chipNote_->set_text(*lastNote_);
    if (lastHud_) {
        hudSymbol_->setName(lastHud_->symbol);
        hudText_->set_text(lastHud_->text);
        hudBar_->set_visible(lastHud_->level.has_value());
        hudBar_->queue_draw();
    }
    if (m.errorText.get()) errorText_->set_text(*m.errorText.get());
    spinner_->set_spinning(spinnerShown());

    // Input follows the model and not the fade. A pill on its way out is still drawn, but a click
    // on it goes to what lies beneath.
    pill_->set_can_target(m.controlsVisible.get() && !errorShown());
    chip_->set_can_target(m.resumeNote->has_value() && !errorShown());
    playAgain_->set_can_target(playAgainShown());
    if (windowHandle_)
        for (Gtk::Widget* part : windowParts()) part->set_can_target(windowButtonsShown());
    // The frame driver is started only when a fade began in this pass. Other changes need just the
    // single redraw queued below.
    if (moved) driver_.start();
    queue_allocate();
    queue_draw();
}

void QuickPlayerOverlay::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural_, int& minimumBaseline,
                                       int& naturalBaseline) const {
    // Asking for no space keeps the overlay from setting a minimum size for the window; it fills
    // what it is given.
    minimum = natural_ = 0;
    minimumBaseline = naturalBaseline = -1;
}

void QuickPlayerOverlay::size_allocate_vfunc(int width, int height, int) {
    auto& m = *model_;
    const double W = width, H = height;
    const bool full = m.fullscreen.get();

    // The top bar's title, 90 in from either side.
    place(*titleBlock_, 90, full ? 14 : 7, std::max(0.0, W - 180), heightFor(*titleBlock_, std::max(0, width - 180)));
    // The window's buttons in the 90 points beside it (the desktop's own
    // in full screen, where they are not drawn).
    if (windowStart_) {
        auto start = natural(*windowStart_), end = natural(*windowEnd_);
        place(*windowStart_, 7, 7, start.width, start.height);
        place(*windowEnd_, std::max(0.0, W - 7 - end.width), 7, end.width, end.height);
        place(*windowHandle_, 0, 0, W, windowBandHeight);
    }

    // The bottom stack.
    pill_->setCompact(compact(W));
    const double pw = pillWidth(W);
    const double ph = heightFor(*pill_, static_cast<int>(pw));
    const double bottom = H - (full ? 36 : 20);
    const double pillY = bottom - ph;
    // The pill rests here; its slide while it fades is drawn.
    place(*pill_, (W - pw) / 2, pillY, pw, ph);
    // Kept for snapshot_vfunc(), which works out from it how far the pill has to slide to leave
    // the window.
    pillY_ = pillY;
    auto chipSize = natural(*chip_);
    const bool pillUp = m.controlsVisible.get() && !errorShown();
    // The chip sits 10 above the pill, or takes the pill's place at the bottom when that is down.
    // In a window 600 high with a pill of 73, the pill starts at 507 and the chip ends at 497, or
    // at 580 without the pill.
    const double chipBottom = pillUp ? pillY - 10 : bottom;
    place(*chip_, (W - chipSize.width) / 2, chipBottom - chipSize.height, chipSize.width, chipSize.height);

    auto hudSize = natural(*hud_);
    place(*hud_, (W - hudSize.width) / 2, 64, hudSize.width, hudSize.height);
    auto spin = natural(*spinner_);
    place(*spinner_, (W - spin.width) / 2, (H - spin.height) / 2, spin.width, spin.height);
    auto again = natural(*playAgain_);
    place(*playAgain_, (W - again.width) / 2, (H - again.height) / 2, again.width, again.height);
    // The error text wraps within 380 points.
    int errMin = 0, errNat = 0, b1 = -1, b2 = -1;
    errorCard_->measure(Gtk::Orientation::HORIZONTAL, -1, errMin, errNat, b1, b2);
    // The 48 is the card's inset of 24 on both sides, added to the text's 380. A message with a
    // natural width of 900 gets 428, or the window's width if that is smaller. The height is then
    // measured at this width, since wrapping decides it.
    const double ew = std::min(double(errNat), std::min(380.0 + 48, W));
    const double eh = heightFor(*errorCard_, static_cast<int>(ew));
    place(*errorCard_, (W - ew) / 2, (H - eh) / 2, ew, eh);

    // Collected last, because frameOf() reads the places just given. What is fading out is left
    // out, so these areas agree with the input targets set in refresh().
    std::vector<QuickRect> rects;
    if (pillUp) rects.push_back(frameOf(*pill_, *this));
    if (m.resumeNote->has_value() && !errorShown()) rects.push_back(frameOf(*chip_, *this));
    if (playAgainShown()) rects.push_back(frameOf(*playAgain_, *this));
    if (windowButtonsShown())
        for (Gtk::Widget* part : windowParts())
            if (part->get_width() > 0) rects.push_back(frameOf(*part, *this));
    store(std::move(rects));
}

void QuickPlayerOverlay::store(std::vector<QuickRect> rects) {
    if (rects != model_->interactive) model_->interactive = std::move(rects);
}

void QuickPlayerOverlay::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    ++draws_;
    const double now = motionNow();
    const double W = get_width();
    const double controls = std::clamp(controls_.value(now), 0.0, 1.0);
    // The top bar depends on the fade alone, so unlike the pill it stays while an error is shown.
    if (controls > 0) {
        // The top bar: a shade from black at 0.6 to nothing, 72 high, and the title.
        qx::QXPaint::pushOpacity(*snapshot, controls);
        graphene_rect_t shade = GRAPHENE_RECT_INIT(0, 0, float(W), 72);
        graphene_point_t from = GRAPHENE_POINT_INIT(0, 0), to = GRAPHENE_POINT_INIT(0, 72);
        GskColorStop stops[2] = {{0, {0, 0, 0, 0.6f}}, {1, {0, 0, 0, 0}}};
        gtk_snapshot_append_linear_gradient(snapshot->gobj(), &shade, &from, &to, stops, 2);
        snapshot_child(*titleBlock_, snapshot);
        // The window handle is not drawn here; it is there for dragging. In full screen the
        // buttons are left out as well.
        if (windowStart_ && !model_->fullscreen.get()) {
            snapshot_child(*windowStart_, snapshot);
            snapshot_child(*windowEnd_, snapshot);
        }
        qx::QXPaint::popOpacity(*snapshot);
    }
    if (!errorShown()) {
        const double chip = std::clamp(chipFade_.value(now), 0.0, 1.0);
        if (chip > 0) {
            qx::QXPaint::pushOpacity(*snapshot, chip);
            snapshot_child(*chip_, snapshot);
            qx::QXPaint::popOpacity(*snapshot);
        }
        if (controls > 0) {
            // The pill slides towards the bottom edge as it fades, by whole
            // points as it did when the slide was laid out.
            const double slide = std::round((1 - controls) * (get_height() - pillY_));
            qx::QXPaint::pushOpacity(*snapshot, controls);
            // Saving and restoring confines the shift to the pill; the message card and the layers
            // after it are drawn unmoved.
            gtk_snapshot_save(snapshot->gobj());
            // In a window 600 high with the pill resting at 507, a fade at 0.25 shifts it by 0.75
            // × 93 = 69.75, rounded to 70. At 0 it would have moved the full 93, just past the
            // bottom edge.
            graphene_point_t by = GRAPHENE_POINT_INIT(0, float(slide));
            gtk_snapshot_translate(snapshot->gobj(), &by);
            snapshot_child(*pill_, snapshot);
            gtk_snapshot_restore(snapshot->gobj());
            qx::QXPaint::popOpacity(*snapshot);
        }
    }
    const double hud = std::clamp(hudFade_.value(now), 0.0, 1.0);
    // The card is drawn from the kept message, so it needs one to have been shown at least once.
    if (hud > 0 && lastHud_) {
        qx::QXPaint::pushOpacity(*snapshot, hud);
        snapshot_child(*hud_, snapshot);
        qx::QXPaint::popOpacity(*snapshot);
    }
    // These last three have no fade: they appear and vanish with the model. An error rules out the
    // other two, so the error card is not drawn over them.
    if (spinnerShown()) snapshot_child(*spinner_, snapshot);
    if (playAgainShown()) snapshot_child(*playAgain_, snapshot);
    if (errorShown()) snapshot_child(*errorCard_, snapshot);
}

}  // namespace orlen
