// The Coming Soon off-screen render over the model's real stores: its ask
// read from the environment, the refusal, the pictures and "done.txt" in the
// order of the looks and layouts, and a folder that cannot be made.
#include <gtest/gtest.h>

#include <filesystem>

#include "ComingSoonScreen/ComingSoonScreen.hpp"
#include "ComingSoonScreenVerify/ComingSoonVerify.hpp"
#include "ComingSoonViewFixture.hpp"
#include "MainWindow/ComingSoonRender.hpp"
#include "Platform/AtomicFile.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

// Runs the off-screen render to its end and compares what it logged, what it wrote and the status
// it quit with. A test fills in a request with ask() and gives it to render(), which joins it to
// the fixture's model, a screen factory and a host that records the status. startIfAsked() then
// begins the run: a refusal is answered within the call, while pictures need the main loop to turn
// until a status is there. Expected paths follow the order dark then light, so lines can be
// compared by index.
ORLEN_TEST_FILE_DRAWS();

TEST(ComingSoonRenderVerify, ReadsTheAskAndFallsBackOnTextsThatDoNotRead) {
    EXPECT_FALSE(ComingSoonRenderVerify::read({}));
    EXPECT_FALSE(ComingSoonRenderVerify::read({{"ORLEN_VERIFY_COMINGSOON_RENDER", ""}})) << "the launch goes on";
    auto ask = ComingSoonRenderVerify::read({{"ORLEN_VERIFY_COMINGSOON_RENDER", "/tmp/x"}});
    ASSERT_TRUE(ask);
    EXPECT_FALSE(ask->layoutForced);
    EXPECT_EQ(ask->looks, (std::vector<std::string>{"dark", "light"}));
    EXPECT_EQ(ask->settle, 10);
    EXPECT_EQ(ask->width, 1920);
    // The look is passed on as written, even sepia, and replaces both defaults; a settle time may
    // be a fraction.
    ask = ComingSoonRenderVerify::read({{"ORLEN_VERIFY_COMINGSOON_RENDER", "/tmp/x"},
                                        {"ORLEN_VERIFY_COMINGSOON_LAYOUT", ""},
                                        {"ORLEN_VERIFY_APPEARANCE", "sepia"},
                                        {"ORLEN_VERIFY_COMINGSOON_SETTLE", "0.5"},
                                        {"ORLEN_VERIFY_COMINGSOON_SIZE", "1280x720"}});
    ASSERT_TRUE(ask);
    EXPECT_TRUE(ask->layoutForced);
    EXPECT_EQ(ask->looks, std::vector<std::string>{"sepia"});
    EXPECT_EQ(ask->settle, 0.5);
    EXPECT_EQ(ask->width, 1280);
    EXPECT_EQ(ask->height, 720);

    using Size = std::pair<double, double>;
    const Size fallback{1920, 1080};
    struct Case {
        const char* text;
        Size size;
    };
    // Empty pieces around an x are dropped, so 1280xx720 and x640x480x still leave two numbers.
    // Exactly two must remain: 1280 leaves one and 1280x720x2 leaves three, so both give the
    // fallback. The x must be lower case.
    for (const Case& k : {Case{"1280x720", {1280, 720}}, Case{"1280xx720", {1280, 720}}, Case{"x640x480x", {640, 480}},
                          Case{"1280X720", fallback}, Case{"1280", fallback}, Case{"1280x720x2", fallback},
                          Case{"wide x tall", fallback}, Case{"", fallback}})
        EXPECT_EQ(ComingSoonRenderVerify::size(std::string(k.text)), k.size) << k.text;
    EXPECT_EQ(ComingSoonRenderVerify::settleSeconds(std::string("soon")), 10);
    EXPECT_EQ(ComingSoonRenderVerify::settleSeconds(std::string("2")), 2);
}

// Holds the host and the log that the render's callbacks write to. A test keeps its render in a
// local, so the render is gone before these members are.
class ComingSoonRenderTest : public ComingSoonViewFixture {
protected:
    // Records the status instead of ending the process; an empty status means the run has not
    // finished, which is what the tests wait on.
    struct Quit : ComingSoonRender::Host {
        std::optional<int> status;
        void quit(int s) override { status = s; }
    } quit;
    std::vector<std::string> logged;
    fs::path out = test::freshFolder("comingsoon-render");

    // Which looks get no screen (as when the screen is not part of a build).
    bool noLightScreen = false;

    // views() has to come first, because it makes the model and the services used below. It forces
    // the agenda, so a model found on shelves after a run shows that the render switched it.
    std::unique_ptr<ComingSoonRender> render(ComingSoonRenderRequest ask) {
        views(true, false, std::string("agenda"));
        return std::make_unique<ComingSoonRender>(
            ComingSoonRender::Parts{*m,
                                    [this](ChannelState& state, const Palette& palette) -> Gtk::Widget* {
                                        // Returning null for the light palette alone fails that
                                        // look's pictures while the dark ones can still be drawn.
                                        if (noLightScreen && palette == Palette::light()) return nullptr;
                                        return Gtk::make_managed<ComingSoonScreen>(*services, state, palette,
                                                                                   allLayouts());
                                    },
                                    defaults, quit, [this](const std::string& line) { logged.push_back(line); }},
            std::move(ask));
    }
    // Leaves looks at its default of dark and light, which expectedPictures() counts on. The small
    // size and short waits keep ten pictures quick.
    static ComingSoonRenderRequest ask(std::string dir) {
        ComingSoonRenderRequest a;
        a.dir = std::move(dir);
        a.layoutForced = true;
        a.width = 640;
        a.height = 400;
        a.settle = 0.2;
        a.layoutWait = 0.1;
        return a;
    }
    // Five layouts within each look: indexes 0 to 4 are dark, 5 to 9 are light.
    std::vector<std::string> expectedPictures(const std::string& dir) {
        std::vector<std::string> out;
        for (const char* look : {"dark", "light"})
            for (auto l : ComingSoonLayout::allCases)
                out.push_back(ComingSoonRender::path(dir, std::string(ComingSoonLayout(l).id()), look));
        return out;
    }
};

TEST_F(ComingSoonRenderTest, WithoutTheForcedLayoutItRefusesAndWritesNothing) {
    auto a = ask((out / "never").string());
    a.layoutForced = false;
    auto r = render(a);
    r->startIfAsked();
    // The main loop has not turned since the start, so the refusal must quit within
    // startIfAsked(). A refusal counts as status 0, not as a failure.
    ASSERT_EQ(quit.status, 0);
    EXPECT_EQ(logged, std::vector<std::string>{ComingSoonRender::refusal});
    EXPECT_NE(logged[0].find("this computer's real choice"), std::string::npos);
    EXPECT_FALSE(fs::exists(out / "never"));
}

TEST_F(ComingSoonRenderTest, EveryLayoutInBothLooksThenTheListAndAQuitThatSaysItWorked) {
    const std::string dir = (out / "pictures").string();
    auto r = render(ask(dir));
    r->startIfAsked();
    ASSERT_TRUE(MainQueue::runUntil([&] { return quit.status.has_value(); }, 120));
    EXPECT_EQ(*quit.status, 0);
    const auto pictures = expectedPictures(dir);
    auto listed = AtomicFile::read(fs::path(dir) / "done.txt");
    ASSERT_TRUE(listed);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < listed->size();) {
        auto end = listed->find('\n', start);
        lines.push_back(listed->substr(start, end - start));
        start = end + 1;
    }
    // Ten pictures, then the closing line that starts with "done".
    ASSERT_EQ(lines.size(), 11u);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(lines[i], "wrote " + pictures[i]);
        auto png = AtomicFile::read(pictures[i]);
        ASSERT_TRUE(png) << pictures[i];
        // A PNG starts with one byte that is not a letter, so its name stands at bytes 1 to 3.
        EXPECT_EQ(png->substr(1, 3), "PNG");
        // The IHDR's width and height: exactly the size asked.
        auto be = [&](std::size_t at) {
            // The most significant byte comes first. Going through uint8_t keeps a byte above 127
            // from spreading its sign over the others: 640 is stored as 0, 0, 2, 128, which gives
            // 2 * 256 + 128.
            return (std::uint32_t(std::uint8_t((*png)[at])) << 24) | (std::uint32_t(std::uint8_t((*png)[at + 1])) << 16) |
                   (std::uint32_t(std::uint8_t((*png)[at + 2])) << 8) | std::uint32_t(std::uint8_t((*png)[at + 3]));
        };
        EXPECT_EQ(be(16), 640u);
        EXPECT_EQ(be(20), 400u);
    }
    EXPECT_TRUE(lines[10].starts_with("done "));
    EXPECT_TRUE(lines[10].ends_with(" films=" + std::to_string(m->feed->filmCount) +
                                    " shows=" + std::to_string(m->feed->shows.size())));
    EXPECT_EQ(m->layout.get(), ComingSoonLayout::shelves);
    ASSERT_EQ(logged.size(), 11u);
    EXPECT_EQ(logged[0], ComingSoonRender::logPrefix + lines[0]);
    EXPECT_FALSE(layoutStore.has(std::string("orlen.comingSoon.layout"))) << "the switches are never stored";
}

TEST_F(ComingSoonRenderTest, AFolderUnderARegularFileFailsEveryPictureAndTheRun) {
    // The write returns something true on failure. With a regular file where a folder is needed,
    // the pictures' folder cannot be made whatever rights the user has.
    ASSERT_FALSE(AtomicFile::write(out / "file", "plain"));
    const std::string dir = (out / "file" / "pictures").string();
    auto a = ask(dir);
    a.looks = {"dark", "light"};
    auto r = render(a);
    r->startIfAsked();
    ASSERT_TRUE(MainQueue::runUntil([&] { return quit.status.has_value(); }, 120));
    EXPECT_EQ(*quit.status, 1) << "a run that drew nothing is no success";
    const auto pictures = expectedPictures(dir);
    // Read from the render itself, since the list could not be written to this folder either.
    ASSERT_EQ(r->lines().size(), 11u);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(r->lines()[i], "FAIL " + pictures[i] + " did not render");
    EXPECT_TRUE(r->lines()[10].starts_with("done "));
    EXPECT_FALSE(fs::exists(fs::path(dir) / "done.txt"));
    EXPECT_EQ(logged.size(), 11u) << "the lines are still logged";
}

TEST_F(ComingSoonRenderTest, ALookWithNoScreenFailsItsPicturesAndTheRun) {
    noLightScreen = true;
    const std::string dir = (out / "half").string();
    auto r = render(ask(dir));
    r->startIfAsked();
    ASSERT_TRUE(MainQueue::runUntil([&] { return quit.status.has_value(); }, 120));
    EXPECT_EQ(*quit.status, 1);
    const auto pictures = expectedPictures(dir);
    ASSERT_EQ(r->lines().size(), 11u);
    // The dark half comes out whole, and the failed half after it still gets a line for each
    // picture.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r->lines()[i], "wrote " + pictures[i]);
    for (std::size_t i = 5; i < 10; ++i) EXPECT_EQ(r->lines()[i], "FAIL " + pictures[i] + " did not render");
    EXPECT_TRUE(fs::exists(fs::path(dir) / "done.txt")) << "the list is still written";
}

}  // namespace
}  // namespace orlen
