// The settings layout kit on a display of the program's own, in one pinned
// font: each density's look of one sample pane, the two-line help lines, the
// how-to popover's size, what assistive technology is told, the field hint,
// and the colours following a switch between light and dark.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/entry.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include "../QXMenuKit/PinnedFont.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/ChoicePicker.hpp"
#include "Settings/DSection.hpp"
#include "Settings/DensityForm.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/HowLink.hpp"
#include "Settings/SettingsMuted.hpp"
#include "Settings/SettingsValue.hpp"
#include "Settings/WebLink.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;

namespace {

// Cut short in a help line on a column 300 wide; the popover test joins two copies to get a text
// that is clearly taller than a short one.
const std::string threeLines =
    "This help text is long enough to need three lines or more at this width, so the kit has to cut it short "
    "at the end of its second line with an ellipsis instead of letting it grow the row any further down.";

// A window of the test's own with the kit's collaborators.
struct KitScene {
    // Members are destroyed in reverse order, so the window goes first and the appearance,
    // preferences and popups outlive it.
    FakeAppearance appearance;
    Defaults preferences{"com.marivone.orlen.settings-kit-test", test::freshFolder("settings-kit"),
                         Defaults::Mode::Memory};
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    std::unique_ptr<Gtk::Window> window = std::make_unique<Gtk::Window>();

    // Each context is built around this scene's own collaborators, which is why one call to
    // switchScheme recolours widgets that were made with separate contexts.
    SettingsContext context(SettingsDensity density = SettingsDensity::rows) {
        return SettingsContext{appearance, preferences, popups, density};
    }
    // Shows `content` `width` wide, as short as it can be, and waits until it is drawn.
    void show(Gtk::Widget& content, int width) {
        window->set_child(content);
        // GTK does not make a window smaller than its content's minimum, so a height of 1 ends up
        // as the least height the content can have.
        window->set_default_size(width, 1);
        window->present();
        // Mapping and allocation come with later turns of the main loop. Sizes and bounds read
        // before the content has a width would be zero.
        EXPECT_TRUE(MainQueue::runUntil([&] { return content.get_mapped() && content.get_width() > 0; },
                                        test::waitCeiling));
        settle();
    }
    // Runs the queued work first and then waits for frames, because new styles and layout take
    // effect with a frame. Call it after a change and before reading a colour, a size or whether
    // something is mapped.
    void settle() {
        EXPECT_TRUE(test::drainMainLoop());
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
    }
    void switchScheme(ColorScheme scheme) {
        appearance.set(AppearanceTraits{scheme});
        settle();
    }
    // The content leaves the window before the window is destroyed, and the loop is drained while
    // the appearance and popups still exist, so callbacks queued by the teardown do not run after
    // they are gone.
    ~KitScene() {
        window->unset_child();
        window->destroy();
        test::drainMainLoop();
    }
};

// The mapped widgets of a type under `root`, in tree order.
std::vector<GtkWidget*> mappedOfType(Gtk::Widget& root, GType type) {
    std::vector<GtkWidget*> found;
    // A lambda cannot name its own deduced type, so walk is a std::function that captures itself
    // by reference in order to recurse.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        // Subtypes count as well. The walk goes on below a widget that did not match, so a label
        // inside a box inside a section is still found.
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && gtk_widget_get_mapped(w)) found.push_back(w);
        for (auto* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) walk(c);
    };
    walk(root.gobj());
    return found;
}

// Compares the whole text, not a part of it, and looks at mapped labels alone: a title that exists
// but is hidden counts as not shown.
bool showsText(Gtk::Widget& root, const std::string& text) {
    auto labels = mappedOfType(root, GTK_TYPE_LABEL);
    return std::any_of(labels.begin(), labels.end(),
                       [&](GtkWidget* l) { return text == gtk_label_get_text(GTK_LABEL(l)); });
}

// Searches depth first, the root included, and returns the first match, or null when no node has
// the name. It also reaches children that GTK builds inside its own widgets, such as an entry's
// placeholder.
GtkWidget* childByCssName(GtkWidget* root, const char* name) {
    if (std::string_view(gtk_widget_get_css_name(root)) == name) return root;
    for (auto* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
        if (auto* hit = childByCssName(c, name)) return hit;
    return nullptr;
}

// The result is in the coordinates of `in`, so the origin is the distance from that widget's top
// left corner. The two need a common ancestor; without one the expectation fails and the rectangle
// is zero.
graphene_rect_t boundsIn(Gtk::Widget& widget, Gtk::Widget& in) {
    graphene_rect_t r{};
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), in.gobj(), &r));
    return r;
}

Gdk::RGBA drawnColor(GtkWidget* widget) {
    GdkRGBA c{};
    // Asks the style for its text colour instead of reading pixels. The call is deprecated in
    // newer GTK 4 releases, so the warning is silenced around this one use.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &c);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return Gdk::RGBA(c.red, c.green, c.blue, c.alpha);
}

::testing::AssertionResult sameColor(const Gdk::RGBA& drawn, const Gdk::RGBA& wanted) {
    // Takes the largest gap of the four channels. Alpha is held against 1 and not against the
    // wanted colour's alpha, so a see-through text colour fails even when its red, green and blue
    // match.
    const double off = std::max({std::abs(drawn.get_red() - wanted.get_red()),
                                 std::abs(drawn.get_green() - wanted.get_green()),
                                 std::abs(drawn.get_blue() - wanted.get_blue()), std::abs(drawn.get_alpha() - 1)});
    // Half of one 8-bit step, about 0.002: float rounding passes, while a channel that is off by a
    // whole step, about 0.004, fails.
    if (off <= 0.5 / 255) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "drawn " << drawn.to_string() << ", wanted " << wanted.to_string();
}

// One sample pane: two sections, the first with a picker, a help line and a value row.
struct SamplePane {
    // Starts at 2, so the picker has to open on Last channel, the middle option, and not simply on
    // the first one.
    int choice = 2;
    DensityForm* form = nullptr;
    DSection* first = nullptr;
    DSection* second = nullptr;
    // Stays null in a pane built without help, so check withHelp before using it.
    HelpLine* help = nullptr;
    ChoicePicker<int>* picker = nullptr;

    // The widgets are managed and belong to the parent they are added to. The form takes in both
    // sections, but the form itself has no parent yet: the test has to put it into a window or a
    // box.
    SamplePane(const SettingsContext& context, bool withHelp) {
        // The binding holds a pointer to this pane, so in a copied pane the picker would go on
        // reading and writing the first pane's choice.
        ChoicePicker<int>::Binding binding{[this] { return std::optional<int>(choice); },
                                           [this](const int& v) { choice = v; }};
        picker = Gtk::make_managed<ChoicePicker<int>>(
            context, "Start with", binding, ChoicePicker<int>::Options{{"Home", 1}, {"Last channel", 2}, {"Library", 3}});
        std::vector<Gtk::Widget*> rows{picker};
        // The assignment inside the call keeps the pointer for the test and adds the line as the
        // second row, between the picker and the value.
        if (withHelp) rows.push_back(help = Gtk::make_managed<HelpLine>(context, "Opens on this screen."));
        rows.push_back(Gtk::make_managed<SettingsValue>(context, "Folder", "Sample folder 1"));
        first = Gtk::make_managed<DSection>(context, "First section", rows);
        second = Gtk::make_managed<DSection>(
            context, "Second section", std::vector<Gtk::Widget*>{Gtk::make_managed<Gtk::Label>("Last row")});
        form = Gtk::make_managed<DensityForm>(context, std::vector<Gtk::Widget*>{first, second});
    }
};

// Measures the height for a given width, so wrapped text counts with the lines it needs there. The
// widget does not have to be shown, which lets a pane outside the window be compared with the one
// in it.
int naturalHeight(Gtk::Widget& widget, int width) {
    int minimum = 0, natural = 0, minBaseline = 0, natBaseline = 0;
    widget.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minBaseline, natBaseline);
    return natural;
}

TEST(SettingsKit, EachDensityDrawsTheSamplePaneInItsLook) {
    for (auto density : {SettingsDensity::rows, SettingsDensity::dense, SettingsDensity::tidy}) {
        const bool dense = density == SettingsDensity::dense;
        const bool tidy = density == SettingsDensity::tidy;
        SCOPED_TRACE(dense ? "dense" : tidy ? "tidy" : "rows");
        // A new scene and pane for each density, so a choice made in one pass cannot carry over
        // into the next.
        KitScene scene;
        SamplePane pane(scene.context(density), true);
        scene.show(*pane.form, 480);

        // Padding: 20 on all four sides when dense, none of the form's own otherwise.
        const auto inner = boundsIn(pane.form->content(), *pane.form);
        const double pad = dense ? DensityForm::densePadding : 0;
        EXPECT_DOUBLE_EQ(inner.origin.x, pad);
        EXPECT_DOUBLE_EQ(inner.origin.y, pad);
        // Left and top are the origin itself; right and bottom are what remains after it. In a
        // dense form 480 wide the content runs from 20 to 460, and 480 - 460 gives 20 again.
        EXPECT_DOUBLE_EQ(pane.form->get_width() - (inner.origin.x + inner.size.width), pad);
        EXPECT_DOUBLE_EQ(pane.form->get_height() - (inner.origin.y + inner.size.height), pad);

        // Titles only outside the dense look; a separator after each dense section, the last included.
        EXPECT_EQ(showsText(*pane.form, "First section"), !dense);
        EXPECT_EQ(showsText(*pane.form, "Second section"), !dense);
        EXPECT_EQ(pane.first->titleShown(), !dense);
        const auto separators = mappedOfType(*pane.form, GTK_TYPE_SEPARATOR);
        EXPECT_EQ(separators.size(), dense ? 2u : 0u);
        // The size is checked again because EXPECT_EQ lets the test run on, and separators[1] must
        // exist for the lines below.
        if (dense && separators.size() == 2) {
            // The separator belongs to the section and is its last child; it is not something the
            // form puts between two sections.
            EXPECT_EQ(gtk_widget_get_parent(separators[1]), GTK_WIDGET(pane.second->gobj()));
            EXPECT_EQ(gtk_widget_get_last_child(GTK_WIDGET(pane.second->gobj())), separators[1]);
        }

        // The help line: a row in its own right, or nothing at all when dense.
        SamplePane without(scene.context(density), false);
        Gtk::Box holder;  // owns the pane measured for comparison
        holder.append(*without.form);
        // Both forms are measured at 480, so the difference is what the help line costs. Outside
        // the dense look that is more than the line's own height, since the spacing of one more
        // row comes with it. When dense it must be exactly 0: a line that was hidden but still
        // left its gap would fail.
        const int heightGain = naturalHeight(*pane.form, 480) - naturalHeight(*without.form, 480);
        if (dense) {
            EXPECT_FALSE(pane.help->get_mapped());
            EXPECT_EQ(heightGain, 0);
        } else {
            EXPECT_TRUE(pane.help->get_mapped());
            EXPECT_GT(heightGain, pane.help->get_height());
            // false asks for the light colour, as this scene's appearance has not been switched.
            EXPECT_TRUE(sameColor(drawnColor(GTK_WIDGET(pane.help->gobj())), SettingsMuted::color(false)));
        }

        // The picker: the app's popup picker with its label, or radio buttons in order; one binding.
        if (tidy) {
            // A picker has one of two forms: tidy gives radio buttons and a null picker(), the
            // other densities the reverse. The checks are ASSERTs because the lines after them
            // index the buttons or follow the pointer.
            ASSERT_EQ(pane.picker->picker(), nullptr);
            const auto& radios = pane.picker->radios();
            ASSERT_EQ(radios.size(), 3u);
            std::vector<std::string> titles;
            for (auto* r : radios) titles.push_back(r->get_label());
            EXPECT_EQ(titles, (std::vector<std::string>{"Home", "Last channel", "Library"}));
            EXPECT_TRUE(radios[1]->get_active());
            EXPECT_TRUE(showsText(*pane.form, "Start with"));
            // Activating a button writes through the binding, so choice goes from 2 to 3 and then
            // to 1. Button 1 is not touched here: it goes off because the buttons form one group.
            radios[2]->set_active(true);
            EXPECT_EQ(pane.choice, 3);
            EXPECT_FALSE(radios[1]->get_active());
            radios[0]->set_active(true);
            EXPECT_EQ(pane.choice, 1);
        } else {
            ASSERT_NE(pane.picker->picker(), nullptr);
            EXPECT_TRUE(pane.picker->radios().empty());
            EXPECT_TRUE(pane.picker->picker()->labelShown());
            EXPECT_GE(pane.picker->picker()->width(), ChoicePicker<int>::minWidth);
            EXPECT_GE(pane.picker->picker()->picker().get_width(), 150);
            // The face shows the title that belongs to the bound value, 2, and not the value
            // itself.
            EXPECT_EQ(pane.picker->picker()->picker().face().text, "Last channel");
        }
    }
}

TEST(SettingsKit, OptionsThatShareAValueAreRefused) {
    KitScene scene;
    int value = 1;
    ChoicePicker<int>::Binding binding{[&] { return std::optional<int>(value); }, [&](const int& v) { value = v; }};
    for (auto density : {SettingsDensity::rows, SettingsDensity::tidy}) {
        // With the value 1 listed twice, a choice of 1 would fit two titles and neither could be
        // marked as the chosen one. The constructor throws for the popup form and the radio form
        // alike.
        EXPECT_THROW(ChoicePicker<int>(scene.context(density), "Twice", binding,
                                       ChoicePicker<int>::Options{{"One", 1}, {"Also one", 1}}),
                     std::invalid_argument);
    }
}

TEST(SettingsKit, AHelpLineShowsTwoLinesAtMost) {
    KitScene scene;
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* one = Gtk::make_managed<HelpLine>(scene.context(), "One line.");
    auto* cut = Gtk::make_managed<HelpLine>(scene.context(), threeLines);
    // The same text in a label without the limit, for the height it would take.
    auto* whole = Gtk::make_managed<Gtk::Label>(threeLines);
    whole->set_wrap(true);
    // This label's height is compared below with that of a help line, so both have to be set in
    // the same type size.
    whole->add_css_class("orlen-settings-callout");
    whole->set_max_width_chars(50);
    whole->set_xalign(0);
    for (auto* w : std::initializer_list<Gtk::Widget*>{one, cut, whole}) column->append(*w);
    scene.show(*column, 300);

    // The one-line help serves as the ruler in place of a fixed pixel height. At 0 the bounds
    // below would mean nothing, hence the ASSERT.
    const int line = one->get_height();
    ASSERT_GT(line, 0);
    EXPECT_GE(whole->get_height(), 3 * line - 1);
    // One pixel of leeway for rounding: with a line of 17 the cut text must be 33 to 35 high, and
    // the whole text at least 50.
    EXPECT_GE(cut->get_height(), 2 * line - 1);
    EXPECT_LE(cut->get_height(), 2 * line + 1);
    // The height alone would also suit a text that fits exactly into two lines; this shows that
    // something was really cut.
    EXPECT_TRUE(pango_layout_is_ellipsized(cut->get_layout()->gobj()));
    // Full width, text against the leading edge.
    EXPECT_EQ(cut->get_width(), column->get_width());
    EXPECT_EQ(cut->get_xalign(), 0);
}

TEST(SettingsKit, HowLinkPopoverKeepsItsWidthAndGrowsInHeight) {
    KitScene scene;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* brief = Gtk::make_managed<HowLink>(scene.context(), "How?", "Short.");
    auto* longer = Gtk::make_managed<HowLink>(scene.context(), "And how?", threeLines + " " + threeLines);
    row->append(*brief);
    row->append(*longer);
    scene.show(*row, 600);

    // Filled in by the brief link's pass and read in the longer one's, so brief has to come first
    // in the loop.
    int shortHeight = 0;
    for (auto* link : {brief, longer}) {
        EXPECT_FALSE(link->isOpen());
        link->activate();
        // The popover is mapped through the main loop. Its size is read further down only after
        // frames have passed, when it has been laid out.
        ASSERT_TRUE(MainQueue::runUntil([&] { return link->popover().get_mapped(); }, test::waitCeiling));
        EXPECT_TRUE(link->isOpen());
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(link->popover().gobj())));
        // The same width is wanted for both texts, the text width plus the padding on its two
        // sides, so more text can show itself in the height alone.
        EXPECT_EQ(link->explanation().get_width(), HowLink::textWidth + 2 * HowLink::padding);
        if (link == brief) {
            shortHeight = link->explanation().get_height();
        } else {
            // Asking for 40 more and not just for any gain keeps a small difference in rounding
            // from passing as growth.
            EXPECT_GT(link->explanation().get_height(), shortHeight + 40);
        }
        // A second press closes it.
        link->activate();
        // Closing may take some turns of the loop as well, so isOpen is asked after the popover is
        // unmapped.
        EXPECT_TRUE(MainQueue::runUntil([&] { return !link->popover().get_mapped(); }, test::waitCeiling));
        EXPECT_FALSE(link->isOpen());
    }
    // Closed from elsewhere (as a click outside does): the next press opens it again.
    brief->activate();
    ASSERT_TRUE(MainQueue::runUntil([&] { return brief->popover().get_mapped(); }, test::waitCeiling));
    // popdown goes past the link, which still has to report itself as closed. If it went on
    // believing it was open, the next press would count as the closing one and the wait below
    // would run out.
    brief->popover().popdown();
    scene.settle();
    EXPECT_FALSE(brief->isOpen());
    brief->activate();
    EXPECT_TRUE(MainQueue::runUntil([&] { return brief->popover().get_mapped(); }, test::waitCeiling));
    EXPECT_TRUE(brief->isOpen());
    // Closes the popover and lets that finish before the scene destroys the window under it.
    brief->popover().popdown();
    scene.settle();
}

TEST(SettingsKit, OnlyWebLinksAreAnnouncedAsLinks) {
    KitScene scene;
    // Held on the stack because no parent takes them over, and declared after the scene so that
    // they are gone before its appearance and popups.
    WebLink web(scene.context(), "Get a key", "https://example.com/key");
    HowLink how(scene.context(), "How?", "Like this.");
    // Both are buttons and share the flat look and the pointer checked below. The role is what
    // tells a user of assistive technology which one leads to a page and which one opens an
    // explanation.
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(web.gobj())), GTK_ACCESSIBLE_ROLE_LINK);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(how.gobj())), GTK_ACCESSIBLE_ROLE_BUTTON);
    for (Gtk::Button* link : std::initializer_list<Gtk::Button*>{&web, &how}) {
        EXPECT_TRUE(link->has_css_class("flat"));
        GdkCursor* cursor = gtk_widget_get_cursor(GTK_WIDGET(link->gobj()));
        // gdk_cursor_get_name needs a cursor, and a widget that was given none of its own returns
        // null here, so the test stops first.
        ASSERT_TRUE(cursor);
        EXPECT_STREQ(gdk_cursor_get_name(cursor), "pointer");
    }
}

TEST(SettingsKit, TheHintGoesWithTheFirstCharacterAndPassesClicksOn) {
    KitScene scene;
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    auto* other = Gtk::make_managed<Gtk::Entry>();
    auto* field = Gtk::make_managed<Gtk::Entry>();
    settingsHint(*field, "Paste your key", scene.appearance);
    column->append(*other);
    column->append(*field);
    scene.show(*column, 400);
    GtkWidget* hint = childByCssName(GTK_WIDGET(field->gobj()), "placeholder");
    ASSERT_NE(hint, nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(hint)), "Paste your key");
    EXPECT_TRUE(gtk_widget_get_mapped(hint));
    EXPECT_TRUE(sameColor(drawnColor(hint), SettingsMuted::color(false)));
    // Drawn but hidden from assistive technology, so a screen reader does not come upon the hint
    // as a separate piece of text.
    EXPECT_TRUE(gtk_test_accessible_has_state(GTK_ACCESSIBLE(hint), GTK_ACCESSIBLE_STATE_HIDDEN));

    // A click on the hint's text puts the caret in the field.
    // The entry's text child takes the focus for it.
    auto focusIn = [&](Gtk::Widget& w) {
        // Answers false when nothing in the window has the focus. Descendants count, as the focus
        // sits on a child inside the entry and not on the entry itself.
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(scene.window->gobj()));
        return focus && (focus == w.gobj() || gtk_widget_is_ancestor(focus, w.gobj()));
    };
    // The focus is parked in the other entry and checked there. Otherwise the field might hold it
    // already, and the click would prove nothing.
    other->grab_focus();
    scene.settle();
    ASSERT_TRUE(focusIn(*other));
    // Aims at the hint itself and not at an empty part of the field: a hint that kept the click
    // for itself would leave the focus where it was.
    test::pointTo(*scene.window, *Glib::wrap(hint), "click 1");
    EXPECT_TRUE(MainQueue::runUntil([&] { return focusIn(*field); }, test::waitCeiling));

    // The key goes through the display and not through set_text, so it takes the way of real
    // typing and lands in whatever the click has focused.
    test::WmDisplay::shared().xdotool("type k");
    // Input from outside the program arrives on its own time. The event must first reach the
    // window, then the text must change, and settle lets the hint follow before it is looked at.
    EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(scene.window->gobj())));
    EXPECT_TRUE(MainQueue::runUntil([&] { return field->get_text() == "k"; }, test::waitCeiling));
    scene.settle();
    EXPECT_FALSE(gtk_widget_get_mapped(hint));

    test::WmDisplay::shared().xdotool("key BackSpace");
    EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(scene.window->gobj())));
    EXPECT_TRUE(MainQueue::runUntil([&] { return field->get_text().empty(); }, test::waitCeiling));
    scene.settle();
    // Emptying the field brings the hint back, so it depends on the text at hand and not on
    // whether the field was ever used.
    EXPECT_TRUE(gtk_widget_get_mapped(hint));

    // Comes last, with the hint mapped again, so the colour is read from a hint that is really on
    // show.
    scene.switchScheme(ColorScheme::dark);
    EXPECT_TRUE(sameColor(drawnColor(hint), SettingsMuted::color(true)));
}

TEST(SettingsKit, ColoursFollowTheSchemeUnlessAPaletteIsGiven) {
    KitScene scene;
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* following = Gtk::make_managed<WebLink>(scene.context(), "Follows", "https://example.com/");
    // The palette passed here takes precedence over the scene's appearance, so this link must
    // ignore the switches below.
    auto* fixed = Gtk::make_managed<WebLink>(scene.context(), "Keeps", "https://example.com/", Palette::light());
    auto* muted = Gtk::make_managed<SettingsValue>(scene.context(), "Label", "Value");
    auto* primary = Gtk::make_managed<Gtk::Label>("Primary");
    settingsPrimary(*primary, scene.appearance);
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{following, fixed, muted, primary}) column->append(*w);
    scene.show(*column, 300);

    // The links' text is their label child, which takes the link's colour.
    auto text = [](Gtk::Button* b) { return GTK_WIDGET(b->get_child()->gobj()); };
    // Light comes a second time at the end, which shows that the colours also find their way back
    // from dark and do not just change once.
    for (bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        scene.switchScheme(dark ? ColorScheme::dark : ColorScheme::light);
        EXPECT_TRUE(sameColor(drawnColor(text(following)), Palette::forScheme(dark).link.displayColor()));
        // Held against the light palette in the dark pass too.
        EXPECT_TRUE(sameColor(drawnColor(text(fixed)), Palette::light().link.displayColor()));
        // Looks at the value's own label: that is the part of the row drawn in the muted colour.
        EXPECT_TRUE(sameColor(drawnColor(GTK_WIDGET(muted->value().gobj())), SettingsMuted::color(dark)));
        EXPECT_TRUE(sameColor(drawnColor(GTK_WIDGET(primary->gobj())),
                              Palette::forScheme(dark).textPrimary.displayColor()));
    }
}

}  // namespace
