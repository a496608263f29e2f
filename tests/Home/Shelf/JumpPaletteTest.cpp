// The jump palette: its rows without a display, running a row by id, and the
// palette over a real window: filtering, the search row, the selection, the
// keys, closing when the focus leaves, the probe report and Ctrl+K end to end.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "HomeVerify/HomeVerify.hpp"
#include "Home/JumpPalette.hpp"
#include "Home/JumpView.hpp"
#include "Platform/AtomicFile.hpp"
#include "QuickPlayer/QuickGLArea.hpp"
#include "ShelfSupport.hpp"
#include "support/KeySteps.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/ToolkitWarnings.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;

namespace {

struct PaletteFixture : test::StateFixture {
    Gtk::Overlay* layer = nullptr;
    Gtk::Entry* elsewhere = nullptr;
    bool television = false;
    std::vector<std::string> calls;
    int used = 0;
    std::unique_ptr<JumpPalette> palette;

    explicit PaletteFixture(const std::function<void(Defaults&)>& preferences = {}, bool withTelevision = false,
                            JumpPalette::Setup setup = JumpPalette::Setup{})
        : StateFixture(preferences) {
        JumpPalette::Owners owners;
        if (withTelevision) {
            owners.televisionActive = [this] { return television; };
            owners.enterTelevision = [this] { calls.push_back("enter"); };
            owners.exitTelevision = [this] { calls.push_back("exit"); };
        }
        owners.toggleFullScreen = [this] { calls.push_back("fullscreen"); };
        owners.reloadChannel = [this] { calls.push_back("reload"); };
        owners.layer = [this] { return layer; };
        owners.windowNumber = [] { return 4242ul; };
        owners.searchUsed = [this] { ++used; };
        palette = std::make_unique<JumpPalette>(*state, *presence, shell, *shortcuts, std::move(owners),
                                                std::move(setup));
    }
    ~PaletteFixture() { palette.reset(); }

    // A window whose top layer takes the palette, with a field beside it.
    void openWindow() {
        layer = Gtk::make_managed<Gtk::Overlay>();
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        elsewhere = Gtk::make_managed<Gtk::Entry>();
        box->append(*elsewhere);
        layer->set_child(*box);
        present(*layer, 1280, 800);
    }
    JumpView& open() {
        palette->toggle();
        EXPECT_NE(palette->panel(), nullptr);
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
        return *palette->panel();
    }
    static std::vector<std::string> ids(const std::vector<JumpPalette::Row>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.id);
        return out;
    }
    void key(const std::string& name) {
        auto r = test::WmDisplay::shared().xdotool("key " + name);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(window->gobj())));
    }
};

class JumpPaletteTest : public ::testing::Test {
protected:
    // Windows drawn as the program draws them (on a software OpenGL: cairo),
    // chosen once the program's display is up.
    static void SetUpTestSuite() {
        EnvMap chosen;
        QuickGLArea::chooseWindowRenderer(chosen, false);
    }
    static void TearDownTestSuite() { QuickGLArea::settle(); }
    void SetUp() override { ASSERT_TRUE(test::WmDisplay::shared().up()); }
};

TEST_F(JumpPaletteTest, RowsInOrderWithCurrentChords) {
    PaletteFixture f;
    auto rows = f.palette->rows();
    auto ids = f.palette->rowIDs();
    ASSERT_EQ(ids, PaletteFixture::ids(rows));
    auto visible = f.presence->visible();
    auto hidden = f.presence->hidden();
    ASSERT_FALSE(hidden.empty());
    std::vector<std::string> want = {"home", "library"};
    for (const auto& c : visible) want.push_back("ch-" + c.id);
    for (const auto& c : f.presence->channels())
        if (std::find(want.begin(), want.end(), "ch-" + c.id) == want.end()) want.push_back("ch-" + c.id);
    // No television mode here and no send-to on this system.
    want.push_back("fullscreen");
    want.push_back("reload");
    EXPECT_EQ(ids, want);
    EXPECT_EQ(rows[2].detail, "Channel");
    EXPECT_EQ(rows[2 + visible.size()].detail, "Channel, not in your sidebar");
    EXPECT_EQ(rows[rows.size() - 2].detail, "Ctrl+F");
    EXPECT_EQ(rows.back().detail, "Shift+Ctrl+R");

    // With television mode: its row reads its state and shows the current chord.
    PaletteFixture tv({}, true);
    auto find = [&](const std::string& id) {
        for (auto& r : tv.palette->rows())
            if (r.id == id) return r;
        return JumpPalette::Row{};
    };
    EXPECT_EQ(find("tv").title, "Move Orlen to the Big Screen");
    EXPECT_EQ(find("tv").detail, "Shift+Ctrl+B");
    tv.shortcuts->set(ShortcutAction::bigScreen, KeyCombo{"t", true, true, false, false});
    EXPECT_EQ(find("tv").detail, "Alt+Ctrl+T");
    find("tv").run();
    tv.television = true;
    EXPECT_EQ(find("tv").title, "Bring Orlen Back from the Big Screen");
    find("tv").run();
    EXPECT_EQ(tv.calls, (std::vector<std::string>{"enter", "exit"}));
}

TEST_F(JumpPaletteTest, ASiteReusingACatalogueIdYieldsOneRow) {
    PaletteFixture f([](Defaults& d) {
        d.set("orlen.channel.custom",
              nlohmann::json::array({{{"id", "netflix"}, {"name", "My Netflix"}, {"url", "https://example.com/"},
                                      {"hex", "2c2c2e"}},
                                     {{"id", "site-1"}, {"name", "Local"}, {"url", "https://example.org/"},
                                      {"hex", "2c2c2e"}}}));
    });
    auto rows = f.palette->rows();
    int netflix = 0;
    for (const auto& r : rows)
        if (r.id == "ch-netflix") {
            ++netflix;
            EXPECT_EQ(r.title, "Netflix");
        }
    EXPECT_EQ(netflix, 1);
    auto ids = f.palette->rowIDs();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "ch-site-1"), ids.end());
}

TEST_F(JumpPaletteTest, RunningARowById) {
    PaletteFixture f;
    f.openWindow();
    auto hidden = f.presence->hidden();
    ASSERT_FALSE(hidden.empty());
    const auto before = f.presence->visible().size();

    EXPECT_FALSE(f.palette->run("ch-not-a-channel"));
    EXPECT_FALSE(f.state->active.get().has_value());

    // A hidden channel opens without joining the home screen.
    EXPECT_TRUE(f.palette->run("ch-" + hidden[0].id));
    ASSERT_TRUE(f.state->active.get().has_value());
    EXPECT_EQ(f.state->active.get()->id, hidden[0].id);
    EXPECT_EQ(f.presence->visible().size(), before);

    // "home" while the palette is open closes it first.
    f.open();
    EXPECT_TRUE(f.palette->run("home"));
    EXPECT_EQ(f.palette->panel(), nullptr);
    EXPECT_FALSE(f.state->active.get().has_value());
    EXPECT_TRUE(f.state->showingChannels.get());

    EXPECT_TRUE(f.palette->run("library"));
    EXPECT_FALSE(f.state->showingChannels.get());
    EXPECT_TRUE(f.palette->run("reload"));
    EXPECT_TRUE(f.palette->run("fullscreen"));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"reload", "fullscreen"}));
    EXPECT_EQ(f.used, 0);  // only rows run from the palette count
}

TEST_F(JumpPaletteTest, FilteringAndTheSearchRow) {
    PaletteFixture f;
    f.openWindow();
    JumpView& view = f.open();
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(view.gobj()), GTK_WIDGET(f.layer->gobj()), &bounds));
    EXPECT_EQ(bounds.size.width, JumpView::width);
    EXPECT_EQ(bounds.size.height, JumpView::height);
    // Centred, and raised by 12 % of the window's height.
    EXPECT_NEAR(bounds.origin.x + bounds.size.width / 2, f.layer->get_width() / 2.0, 1);
    EXPECT_NEAR(bounds.origin.y + bounds.size.height / 2, f.layer->get_height() * 0.38, 1.5);
    EXPECT_TRUE(view.fieldFocused());
    test::keepPicture(*f.window->get_child(), "jump-open");
    const auto all = PaletteFixture::ids(view.all());

    struct Case {
        std::string query;
        std::function<void(const std::vector<std::string>&)> check;
    };
    // In row order: the catalogue's, then the user's sites.
    std::vector<std::string> hiddenIDs;
    for (const auto& r : view.all())
        if (r.detail == "Channel, not in your sidebar") hiddenIDs.push_back(r.id);
    EXPECT_EQ(hiddenIDs.size(), f.presence->hidden().size());
    const std::vector<Case> cases = {
        {"   ", [&](const auto& ids) { EXPECT_EQ(ids, all); }},
        {"zzqx", [&](const auto& ids) { EXPECT_EQ(ids, std::vector<std::string>{"search"}); }},
        {"sidebar", [&](const auto& ids) {
             auto want = hiddenIDs;
             want.push_back("search");
             EXPECT_EQ(ids, want);
         }},
        {"netf", [&](const auto& ids) { EXPECT_EQ(ids, (std::vector<std::string>{"ch-netflix", "search"})); }},
    };
    for (const auto& c : cases) {
        view.field().set_text(c.query);
        c.check(PaletteFixture::ids(view.shown()));
        EXPECT_EQ(view.selected(), 0) << c.query;
    }
    view.field().set_text(" zzqx ");
    EXPECT_EQ(view.shown().back().title, "Search the Library for \u201czzqx\u201d");
    test::keepPicture(*f.window->get_child(), "jump-no-match");
    // Return runs the selected search row.
    f.key("Return");
    EXPECT_EQ(f.palette->panel(), nullptr);
    EXPECT_EQ(f.shell.search.get(), "zzqx");
    EXPECT_FALSE(f.state->showingChannels.get());
    EXPECT_EQ(f.used, 1);
}

TEST_F(JumpPaletteTest, SelectionStaysInsideAndTypingResetsIt) {
    PaletteFixture f;
    f.openWindow();
    JumpView& view = f.open();
    f.key("Up");
    EXPECT_EQ(view.selected(), 0);
    f.key("Down");
    f.key("Down");
    EXPECT_EQ(view.selected(), 2);
    test::keepPicture(*f.window->get_child(), "jump-third-selected");
    f.key("d");
    EXPECT_EQ(view.selected(), 0);
    const int last = static_cast<int>(view.shown().size()) - 1;
    for (int i = 0; i < last + 3; ++i) view.moveSelection(+1);
    EXPECT_EQ(view.selected(), last);
    // The selected row was scrolled into view.
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(f.window->gobj())));
    EXPECT_GT(view.list().get_vadjustment()->get_value(), 0);
    graphene_rect_t row;
    ASSERT_TRUE(gtk_widget_compute_bounds(view.entry(last)->gobj(), GTK_WIDGET(view.list().gobj()), &row));
    EXPECT_GE(row.origin.y, 0);
    EXPECT_LE(row.origin.y + row.size.height, view.list().get_height() + 0.5);
    // Escape closes without running anything.
    f.key("Escape");
    EXPECT_EQ(f.palette->panel(), nullptr);
    EXPECT_TRUE(f.calls.empty());
}

// The palette is kept between openings: each one starts afresh, with the
// rows as they are now.
TEST_F(JumpPaletteTest, ReopeningStartsAfreshWithCurrentRows) {
    PaletteFixture f;
    f.openWindow();
    JumpView& first = f.open();
    first.field().set_text("zzqx");
    ASSERT_EQ(PaletteFixture::ids(first.shown()), std::vector<std::string>{"search"});
    first.field().set_text("");
    const int last = static_cast<int>(first.shown().size()) - 1;
    for (int i = 0; i < last; ++i) first.moveSelection(+1);
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(f.window->gobj())));
    ASSERT_GT(first.list().get_vadjustment()->get_value(), 0);
    f.key("Escape");
    ASSERT_EQ(f.palette->panel(), nullptr);

    f.shortcuts->set(ShortcutAction::toggleFullScreen, KeyCombo{"g", true, true, false, false});
    JumpView& view = f.open();
    EXPECT_EQ(view.query(), "");
    EXPECT_EQ(view.selected(), 0);
    EXPECT_EQ(view.list().get_vadjustment()->get_value(), 0);
    EXPECT_TRUE(view.fieldFocused());
    const auto shown = view.shown();
    EXPECT_EQ(PaletteFixture::ids(shown), f.palette->rowIDs());
    // Every drawn row shows its own row's texts, the rebound chord included;
    // the one selected is the first.
    for (size_t i = 0; i < shown.size(); ++i) {
        auto* box = view.entry(static_cast<int>(i));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->get_visible());
        EXPECT_EQ(box->get_name().raw(), "jump-" + shown[i].id);
        auto* detail = dynamic_cast<Gtk::Label*>(box->get_last_child());
        auto* title = detail ? dynamic_cast<Gtk::Label*>(detail->get_prev_sibling()) : nullptr;
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->get_label().raw(), shown[i].title);
        EXPECT_EQ(detail->get_label().raw(), shown[i].detail);
        EXPECT_EQ(box->has_css_class("selected"), i == 0) << i;
    }
    EXPECT_EQ(view.entry(static_cast<int>(shown.size())), nullptr);
    EXPECT_EQ(shown[shown.size() - 2].detail, "Alt+Ctrl+G");
    test::keepPicture(*f.window->get_child(), "jump-reopened");

    // Closed and opened again before the closing has finished: the keys stay
    // with the palette, which stays open.
    f.palette->toggle();
    f.palette->toggle();
    ASSERT_NE(f.palette->panel(), nullptr);
    EXPECT_TRUE(test::drainMainLoop());
    ASSERT_NE(f.palette->panel(), nullptr);
    EXPECT_TRUE(f.palette->panel()->fieldFocused());
}

TEST_F(JumpPaletteTest, FocusMovingElsewhereClosesIt) {
    PaletteFixture f;
    f.openWindow();
    f.open();
    f.elsewhere->grab_focus();
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.palette->panel() == nullptr; }, test::waitCeiling));
    // Without a main window nothing opens.
    PaletteFixture none;
    none.palette->toggle();
    EXPECT_EQ(none.palette->panel(), nullptr);
}

TEST_F(JumpPaletteTest, ProbeReportsTheMatchesWithoutTakingTheFocus) {
    auto folder = test::freshFolder("jump-probe");
    JumpPalette::Setup setup{folder, 0.2, HomeVerify::jumpProbeVariable};
    PaletteFixture f({}, false, setup);
    HomeVerify::read({{"ORLEN_PROBE_JUMP", "netf"}}).apply(*f.palette);
    f.openWindow();
    f.elsewhere->grab_focus();
    f.palette->toggle();
    ASSERT_NE(f.palette->panel(), nullptr);
    const auto path = folder / "orlen-jump.txt";
    ASSERT_TRUE(MainQueue::runUntil([&] { return std::filesystem::exists(path); }, test::waitCeiling));
    const auto rows = f.palette->rows().size();
    EXPECT_EQ(AtomicFile::read(path).value_or(""),
              "windowNumber=4242\nrows=" + std::to_string(rows) + "\ntop=Netflix\nstate=done\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE((f.elsewhere->get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN);
    EXPECT_FALSE(f.palette->panel()->fieldFocused());
    EXPECT_EQ(f.palette->panel()->query(), "netf");
    // Losing the focus does not close the probe's palette.
    f.elsewhere->grab_focus();
    EXPECT_TRUE(test::drainMainLoop());
    EXPECT_NE(f.palette->panel(), nullptr);

    // Up to three titles, never the search row.
    EXPECT_EQ(JumpPalette::probeReport(0, f.palette->rows(), "zzqx"),
              "windowNumber=0\nrows=" + std::to_string(rows) + "\ntop=\nstate=done\n");
}

TEST_F(JumpPaletteTest, CtrlKTypeAndReturnOpensTheChannel) {
    PaletteFixture f;
    f.openWindow();
    // Nothing typed into: the shortcut store leaves a text field's keys alone.
    // The field lets go of the keys before it is made insensitive: the
    // toolkit delivers no focus-out to an insensitive widget, and the field's
    // cursor would blink on without the keys ("GtkText - did not receive a
    // focus-out event").
    f.window->unset_focus();
    f.elsewhere->set_sensitive(false);
    test::KeySteps steps;
    steps.onPerform = [&](ShortcutAction action) {
        if (action == ShortcutAction::jump) f.palette->toggle();
    };
    KeyRouter router(*f.shortcuts, steps);
    router.installMonitor();
    f.key("ctrl+k");
    ASSERT_NE(f.palette->panel(), nullptr);
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.palette->panel()->fieldFocused(); }, test::waitCeiling));
    f.key("d");
    f.key("i");
    f.key("s");
    EXPECT_EQ(f.palette->panel()->query(), "dis");
    test::keepPicture(*f.window->get_child(), "jump-dis");
    f.key("Return");
    ASSERT_TRUE(f.state->active.get().has_value());
    EXPECT_EQ(f.state->active.get()->id, "disneyplus");
    EXPECT_EQ(f.palette->panel(), nullptr);
    // Ctrl+K twice: open, then closed.
    f.key("ctrl+k");
    EXPECT_NE(f.palette->panel(), nullptr);
    f.key("ctrl+k");
    EXPECT_EQ(f.palette->panel(), nullptr);
}

}  // namespace
