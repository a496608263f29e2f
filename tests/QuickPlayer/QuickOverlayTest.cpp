// The Quick Player's on-screen controls: the time format, the symbols, words
// and sizes they choose, track names and the subtitles menu, the slider and
// seek bar's geometry, and the real overlay in a player window on this
// program's own X display (found by accessible label, driven through XTEST,
// checked by its layout and its pixels).
#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <gtkmm/button.h>
#include <unicode/locid.h>

#include <cmath>
#include <limits>

#include "FakeQuickActions.hpp"
#include "OrlenApp/QuickPlayer/QuickLevelSlider.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerOverlay.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerViews.hpp"
#include "support/IcuLocaleScope.hpp"
#include "OrlenApp/QuickPlayer/QuickScrubber.hpp"
#include "Platform/Defaults.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "QXMenuKit/QXSymbol.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "QuickWindowFixture.hpp"

// X11 after the toolkit's C++ headers: its macros clash with theirs.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

// The toolkit's test accessibility back end keeps the labels the controls
// set, so that they can be read back (read when the toolkit starts).
const bool accessible = (setenv("GTK_A11Y", "test", 1), true);
using Kind = QuickKeyMap::Action::Kind;
// The sign before the time left is U+2212, not the keyboard's hyphen, so a comparison with a plain
// "-" would fail.
const std::string minus = "\u2212";

using IcuLocale = test::IcuLocaleScope;

TEST(QuickOverlayRules, ClockReadsEveryTimeSafely) {
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions are dropped, not rounded (59.9 reads 0:59), and hours appear from 3600 on, with
    // the minutes padded: 36125 is 10 h, 2 min and 5 s. Negative, infinite and NaN times read
    // 0:00, as do those beyond a 64-bit integer, whose limit of about 9.22e18 lies just under the
    // last row.
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},       {59.9, "0:59"},       {754, "12:34"},      {3599, "59:59"},  {3600, "1:00:00"},
        {36125, "10:02:05"}, {6127, "1:42:07"},  {-1, "0:00"},        {NAN, "0:00"},    {inf, "0:00"},
        {-inf, "0:00"},    {1e300, "0:00"},      {9.3e18, "0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuickPlayerOverlay::clock(c.seconds), c.text) << c.seconds;
}

TEST(QuickOverlayRules, SymbolsWidthsAndTheSpeedBadge) {
    // The rows sit on both sides of the two limits: below 34 shows one wave, from 34 two, from 67
    // three. Muted wins over the level, so 80 with the sound off shows the slashed speaker.
    struct Mute {
        double volume;
        bool muted;
        const char* symbol;
    } mutes[] = {{0, false, "speaker.slash.fill"},  {33.9, false, "speaker.wave.1.fill"},
                 {34, false, "speaker.wave.2.fill"}, {66.9, false, "speaker.wave.2.fill"},
                 {67, false, "speaker.wave.3.fill"}, {80, true, "speaker.slash.fill"}};
    for (const auto& m : mutes) EXPECT_EQ(QuickPlayerOverlay::muteSymbol(m.volume, m.muted), m.symbol) << m.volume;

    // A step without a numbered symbol of its own, here 20 and 120, falls back to the one marked
    // 10. This concerns the picture alone; the button's label still gives the real step.
    struct Step {
        int seconds;
        const char* shown;
    } steps[] = {{10, "10"}, {15, "15"}, {20, "10"}, {75, "75"}, {90, "90"}, {120, "10"}};
    for (const auto& s : steps) {
        EXPECT_EQ(QuickPlayerOverlay::skipSymbolSeconds(s.seconds), s.shown) << s.seconds;
        // Every name the buttons can show is drawn.
        EXPECT_TRUE(qx::QXSymbol::exists("gobackward." + std::string(s.shown)));
        EXPECT_TRUE(qx::QXSymbol::exists("goforward." + std::string(s.shown)));
    }

    // The pill is the overlay less 24 when compact and less 48 otherwise, with 700 as its limit:
    // 519 - 24 = 495, 520 - 48 = 472 and 748 - 48 = 700. Widening the overlay from 519 to 520
    // therefore makes the pill narrower.
    struct Width {
        double overlay, pill;
        bool compact;
    } widths[] = {{519, 495, true}, {520, 472, false}, {2000, 700, false}, {360, 336, true}, {748, 700, false}};
    for (const auto& w : widths) {
        EXPECT_EQ(QuickPlayerOverlay::compact(w.overlay), w.compact) << w.overlay;
        EXPECT_EQ(QuickPlayerOverlay::pillWidth(w.overlay), w.pill) << w.overlay;
    }

    // Speeds are compared with a tolerance of a thousandth, so that a rounding error in the
    // player's value does not bring up the badge.
    EXPECT_FALSE(QuickPlayerOverlay::showsSpeed(1.0));
    EXPECT_FALSE(QuickPlayerOverlay::showsSpeed(1.0005));
    EXPECT_TRUE(QuickPlayerOverlay::showsSpeed(1.002));
    EXPECT_TRUE(QuickPlayerOverlay::showsSpeed(0.75));

    // Symbol names are plain strings, so a misspelt one would still compile; looking them up here
    // is what catches it.
    for (const char* name : {"speaker.wave.1.fill", "speaker.wave.2.fill", "speaker.wave.3.fill", "pause.fill",
                             "captions.bubble.fill", "arrow.down.right.and.arrow.up.left", "pin",
                             "arrow.counterclockwise", "film.stack", "gobackward", "goforward", "tortoise.fill",
                             "hare.fill", "gauge.with.dots.needle.50percent"})
        EXPECT_TRUE(qx::QXSymbol::exists(name)) << name;
}

// Passing nullopt leaves a detail out, while an empty string is a title that is present but blank.
// The table below uses both, and both must fall through to the next name.
Track track(std::int64_t id, const char* type, std::optional<std::string> title, std::optional<std::string> lang,
            std::optional<std::string> codec, std::optional<std::int64_t> channels = std::nullopt,
            bool selected = false, bool external = false) {
    Track t;
    t.id = id;
    t.type = type;
    t.title = std::move(title);
    t.lang = std::move(lang);
    t.codec = std::move(codec);
    t.channels = channels;
    t.selected = selected;
    t.external = external;
    return t;
}

TEST(QuickOverlayRules, TrackNamesInTheCurrentLocale) {
    // Language names come from ICU's current locale, so it is fixed before the names are compared;
    // otherwise the result would depend on the machine.
    IcuLocale english("en_US");
    // A name is made of title, language, channels and codec, joined by middle dots. The language
    // is dropped when the title already contains it in upper or lower case, as in "ENGLISH dub".
    // With neither a title nor a known language, the track's id gives "Track 3". Channel counts of
    // 1, 2, 6 and 8 have names of their own, and 4 reads "4 channels".
    struct Case {
        Track track;
        const char* name;
    } cases[] = {
        {track(1, "audio", std::nullopt, "eng", "aac", 2), "English \u00B7 Stereo \u00B7 AAC"},
        {track(1, "audio", "English Stereo", "eng", "aac", 2), "English Stereo \u00B7 Stereo \u00B7 AAC"},
        {track(1, "audio", "director's commentary", "eng", "aac", 2),
         "director's commentary \u00B7 English \u00B7 Stereo \u00B7 AAC"},
        {track(1, "audio", "ENGLISH dub", "eng", std::nullopt), "ENGLISH dub"},
        {track(3, "sub", std::nullopt, std::nullopt, "subrip", std::nullopt, false, true),
         "Track 3 \u00B7 SUBRIP \u00B7 file"},
        {track(2, "audio", std::nullopt, "fra", "ac3", 6), "French \u00B7 5.1 \u00B7 AC3"},
        {track(2, "audio", std::nullopt, "deu", std::nullopt, 8), "German \u00B7 7.1"},
        {track(2, "audio", std::nullopt, "eng", std::nullopt, 1), "English \u00B7 Mono"},
        {track(2, "audio", std::nullopt, "eng", std::nullopt, 4), "English \u00B7 4 channels"},
        // Channels only name audio; a code ICU cannot name counts as none.
        {track(4, "sub", std::nullopt, "eng", "ass", 2), "English \u00B7 ASS"},
        {track(5, "audio", std::nullopt, "xyz", "opus", 2), "Track 5 \u00B7 Stereo \u00B7 OPUS"},
        {track(6, "audio", "", "qaa", std::nullopt), "Track 6"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuickPlayerOverlay::trackName(c.track), c.name);

    IcuLocale french("fr_FR");
    // The language alone is translated: "anglais" replaces "English" while "Stereo" stays as it
    // is.
    EXPECT_EQ(QuickPlayerOverlay::trackName(track(1, "audio", std::nullopt, "eng", "aac", 2)),
              "anglais \u00B7 Stereo \u00B7 AAC");
}

// The sections as "title: id title [symbol] | ...".
std::vector<std::string> describe(const std::vector<qx::QXMenuSection>& sections) {
    std::vector<std::string> out;
    for (const auto& s : sections) {
        std::string line = s.title.value_or("") + ":";
        // A row is written as its id, an equals sign and its title, with the symbol in brackets
        // when there is one. The checkmark is a symbol like the others, so comparing these strings
        // also checks which row is chosen.
        for (const auto& a : s.actions) line += " " + a.id + "=" + a.title + (a.systemImage ? " [" + *a.systemImage + "]" : "") + ";";
        out.push_back(line);
    }
    return out;
}

// An id that no row carries is passed over silently, so a test has to look at the recorded calls
// to know that the row was there.
void run(const std::vector<qx::QXMenuSection>& sections, const std::string& id) {
    for (const auto& s : sections)
        for (const auto& a : s.actions)
            if (a.id == id && a.action) a.action();
}

TEST(QuickOverlayRules, TheSubtitlesMenusSectionsAndRows) {
    IcuLocale english("en_US");
    auto fake = std::make_shared<test::FakeQuickActions>();
    auto& model = *fake->shared;
    model.controller = fake;

    // Nothing loaded: "Off" checked, the file row, the window row.
    EXPECT_EQ(describe(QuickPlayerOverlay::trackSections(model, true)),
              (std::vector<std::string>{"Subtitles: sub-off=Off [checkmark]; sub-add=Add a Subtitle File\u2026 [plus];",
                                        "Window: float=Float on Top [pin];"}));
    // One chapter gives no section; no floating (Wayland) no window section.
    model.chapters = std::vector<Chapter>{{std::nullopt, 0}};
    // The one section left is Subtitles, which is present even with no track loaded.
    EXPECT_EQ(QuickPlayerOverlay::trackSections(model, false).size(), 1u);

    model.subTracks = std::vector<Track>{track(3, "sub", std::nullopt, "eng", "subrip", std::nullopt, true)};
    model.audioTracks = std::vector<Track>{track(1, "audio", std::nullopt, "eng", "aac", 2, true),
                                           track(2, "audio", std::nullopt, "fra", "aac", 2)};
    model.chapters = std::vector<Chapter>{{std::nullopt, 0}, {std::nullopt, 754}, {"Ending", 3600}};
    // Floating swaps the pin of the window row for a checkmark, as the last expected line shows.
    model.floating = true;
    // These rows are kept and run twice: now, with the controller alive, and again after it has
    // gone.
    auto sections = QuickPlayerOverlay::trackSections(model, true);
    EXPECT_EQ(describe(sections),
              (std::vector<std::string>{
                  "Subtitles: sub-off=Off; sub-3=English \u00B7 SUBRIP [checkmark]; sub-add=Add a Subtitle File\u2026 [plus];",
                  "Audio: aud-1=English \u00B7 Stereo \u00B7 AAC [checkmark]; aud-2=French \u00B7 Stereo \u00B7 AAC;",
                  "Chapters: ch-0=Chapter 1  \u00B7  0:00; ch-1=Chapter 2  \u00B7  12:34; ch-2=Ending  \u00B7  1:00:00;",
                  "Window: float=Float on Top [checkmark];"}));

    for (const char* id : {"sub-off", "sub-3", "sub-add", "aud-2", "ch-1", "float"}) run(sections, id);
    // The ids in the rows start from the track's own id or, for chapters, from zero: "ch-1" is
    // titled "Chapter 2" and calls chapter(1).
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"selectSub(none)", "selectSub(3)", "addSubtitleFile",
                                                     "selectAudio(2)", "chapter(1)", "toggleFloat"}));

    // The rows hold the controller of the moment they were built: once it
    // has gone, choosing one does nothing.
    std::weak_ptr<test::FakeQuickActions> weak = fake;
    // This copy keeps the model alive once the fake is reset. The fake may hold the last other
    // reference, and the trackSections call below would then read a destroyed model.
    auto model2 = fake->shared;
    fake.reset();
    // Neither the model nor the rows may own the controller. If one did, the two runs below would
    // reach a live controller and prove nothing.
    ASSERT_TRUE(weak.expired());
    EXPECT_NO_FATAL_FAILURE(run(sections, "sub-off"));
    EXPECT_NO_FATAL_FAILURE(run(QuickPlayerOverlay::trackSections(*model2, true), "float"));
}

TEST(QuickOverlayRules, SliderAndSeekBarGeometry) {
    // A zero-width slider counts as one point wide.
    EXPECT_EQ(QuickLevelSlider::levelAt(0, 0), 0);
    // With the width taken as 1, position 5 is a level of 5, which is then held to 1.
    EXPECT_EQ(QuickLevelSlider::levelAt(5, 0), 1);
    EXPECT_EQ(QuickLevelSlider::levelAt(-3, 84), 0);
    EXPECT_EQ(QuickLevelSlider::levelAt(200, 84), 1);
    // A quarter of the way along: 21 / 84 = 0.25.
    EXPECT_DOUBLE_EQ(QuickLevelSlider::levelAt(21, 84), 0.25);
    EXPECT_EQ(QuickLevelSlider::drawnLevel(1.5), 1);
    EXPECT_EQ(QuickLevelSlider::drawnLevel(-0.2), 0);
    // NaN fails ordinary comparisons and can slip through a simple clamp, so it is tested apart
    // from the values out of range.
    EXPECT_EQ(QuickLevelSlider::drawnLevel(NAN), 0);

    // A length of zero is what the bar sees before the duration is known; it must give 0 and not
    // the result of a division by zero.
    EXPECT_EQ(QuickScrubber::played(10, 0), 0);
    EXPECT_EQ(QuickScrubber::played(90, 60), 1);
    EXPECT_EQ(QuickScrubber::played(-5, 60), 0);
    EXPECT_EQ(QuickScrubber::played(NAN, 60), 0);
    EXPECT_EQ(QuickScrubber::fractionAt(-4, 300), 0);
    EXPECT_EQ(QuickScrubber::fractionAt(340, 300), 1);
    // As with the slider, no width counts as one point: 3 / 1 is held to 1.
    EXPECT_EQ(QuickScrubber::fractionAt(3, 0), 1);

    // The bubble: centred on the pointer, held inside the bar, 56 above it.
    auto mid = QuickScrubber::bubbleBox(400, 0.5, false);
    // The pointer is at 0.5 * 400 = 200, and 36 is half of the small bubble's width of 72. The top
    // is negative because it is measured upwards from the bar: the bubble's height of 28 plus the
    // gap of 56.
    EXPECT_EQ(mid.x, 200 - 36);
    EXPECT_EQ(mid.y, -(28 + 56));
    EXPECT_EQ(QuickScrubber::bubbleBox(400, 0, true).x, 0);
    // The last argument chooses the larger bubble, 188 by 132. Centred on the end of the bar it
    // would stick out by 94, so its left edge is held at 400 - 188 = 212.
    EXPECT_EQ(QuickScrubber::bubbleBox(400, 1, true).x, 400 - 188);
    EXPECT_EQ(QuickScrubber::bubbleBox(400, 1, true).y, -(132 + 56));
    // A bar narrower than the bubble: the trailing edges line up.
    auto narrow = QuickScrubber::bubbleBox(50, 0.2, false);
    // The bubble of 72 cannot fit into 50, so it starts at -22 and sticks out on the leading side.
    EXPECT_EQ(narrow.x + narrow.width, 50);
}

// ----- the overlay in a window

class QuickOverlayView : public test::QuickWindowFixture {
protected:
    // The model is filled in before the overlay is built, so that its first layout already has a
    // title, a length of 70 and a position of 10. The tests rely on these numbers: 60 seconds left
    // reads as one minute, and a position of 35 is half-way.
    void SetUp() override {
        fake = std::make_shared<test::FakeQuickActions>();
        model = fake->shared;
        model->controller = fake;
        model->title = "A Film";
        model->duration = 70.0;
        model->position = 10.0;
        openWindow(fake, 800, 450, [this](QuickOverlayHost& into) {
            // The overlay is managed, so the widget it is appended to owns it and this pointer is
            // valid as long as the window lives. The pure red passed in is the play colour that
            // the pixel test looks for.
            overlay = Gtk::make_managed<QuickPlayerOverlay>(model, store.get(), popups,
                                                            [] { return qx::QXColor{1, 0, 0, 1}; });
            into.append(*overlay);
        });
        // A fatal failure inside openWindow returns from that function and not from this one.
        // Without the check, settle would go on to use a window or an overlay that may not exist.
        if (HasFatalFailure()) return;
        settle();
    }
    // Call this after changing the model and before reading the overlay. The order matters: the
    // main loop delivers the change, the change may start a fade, and once that has ended a frame
    // must pass before sizes and pixels are up to date.
    void settle() {
        ASSERT_TRUE(test::drainMainLoop());
        ASSERT_TRUE(MainQueue::runUntil([&] { return !overlay->animating(); }, test::waitCeiling));
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
    }

    // The widget below `root` whose accessible label is `label`.
    static Gtk::Widget* byLabel(Gtk::Widget& root, const std::string& label) {
        // The search goes depth first and tests the widget itself before its children, so with two
        // equal labels the outer or earlier one is found. It returns null when nothing matches.
        auto* accessible = GTK_ACCESSIBLE(root.gobj());
        if (gtk_test_accessible_has_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL)) {
            // GTK returns null when the value matches and otherwise a newly allocated text
            // describing the difference, which the caller frees. After g_free the pointer is
            // compared with null and not read.
            char* mismatch = gtk_test_accessible_check_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str());
            g_free(mismatch);
            if (!mismatch) return &root;
        }
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = byLabel(*child, label)) return found;
        return nullptr;
    }
    // A click as the button reports it.
    static void click(Gtk::Button& b) { g_signal_emit_by_name(b.gobj(), "clicked"); }
    // The result is null when the label is not found and also when it belongs to a widget that is
    // not a button, so check it before use.
    Gtk::Button* button(const std::string& label) { return dynamic_cast<Gtk::Button*>(byLabel(*overlay, label)); }
    std::string symbol(const std::string& label) {
        auto* b = button(label);
        // A missing button gives a sentence instead of a symbol, so the failed comparison names
        // the label that was not found. Since the lookup goes by label, each use also checks the
        // wording.
        return b ? overlay->symbolOf(*b) : "(no button labelled " + label + ")";
    }

    // The interactive frames in the top bar (the window's buttons).
    std::vector<QuickRect> topBarRects() const {
        // A frame belongs to the top bar when its bottom edge is no lower than 72. The pill sits
        // 20 above the bottom of a window at least 450 high in these tests, so it is not picked up
        // here.
        std::vector<QuickRect> out;
        for (const auto& r : model->interactive)
            if (r.y + r.height <= 72) out.push_back(r);
        return out;
    }

    // The overlay is drawn to a file at scale 1, so that a picture's pixel has the same
    // coordinates as a point in the overlay. If the file cannot be read back the result is an
    // empty picture, which is why the width is checked before the first pixel is read.
    qx::QXPixels pixels() {
        auto png = prefsFolder / "overlay.png";
        auto failure = qx::QXRender::png(png, *overlay, 1);
        EXPECT_FALSE(failure) << failure.value_or("");
        return qx::QXPixels::readPng(png).value_or(qx::QXPixels{});
    }

    std::shared_ptr<test::FakeQuickActions> fake;
    std::shared_ptr<QuickPlayerModel> model;
    QuickPlayerOverlay* overlay = nullptr;
};

TEST_F(QuickOverlayView, ThePillsWidthDecidesItsLayout) {
    struct Case {
        int width;
        double pill, volume, right, transport, rightSpacing, inset;
        bool slider;
    } cases[] = {
        {519, 495, 26, 112, 14, 8, 12, false},
        {520, 472, 140, 140, 22, 14, 18, true},
        {2000, 700, 140, 140, 22, 14, 18, true},
        {360, 336, 26, 112, 14, 8, 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The size is given to the overlay directly and not through the window, so 2000 can be
        // tested on a smaller display. No settle may come between this and the checks, as a new
        // layout could bring back the window's own size.
        overlay->size_allocate(Gtk::Allocation(0, 0, c.width, 600), -1);
        auto& pill = overlay->pill();
        EXPECT_EQ(pill.get_width(), c.pill);
        EXPECT_EQ(pill.frames().volumeWidth, c.volume);
        EXPECT_EQ(pill.frames().rightWidth, c.right);
        EXPECT_EQ(pill.frames().transportSpacing, c.transport);
        EXPECT_EQ(pill.frames().rightSpacing, c.rightSpacing);
        EXPECT_EQ(pill.frames().inset, c.inset);
        // The compact pill has no room for the slider, which explains the drop in the volume group
        // from 140 to 26.
        EXPECT_EQ(pill.slider->get_child_visible(), c.slider);
        // The pill, centred 20 above the bottom, is what the host lets
        // through, with the window's buttons in the top bar.
        ASSERT_EQ(model->interactive.size(), 1u + topBarRects().size());
        const auto& r = model->interactive[0];
        EXPECT_EQ(r.width, c.pill);
        EXPECT_NEAR(r.x, (c.width - c.pill) / 2, 1);
        EXPECT_NEAR(r.y + r.height, 600 - 20, 1);
        // The right group ends at the inset; the full-screen button is last.
        graphene_rect_t fs;
        // The bounds are measured in the pill's own coordinates, so at a width of 519 the button
        // must end at 495 - 12 = 483.
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(pill.fullscreen->gobj()), pill.gobj(), &fs));
        EXPECT_NEAR(fs.origin.x + fs.size.width, c.pill - c.inset, 1);
    }
}

TEST_F(QuickOverlayView, SymbolsAndWordsFollowTheModel) {
    model->volume = 0.0;
    settle();
    EXPECT_EQ(symbol("Mute (M)"), "speaker.slash.fill");
    model->volume = 33.9;
    settle();
    EXPECT_EQ(symbol("Mute (M)"), "speaker.wave.1.fill");
    model->volume = 80.0;
    // Muting changes the words as well as the symbol, so from here on the button is found as
    // "Sound on (M)" and no longer as "Mute (M)".
    model->muted = true;
    settle();
    EXPECT_EQ(symbol("Sound on (M)"), "speaker.slash.fill");
    auto* slider = byLabel(*overlay, "Volume (\u2191 \u2193)");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->get_tooltip_text(), "Volume (\u2191 \u2193)");

    EXPECT_EQ(symbol("Back 10 seconds (\u2190 or Z)"), "gobackward.10");
    EXPECT_EQ(symbol("Ahead 10 seconds (\u2192 or X)"), "goforward.10");
    ASSERT_TRUE(store->setSeek({20, 30, 120, 900}));
    // The store is not part of the model, so the position changes along with it to give the
    // overlay a model change to update on. The same is done after the next setSeek.
    model->position = 11.0;
    settle();
    // The label gives the real step of 20 while the symbol falls back to 10, the case from the
    // symbol table above.
    EXPECT_EQ(symbol("Back 20 seconds (\u2190 or Z)"), "gobackward.10");
    EXPECT_EQ(symbol("Ahead 20 seconds (\u2192 or X)"), "goforward.10");
    ASSERT_TRUE(store->setSeek({75, 90, 120, 900}));
    model->position = 10.0;
    settle();
    EXPECT_EQ(symbol("Back 75 seconds (\u2190 or Z)"), "gobackward.75");

    EXPECT_EQ(symbol("Play or pause (Space)"), "pause.fill");
    // Nothing here sets a pause; reaching the end is enough to turn the button back into Play.
    model->eof = true;
    settle();
    EXPECT_EQ(symbol("Play or pause (Space)"), "play.fill");
    EXPECT_EQ(symbol("Full screen (F)"), "arrow.up.left.and.arrow.down.right");
    model->fullscreen = true;
    settle();
    EXPECT_EQ(symbol("Leave full screen (F or Esc)"), "arrow.down.right.and.arrow.up.left");

    // The speed badge only off normal speed, by more than a thousandth.
    model->speed = 1.0005;
    settle();
    EXPECT_FALSE(overlay->pill().badge->get_visible());
    model->speed = 1.5;
    settle();
    EXPECT_TRUE(overlay->pill().badge->get_visible());
    EXPECT_EQ(overlay->pill().badge->get_tooltip_text(),
              "Playing 1.5\u00D7. Click for normal speed (Ctrl+\u2191 Ctrl+\u2193 or D S change it)");
}

TEST_F(QuickOverlayView, ButtonsActThroughTheControllerAndGiveTheKeyboardBack) {
    // The time: what is left, then the total after a click.
    auto* time = button("Time left. Click for the total");
    ASSERT_TRUE(time);
    // The length of 70 less the position of 10 leaves 60 seconds, shown as 1:00 with the minus
    // sign. After the click the total of 70 reads 1:10 without one.
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(time->get_child())->get_text(), Glib::ustring(minus + "1:00"));
    click(*time);
    settle();
    EXPECT_FALSE(model->showRemaining.get());
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(time->get_child())->get_text(), "1:10");
    EXPECT_EQ(time->get_tooltip_text(), "Total length. Click for the time left");

    // The clicks go in this order because the checks below read the performed actions by index.
    for (const char* label : {"Back 10 seconds (\u2190 or Z)", "Play or pause (Space)", "Ahead 10 seconds (\u2192 or X)",
                              "Mute (M)", "Full screen (F)"}) {
        auto* b = button(label);
        ASSERT_TRUE(b) << label;
        click(*b);
    }
    ASSERT_EQ(fake->performed.size(), 5u);
    EXPECT_EQ(fake->performed[0], QuickKeyMap::Action::seek(-10));
    EXPECT_EQ(fake->performed[1].kind, Kind::playPause);
    EXPECT_EQ(fake->performed[2], QuickKeyMap::Action::seek(10));
    EXPECT_EQ(fake->performed[3].kind, Kind::mute);
    EXPECT_EQ(fake->performed[4].kind, Kind::fullscreen);
    // Six buttons have been clicked by now, but the time button changes a setting of the model and
    // does not hand the keyboard back through the controller, so the count is five.
    EXPECT_EQ(fake->focused, 5);

    // The resume chip's Start Over, and Play Again at the end.
    model->resumeNote = std::string("Resumed at 0:10");
    // The film has to be at its end for Play Again to appear, while the chip depends on the note.
    // Both are set at once to show that they can be on screen together.
    model->eof = true;
    settle();
    ASSERT_EQ(model->interactive.size(), 3u + topBarRects().size());  // pill, chip, Play Again, the window's buttons
    EXPECT_TRUE(overlay->chipShown());
    ASSERT_TRUE(button("Start Over"));
    click(*button("Start Over"));
    EXPECT_EQ(fake->calls.back(), "startOver");
    ASSERT_TRUE(button("Play Again"));
    click(*button("Play Again"));
    // Play Again has no action of its own: it sends the same playPause as the Space key.
    EXPECT_EQ(fake->performed.back().kind, Kind::playPause);

    // With the controller gone a click does nothing at all.
    fake->performed.clear();
    fake->focused = 0;
    // This cuts the model's link to the controller while the fake itself lives on, so its lists
    // can still be read to show that nothing arrived.
    model->controller.reset();
    click(*button("Play or pause (Space)"));
    EXPECT_TRUE(fake->performed.empty());
    EXPECT_EQ(fake->focused, 0);
}

TEST_F(QuickOverlayView, LayersFollowTheModelAndAnErrorHidesThePill) {
    EXPECT_TRUE(overlay->controlsShown());
    model->controlsVisible = false;
    settle();
    EXPECT_FALSE(overlay->controlsShown());
    // Hidden controls must also give up their frames, or an invisible pill would go on taking
    // clicks.
    EXPECT_TRUE(model->interactive.empty());

    model->buffering = true;
    model->hud = QuickHUD{"speaker.wave.2.fill", "130%", 1.3};
    settle();
    EXPECT_TRUE(overlay->spinnerShown());
    EXPECT_TRUE(overlay->hudShown());
    // A level of 1.3 is held to 1, which fills the bar's whole width of 90; the -0.2 below is held
    // to 0 in the same way.
    EXPECT_EQ(overlay->hudBarWidth(), 90);
    model->hud = QuickHUD{"speaker.slash.fill", "0%", -0.2};
    settle();
    EXPECT_EQ(overlay->hudText().get_text(), "0%");
    EXPECT_EQ(overlay->hudBarWidth(), 0);
    // Without a level there is no bar to fill, and the width reads 0 just as it does for an empty
    // one.
    model->hud = QuickHUD{"goforward", "+10 s", std::nullopt};
    settle();
    EXPECT_EQ(overlay->hudBarWidth(), 0);
    model->hud = std::nullopt;
    settle();
    EXPECT_FALSE(overlay->hudShown());

    // An error: only its card (and the top bar with the controls).
    model->controlsVisible = true;
    // The note, the end of the film and the buffering still on from above would each bring up a
    // layer. The checks below therefore show that the error overrides them, not that there was
    // nothing to show.
    model->resumeNote = std::string("Resumed at 0:10");
    model->eof = true;
    // The 400 letters have no space between them, so the text has to break inside a word to stay
    // within the card.
    const std::string text(400, 'x');
    model->errorText = "Orlen couldn't play \u201Cbroken.mkv\u201D. " + text;
    settle();
    EXPECT_TRUE(overlay->errorShown());
    EXPECT_FALSE(overlay->controlsShown());
    EXPECT_FALSE(overlay->chipShown());
    EXPECT_FALSE(overlay->spinnerShown());
    EXPECT_FALSE(overlay->playAgainShown());
    // Only the window's buttons stay, with the top bar.
    EXPECT_TRUE(overlay->windowButtonsShown());
    EXPECT_EQ(model->interactive.size(), topBarRects().size());
    // Long text wraps within 380 and the card stays centred.
    EXPECT_LE(overlay->errorText().get_width(), 380);
    // More than 40 in height means several lines, which rules out a text that was cut short to fit
    // the width.
    EXPECT_GT(overlay->errorText().get_height(), 40);
    graphene_rect_t card;
    ASSERT_TRUE(gtk_widget_compute_bounds(overlay->errorCard().gobj(), overlay->gobj(), &card));
    EXPECT_NEAR(card.origin.x + card.size.width / 2, overlay->get_width() / 2.0, 1);
}

TEST_F(QuickOverlayView, TheWindowsButtonsComeAndGoWithTheTopBar) {
    // Out of full screen, with the controls: the desktop's buttons at the
    // top bar's ends and, under them across the window, the band that moves
    // the window, all taking clicks there.
    ASSERT_TRUE(overlay->windowButtonsShown());
    auto rects = topBarRects();
    const double W = overlay->get_width();
    int buttons = 0, bands = 0;
    for (const auto& r : rects) {
        // The band is told from the buttons by its width, as it alone spans the whole overlay.
        if (r.width == W) {
            ++bands;
            EXPECT_EQ(r.x, 0);
            EXPECT_EQ(r.y, 0);
            EXPECT_EQ(r.height, QuickPlayerOverlay::windowBandHeight);
            continue;
        }
        ++buttons;
        EXPECT_GE(r.y, 7);
        EXPECT_GT(r.width, 0);
        EXPECT_LE(r.y + r.height, QuickPlayerOverlay::windowBandHeight);
        // A button must lie wholly within 90 of one end. Which end is left open, because the
        // desktop's settings decide the side and the number of buttons.
        EXPECT_TRUE(r.x + r.width <= 90 || r.x >= W - 90) << r.x << " wide " << r.width;
    }
    EXPECT_EQ(bands, 1);
    EXPECT_GE(buttons, 1) << "no window button in the top bar";
    // Hidden with the controls, and in full screen (the desktop's own then).
    model->controlsVisible = false;
    settle();
    EXPECT_FALSE(overlay->windowButtonsShown());
    EXPECT_TRUE(topBarRects().empty());
    model->controlsVisible = true;
    model->fullscreen = true;
    settle();
    EXPECT_TRUE(overlay->controlsShown());
    EXPECT_FALSE(overlay->windowButtonsShown());
    EXPECT_TRUE(topBarRects().empty());
    model->fullscreen = false;
    settle();
    // The count is compared with the one taken at the start, so a button or a band added twice on
    // the way back would show up.
    EXPECT_EQ(topBarRects().size(), rects.size());
}

TEST_F(QuickOverlayView, HiddenControlsAreNotRedrawnAsTheFilmPlaysAndShowTheLatestWhenBack) {
    model->controlsVisible = false;
    settle();
    // One change after the fade may still clear what was drawn.
    model->position = 11.0;
    settle();
    // The baseline is taken after that one extra change; taken earlier, it would count the
    // clearing as a redraw caused by the film.
    const auto draws = overlay->draws();
    // Settling after each position gives the overlay a full frame in which to draw. Four changes
    // in a row without it could be merged and hide a redraw.
    for (double at : {12.0, 13.0, 14.0, 15.0}) {
        model->position = at;
        settle();
    }
    EXPECT_EQ(overlay->draws(), draws);
    model->volume = 20.0;
    model->showRemaining = true;
    settle();
    EXPECT_EQ(overlay->draws(), draws);

    model->controlsVisible = true;
    settle();
    EXPECT_GT(overlay->draws(), draws);
    // The text must come from the last hidden position, 15, and not from the 11 that was set
    // before the baseline. The volume of 20 is checked the same way through its symbol.
    EXPECT_EQ(overlay->pill().elapsed->get_text(), "0:15");
    EXPECT_EQ(symbol("Mute (M)"), "speaker.wave.1.fill");
    // Something else to show (a message) is drawn while the controls stay hidden.
    model->controlsVisible = false;
    settle();
    // The controls were drawn again in between, so the message needs a new baseline.
    const auto hidden = overlay->draws();
    model->hud = QuickHUD{"goforward", "+10 s", std::nullopt};
    settle();
    EXPECT_GT(overlay->draws(), hidden);
    EXPECT_EQ(overlay->hudText().get_text(), "+10 s");
}

TEST_F(QuickOverlayView, LongAndRightToLeftTitlesStayOnOneLine) {
    model->title = "A";
    settle();
    // One letter gives the height of a single line in the current font, which spares the test a
    // fixed number.
    const int oneLine = overlay->title().get_height();
    // The second title opens with Hebrew letters, which makes the paragraph run from right to left
    // although most of its text is Latin.
    for (std::string title : {std::string(10000, 'W'), std::string("\u05E9\u05DC\u05D5\u05DD ") + std::string(3000, 'a')}) {
        model->title = title;
        settle();
        EXPECT_EQ(overlay->title().get_height(), oneLine);
        // The 180 keeps 90 free at each end, the same room the window's buttons are held to in the
        // test above.
        EXPECT_LE(overlay->title().get_width(), overlay->get_width() - 180);
        EXPECT_TRUE(overlay->title().get_layout()->is_ellipsized());
    }
}

TEST_F(QuickOverlayView, TheSeekBarDrawsInThePlayColourAndTheHudBarByItsLevel) {
    model->position = 35.0;  // half-way
    model->controlsVisible = true;
    model->hud = QuickHUD{"speaker.wave.2.fill", "130%", 1.3};
    settle();
    auto& bar = *overlay->pill().scrubber;
    graphene_rect_t b;
    // The bar's place is measured in the overlay's coordinates because the picture is of the
    // overlay.
    ASSERT_TRUE(gtk_widget_compute_bounds(bar.gobj(), overlay->gobj(), &b));
    auto px = pixels();
    ASSERT_GT(px.width, 0);
    const int y = static_cast<int>(b.origin.y + b.size.height / 2);
    // At half-way, a quarter along is inside the played part and must be mostly red, while three
    // quarters along is ahead of it. There red and green have to be nearly equal, which means a
    // grey with no play colour in it.
    auto played = px.at(static_cast<int>(b.origin.x + b.size.width * 0.25), y);
    EXPECT_GT(played.r, 200);
    EXPECT_LT(played.g, 60);
    auto ahead = px.at(static_cast<int>(b.origin.x + b.size.width * 0.75), y);
    EXPECT_LT(ahead.r, 200);
    EXPECT_NEAR(ahead.r, ahead.g, 10);

    // The HUD's bar: full at 1.3 (white at its right end), empty at -0.2.
    graphene_rect_t hud;
    ASSERT_TRUE(gtk_widget_compute_bounds(overlay->hud().gobj(), overlay->gobj(), &hud));
    // The lambda takes hud by reference, so a second call uses bounds measured again in between.
    // They have to be measured again, since "0%" is shorter than "130%" and the card may change
    // its width.
    auto probe = [&] {
        auto p = pixels();
        // The bar's last points, 16 in from the card's trailing edge.
        return p.at(static_cast<int>(hud.origin.x + hud.size.width - 16 - 3), static_cast<int>(hud.origin.y + hud.size.height / 2));
    };
    EXPECT_GT(probe().r, 230);
    model->hud = QuickHUD{"speaker.wave.2.fill", "0%", -0.2};
    settle();
    ASSERT_TRUE(gtk_widget_compute_bounds(overlay->hud().gobj(), overlay->gobj(), &hud));
    EXPECT_LT(probe().r, 200);
}

TEST_F(QuickOverlayView, ASeekBarDragSeeksOnEveryChangeThenSpaceReachesThePlayer) {
    // The Space key pressed further down goes to the window that has the keyboard, so the window
    // must have it first.
    focusWindow();
    auto& bar = *overlay->pill().scrubber;
    const double w = bar.get_width();
    ASSERT_GT(w, 100);
    moveTo(bar, w * 0.25, 9);
    // The second move happens inside the bar, so the hover does not hang on the entry alone, and
    // it puts the pointer at 0.3, where the press is to seek.
    moveTo(bar, w * 0.3, 9);
    EXPECT_TRUE(bar.hovering());
    EXPECT_TRUE(bar.bubbleShown());
    button1(true);
    moveTo(bar, w * 0.5, 9);
    moveTo(bar, w + 40, 9);  // past the end
    button1(false);
    ASSERT_GE(fake->seeks.size(), 3u);
    // The pointer lands on whole pixels, hence the tolerance of 0.02.
    EXPECT_NEAR(fake->seeks.front(), 0.3, 0.02);
    EXPECT_EQ(fake->seeks.back(), 1);  // the release, clamped
    for (double f : fake->seeks) EXPECT_TRUE(f >= 0 && f <= 1) << f;
    // The keyboard is handed back once for the whole drag, not with each seek.
    EXPECT_EQ(fake->focused, 1);
    EXPECT_FALSE(bar.dragging());

    fake->performed.clear();
    // Had the bar kept the keyboard after the drag, Space would not arrive at the player as
    // playPause.
    press(XK_space);
    ASSERT_EQ(fake->performed.size(), 1u);
    EXPECT_EQ(fake->performed[0].kind, Kind::playPause);

    // Leaving clears the hover.
    moveTo(*overlay, 5, 5);
    EXPECT_FALSE(bar.hovering());
    EXPECT_FALSE(model->hoverFraction->has_value());
}

TEST_F(QuickOverlayView, WithoutADurationTheBarShowsNoBubbleButStillAsks) {
    model->duration = 0.0;
    settle();
    focusWindow();
    auto& bar = *overlay->pill().scrubber;
    moveTo(bar, 20, 9);
    moveTo(bar, 30, 9);
    EXPECT_TRUE(bar.hovering());
    // The place under the pointer follows from the bar's width alone, so it is known without a
    // length; it is the time to show in the bubble that is missing.
    EXPECT_TRUE(model->hoverFraction->has_value());
    EXPECT_FALSE(bar.bubbleShown());
    EXPECT_FALSE(fake->calls.empty());
}

TEST_F(QuickOverlayView, TheVolumeSliderSetsWholePercents) {
    focusWindow();
    auto& slider = *overlay->pill().slider;
    ASSERT_TRUE(slider.get_child_visible());
    moveTo(slider, slider.get_width() * 0.4, 8);
    // Half-way along the slider is a level of 0.5, which must reach the controller as the whole
    // number 50.
    moveTo(slider, slider.get_width() * 0.5, 8);
    button1(true);
    // The pointer leaves the slider on the left with the button held. The drag has to go on and be
    // held to 0, not stop at the last place inside.
    moveTo(slider, -30, 8);
    button1(false);
    std::vector<std::string> volumes;
    // The fake records other calls in the same list, so the volume calls are picked out before the
    // first and the last are compared.
    for (const auto& call : fake->calls)
        if (call.starts_with("setVolume")) volumes.push_back(call);
    ASSERT_GE(volumes.size(), 2u);
    EXPECT_EQ(volumes.front(), "setVolume(50)");
    EXPECT_EQ(volumes.back(), "setVolume(0)");
}

}  // namespace
}  // namespace orlen
