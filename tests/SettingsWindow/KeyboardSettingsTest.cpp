// The Keyboard pane on a display of the program's own, over a shortcut store
// on a preferences file of the test's own: the rows of a fresh install, the
// recording of chords through the key router (Escape, keys without a chord,
// a shared chord), the second chord's removal
// and "Back to the default" (the row laid out anew with its title held
// width-first), the skip lengths and "Reset all to defaults", and the
// bindings handed to the open channel pages.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <filesystem>

#include <gtkmm/popovermenu.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/DSection.hpp"
#include "SettingsWindow/KeyboardSettingsCompact.hpp"
#include "Shortcuts/KeyRouter.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/KeySteps.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "UserCommands/CommandTable.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;
using KeyCopy = KeyboardSettingsCompact::Copy;
using A = ShortcutAction;
using P = KeyRouter::Press;

TEST(KeyboardCopy, SkipLengthsReadAsSecondsOrMinutes) {
    struct Case {
        int n;
        const char* shown;
    } cases[] = {{1, "1 s"}, {10, "10 s"}, {60, "1 min"}, {90, "90 s"}, {120, "2 min"}, {900, "15 min"}, {3600, "60 min"}};
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCopy::seconds(c.n), c.shown);
        EXPECT_EQ(KeyCopy::parseSeconds(c.shown), c.n) << c.shown;
    }
    EXPECT_EQ(KeyCopy::parseSeconds("45"), 45);
    EXPECT_EQ(KeyCopy::parseSeconds("two"), std::nullopt);
    EXPECT_EQ(KeyCopy::parseSeconds("5 h"), std::nullopt);
}

// One press of the spin button's arrow.
void stepSkip(Gtk::SpinButton& spin, bool up) {
    spin.spin(up ? Gtk::SpinType::STEP_FORWARD : Gtk::SpinType::STEP_BACKWARD, spin.get_adjustment()->get_step_increment());
}

// The first item's title of the chip's context menu, or empty.
std::string menuItem(Gtk::Widget& chip) {
    for (auto* child = chip.get_first_child(); child; child = child->get_next_sibling())
        if (auto* menu = dynamic_cast<Gtk::PopoverMenu*>(child)) {
            auto model = menu->get_menu_model();
            if (!model || model->get_n_items() != 1) return {};
            auto label = model->get_item_attribute(0, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
            return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get();
        }
    return {};
}

struct KeyboardPane : ::testing::Test {
    const fs::path folder = test::freshFolder("keyboard-pane");
    FakeAppearance appearance;
    Defaults preferences{"com.marivone.orlen.keyboard-pane-test", folder / "preferences", Defaults::Mode::File};
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    ShortcutStore store{preferences};
    test::KeySteps steps;
    KeyRouter router{store, steps};
    // The scripts the open channel pages were handed.
    std::vector<std::string> pages;
    sigc::connection toPages = store.livePagesUpdate.connect([this](const std::string& s) { pages.push_back(s); });
    std::vector<A> performed;
    std::unique_ptr<Gtk::Window> window = std::make_unique<Gtk::Window>();
    KeyboardSettingsCompact* pane = nullptr;

    KeyboardPane() {
        steps.onPerform = [this](A a) { performed.push_back(a); };
    }
    void TearDown() override {
        toPages.disconnect();
        window->unset_child();
        window->destroy();
        window.reset();
        EXPECT_TRUE(test::drainMainLoop());
    }
    KeyboardSettingsCompact& open() {
        pane = Gtk::make_managed<KeyboardSettingsCompact>(SettingsContext{appearance, preferences, popups}, store, router);
        window->set_child(*pane);
        window->set_default_size(900, 700);
        window->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return pane->get_mapped(); }, test::waitCeiling));
        EXPECT_TRUE(test::drainMainLoop());
        return *pane;
    }
    // A press through the key router, then the pane's redraw.
    bool press(unsigned keyval, unsigned modifiers = 0) {
        bool used = router.handle(P{keyval, modifiers, window->gobj()});
        EXPECT_TRUE(test::drainMainLoop());
        return used;
    }
    // Activates the button as a key press would and waits for its click (the
    // toolkit clicks once the press has shown), then for the pane's redraw.
    void click(Gtk::Button* button) {
        ASSERT_NE(button, nullptr);
        bool clicked = false;
        auto heard = button->signal_clicked().connect([&] { clicked = true; });
        button->activate();
        EXPECT_TRUE(MainQueue::runUntil([&] { return clicked; }, test::waitCeiling));
        heard.disconnect();
        EXPECT_TRUE(test::drainMainLoop());
    }
    // Until the recorder of the row recording now is on screen.
    bool recorderShown() {
        return MainQueue::runUntil(
            [&] { return pane->recording() && pane->rowText(pane->recording()->action).find(KeyCopy::pressKeys) != std::string::npos; },
            test::waitCeiling);
    }
};

TEST_F(KeyboardPane, AFreshInstall) {
    open();
    EXPECT_EQ(pane->sectionTitles(),
              (std::vector<std::string>{"Sidebar and rooms", "Library and family", "Playback, inside every channel",
                                        "Windows", "Coming Soon", "Defaults"}));
    EXPECT_EQ(KeyboardSettingsCompact::rowActions(ShortcutGroup::sidebar).size(), 12u);
    EXPECT_EQ(KeyboardSettingsCompact::rowActions(ShortcutGroup::library).size(), 2u);
    EXPECT_EQ(KeyboardSettingsCompact::rowActions(ShortcutGroup::playback).size(), 6u);
    struct Row {
        A action;
        const char* text;
    } rows[] = {
        {A::toggleSidebar, "Ctrl+B or F4"}, {A::playPause, "Space or Return"}, {A::speedUp, "Ctrl+Up or D"},
        {A::speedDown, "Ctrl+Down or S"},   {A::backToChannels, "Shift+Ctrl+H"}, {A::seekBack, "Left"},
    };
    for (const auto& r : rows) EXPECT_EQ(pane->rowText(r.action), r.text);
    for (A a : ShortcutActions::all())
        if (a != A::pinSidebar && a != A::sendTo) { EXPECT_EQ(pane->backToDefault(a), nullptr) << ShortcutActions::rawValue(a); }
    std::vector<std::string> skips;
    for (std::size_t i = 0; i < 4; ++i) skips.emplace_back(pane->skip(i).get_text());
    EXPECT_EQ(skips, (std::vector<std::string>{"10 s", "30 s", "2 min", "15 min"}));
    EXPECT_FALSE(pane->resetAllButton().get_sensitive());
    EXPECT_FALSE(pane->servicesExpander().get_expanded());
}

// Every chord the pane shows on a fresh install is the command table's: the
// actions' chips, and the fixed keys, Coming Soon's five layout keys among them.
TEST_F(KeyboardPane, EveryChordShownIsTheCommandTables) {
    open();
    for (const UserCommand& c : CommandTable::all()) {
        std::string want;
        for (const KeyCombo& k : c.chords) want += (want.empty() ? "" : " or ") + k.display();
        if (c.action) {
            if (!std::ranges::count(KeyboardSettingsCompact::rowActions(ShortcutActions::group(*c.action)), *c.action))
                continue;  // no row of its own
            EXPECT_TRUE(pane->rowText(*c.action).starts_with(want)) << c.name << ": " << pane->rowText(*c.action);
        } else {
            EXPECT_EQ(pane->fixedText(c.name), want) << c.name;
        }
    }
    EXPECT_EQ(pane->fixedText("comingSoonLayout3"), "Alt+Ctrl+3");
    EXPECT_EQ(pane->fixedText("closeWindow"), "Ctrl+W");
}

TEST_F(KeyboardPane, RecordingTakesOneChordAtATime) {
    open();
    // Escape cancels without a change.
    click(pane->chip(A::library, false));
    ASSERT_TRUE(recorderShown());
    EXPECT_TRUE(press(GDK_KEY_Escape));
    EXPECT_FALSE(pane->recording());
    EXPECT_TRUE(store.isDefault(A::library));
    EXPECT_EQ(pane->rowText(A::library), "Ctrl+1");

    // A key with no chord passes and recording goes on; a click elsewhere moves it.
    click(pane->chip(A::jump, false));
    ASSERT_TRUE(recorderShown());
    EXPECT_FALSE(press(GDK_KEY_Tab));
    EXPECT_EQ(pane->recording(), (KeyboardSettingsCompact::Recording{A::jump, false}));
    click(pane->chip(A::library, false));
    ASSERT_TRUE(recorderShown());
    EXPECT_EQ(pane->rowText(A::jump), "Ctrl+K");

    // Ctrl+B for "Library": shared with the sidebar's chord, accepted as it is.
    pages.clear();
    EXPECT_TRUE(press(GDK_KEY_b, GDK_CONTROL_MASK));
    EXPECT_FALSE(pane->recording());
    EXPECT_EQ(store.primary(A::library), (KeyCombo{.key = "b", .command = true}));
    EXPECT_EQ(pane->rowText(A::library), "Ctrl+B");
    EXPECT_NE(pane->backToDefault(A::library), nullptr);
    EXPECT_EQ(pane->rowText(A::toggleSidebar), "Ctrl+B or F4");
    EXPECT_TRUE(performed.empty()) << "the recorder took the press";
    // The open channel pages got the new bindings.
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back(), store.bindingsUpdateScript());

    // The second chord keeps the first.
    click(pane->chip(A::playPause, true));
    ASSERT_TRUE(recorderShown());
    EXPECT_TRUE(press(GDK_KEY_k));
    EXPECT_EQ(pane->rowText(A::playPause), "Space or K");
    EXPECT_NE(pages.back().find("\"playPause\":[\" \",\"k\"]"), std::string::npos) << pages.back();
    EXPECT_TRUE(pane->resetAllButton().get_sensitive());
}

TEST_F(KeyboardPane, RemovingTheSecondChordAndGoingBack) {
    open();
    Gtk::Button* second = pane->chip(A::toggleSidebar, true);
    ASSERT_NE(second, nullptr);
    // Its context menu holds the one item.
    EXPECT_EQ(menuItem(*second), KeyCopy::removeThis);
    second->activate_action("chord.remove");
    EXPECT_TRUE(test::drainMainLoop());
    EXPECT_EQ(pane->rowText(A::toggleSidebar), "Ctrl+B Add another");
    EXPECT_FALSE(store.alternate(A::toggleSidebar));
    ASSERT_NE(pane->backToDefault(A::toggleSidebar), nullptr);

    // "Add another" records a new second chord.
    click(pane->addAnother(A::toggleSidebar));
    ASSERT_TRUE(recorderShown());
    EXPECT_TRUE(press(GDK_KEY_F6));
    EXPECT_EQ(pane->rowText(A::toggleSidebar), "Ctrl+B or F6");

    click(pane->backToDefault(A::toggleSidebar));
    EXPECT_EQ(pane->rowText(A::toggleSidebar), "Ctrl+B or F4");
    EXPECT_TRUE(store.isDefault(A::toggleSidebar));
    EXPECT_EQ(pane->backToDefault(A::toggleSidebar), nullptr);

    // Play faster has no "Add another": once removed, only the default brings D back.
    pane->chip(A::speedUp, true)->activate_action("chord.remove");
    EXPECT_TRUE(test::drainMainLoop());
    EXPECT_EQ(pane->rowText(A::speedUp), "Ctrl+Up");
    click(pane->backToDefault(A::speedUp));
    EXPECT_EQ(pane->rowText(A::speedUp), "Ctrl+Up or D");
}

TEST_F(KeyboardPane, SkipLengthsAndTheReset) {
    open();
    auto& plain = pane->skip(0);
    stepSkip(plain, true);
    EXPECT_EQ(store.seek()[0], 15);
    stepSkip(plain, true);
    EXPECT_EQ(store.seek()[0], 20);
    EXPECT_EQ(preferences.value("orlen.seekSeconds"), nlohmann::json::array({20, 30, 120, 900}));
    EXPECT_TRUE(pane->resetAllButton().get_sensitive());
    plain.set_value(5);
    stepSkip(plain, false);
    EXPECT_EQ(store.seek()[0], 1);
    EXPECT_EQ(std::string(plain.get_text()), "1 s");
    auto& medium = pane->skip(1);
    for (int n : {60, 90, 3600}) {
        medium.set_value(n);
        EXPECT_EQ(std::string(medium.get_text()), KeyCopy::seconds(n));
    }
    EXPECT_EQ(KeyCopy::seconds(60), "1 min");
    EXPECT_EQ(store.seek()[1], 3600);
    stepSkip(medium, true);
    EXPECT_EQ(store.seek()[1], 3600) << "the ceiling";

    // An override of the pinning action, which has no row, goes with the reset too.
    store.set(A::pinSidebar, KeyCombo{.key = "p", .command = true});
    pages.clear();
    click(&pane->resetAllButton());
    EXPECT_TRUE(store.overrides().empty());
    EXPECT_EQ(store.seek(), ShortcutStore::builtInSeek());
    EXPECT_FALSE(pages.empty());
    EXPECT_TRUE(MainQueue::runUntil([&] { return !pane->resetAllButton().get_sensitive(); }, test::waitCeiling));
    EXPECT_EQ(std::string(plain.get_text()), "10 s");
}

TEST_F(KeyboardPane, ServicesAfterTheBuiltInOnes) {
    CustomChannels::add("My site", *CustomChannels::normalize("example.org"), CustomChannels::defaultHex, std::nullopt,
                        preferences);
    open();
    pane->servicesExpander().set_expanded(true);
    EXPECT_TRUE(test::drainMainLoop());
    std::vector<std::string> texts;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
        if (auto* l = dynamic_cast<Gtk::Label*>(&w)) texts.emplace_back(l->get_text());
        for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) walk(*c);
    };
    walk(*pane->servicesExpander().get_child());
    ASSERT_EQ(texts.size(), 2 * (ChannelCatalog::builtin().size() + 1));
    EXPECT_EQ(texts[texts.size() - 2], "My site");
    EXPECT_EQ(texts.back(), KeyCopy::needsHelp);
    const auto& first = ChannelCatalog::builtin().front();
    EXPECT_EQ(texts[0], first.name);
    EXPECT_EQ(texts[1], first.fullscreenNeedsHelp ? KeyCopy::needsHelp : KeyCopy::ownPlayer);
}

}  // namespace
}  // namespace orlen
