// The session without GTK: its context is a surfaceless EGL one, its frames
// come from the real libmpv or from a stand-in that fails on demand; the main
// loop is GLib's default context.
#include <atomic>
#include <chrono>
#include <stdexcept>

#include <glib.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "MediaEngine/EngineTestSupport.hpp"
#include "MediaEngine/SurfacelessGL.hpp"
#include "OrlenApp/QuickPlayer/QuickGLSession.hpp"
#include "Platform/MainQueue.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"

namespace orlen {
namespace {

constexpr double ceiling = 30;

class EGLSessionContext final : public QuickGLContext {
public:
    explicit EGLSessionContext(test::SurfacelessGL& gl) : gl_(gl) {}
    void makeCurrent() override { gl_.makeCurrent(); }
    void clearCurrent() override { eglMakeCurrent(gl_.display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    std::function<void()> saveCurrent() override {
        EGLContext current = eglGetCurrentContext();
        EGLDisplay display = eglGetCurrentDisplay();
        return [current, display] {
            if (current != EGL_NO_CONTEXT) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, current);
        };
    }
    int makes = 0;

private:
    test::SurfacelessGL& gl_;
};

// Frames on demand: announces when told, renders with the result asked for.
class StandInSource final : public QuickFrameSource {
public:
    bool due = false;
    bool alwaysDue = false;
    std::int32_t result = 0;
    int renders = 0;
    // What outlives the source (the session drops it at detach).
    struct Tally {
        int renders = 0;
        bool freed = false;
    };
    std::shared_ptr<Tally> tally = std::make_shared<Tally>();
    std::function<void()> update;

    std::function<void()> onAsked;
    bool needsFrame() override {
        if (onAsked) onAsked();
        bool answer = due || alwaysDue;
        due = false;
        return answer;
    }
    bool updateOnRender = false;  // libmpv announcing while it is drawn
    // Every turn of the source counts in `renders`; the ones that drew in
    // `drawings`, the hidden ones that only kept the frames' time in `passes`.
    int drawings = 0;
    int passes = 0;
    std::int32_t render(int, int, int, bool) override {
        ++drawings;
        return turn();
    }
    std::int32_t pass(int, int, int) override {
        ++passes;
        return turn();
    }
    std::int32_t turn() {
        ++renders;
        ++tally->renders;
        if (updateOnRender && update) update();
        return result;
    }
    void reportSwap() override {}
    void setUpdateHandler(std::function<void()> handler) override { update = std::move(handler); }
    void free() override { tally->freed = true; }
    void announce() {
        due = true;
        if (update) update();
    }
};

struct GLFixture {
    test::SurfacelessGL gl{64, 36};
    std::vector<std::string> marks;
    std::vector<std::pair<std::int32_t, bool>> errors;
    int firstFrames = 0;
    int rehearsed = 0;

    std::shared_ptr<QuickGLSession> session(double grace = 0.05, std::shared_ptr<Clock> clock = Clock::system()) {
        QuickGLSession::Options options;
        options.onScreenGrace = grace;
        options.clock = std::move(clock);
        options.timingMark = [this](const std::string& line) { marks.push_back(line); };
        options.renderError = [this](std::int32_t code, bool persistent) { errors.emplace_back(code, persistent); };
        options.firstFrameDrawn = [this] { ++firstFrames; };
        options.rehearsalDrawn = [this] { ++rehearsed; };
        return QuickGLSession::make(std::make_unique<EGLSessionContext>(gl), false, options);
    }
    // Attaches a stand-in that the test keeps a pointer to.
    StandInSource* attachStandIn(QuickGLSession& s) {
        StandInSource* raw = nullptr;
        s.attach([&] {
            auto source = std::make_unique<StandInSource>();
            raw = source.get();
            return source;
        });
        return raw;
    }
};

bool runUntil(const std::function<bool()>& done) { return MainQueue::runUntil(done, ceiling); }

// Runs the main loop until a timer started now has fired after `seconds`:
// whatever was due before it has run.
void runPast(double seconds) {
    bool fired = false;
    MainQueue::after(seconds, [&] { fired = true; });
    EXPECT_TRUE(runUntil([&] { return fired; }));
}

TEST(QuickGLSession, SoftwareRenderersAreKnownByName) {
    EXPECT_TRUE(QuickGLSession::isSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(QuickGLSession::isSoftwareRenderer("Software Rasterizer (swrast)"));
    EXPECT_FALSE(QuickGLSession::isSoftwareRenderer("AMD Radeon RX 6600 (radeonsi, navi23)"));
}

// Cairo draws the windows only on software OpenGL, and never over what the
// person chose.
TEST(QuickGLSession, TheWindowRendererFollowsTheOpenGL) {
    struct Case {
        std::optional<std::string> chosen;
        bool software;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, true, "cairo"}, {"", true, "cairo"},          {std::nullopt, false, std::nullopt},
        {"ngl", true, std::nullopt},   {"cairo", false, std::nullopt}, {"gl", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("(unset)") + (c.software ? ", software" : ", accelerated"));
        EXPECT_EQ(QuickGLSession::windowRendererFor(c.chosen, c.software), c.expected);
    }
}

// Without a GPU device and with no renderer chosen the toolkit starts no
// OpenGL at all; with one chosen, GLX straight away only where the toolkit
// would end there anyway (X11 with GLX). Flags already set, or a GPU device,
// leave the toolkit its own way.
TEST(QuickGLSession, TheToolkitsOpenGLWithoutAGPUDevice) {
    struct Case {
        std::optional<std::string> chosen;
        bool rendererChosen, wayland, gpu, glx;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, false, false, false, true, "gl-disable"},  {"", false, true, false, false, "gl-disable"},
        {std::nullopt, false, false, true, true, std::nullopt},   {"nograbs", false, false, false, true, std::nullopt},
        {std::nullopt, true, false, false, true, "gl-glx"},       {"", true, false, false, true, "gl-glx"},
        {"gl-egl", true, false, false, true, std::nullopt},       {std::nullopt, true, false, true, true, std::nullopt},
        {std::nullopt, true, false, false, false, std::nullopt},  {std::nullopt, true, true, false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("(unset)") + (c.rendererChosen ? ", renderer chosen" : "") +
                     (c.wayland ? ", wayland" : "") + (c.gpu ? ", gpu" : "") + (c.glx ? ", glx" : ""));
        EXPECT_EQ(QuickGLSession::toolkitDebugFor(c.chosen, c.rendererChosen, c.wayland, c.gpu, c.glx), c.expected);
    }
}

TEST(QuickGLSession, AVisibleWindowThatNeverDrawsIsBackedUpAndKeepsPace) {
    GLFixture f;
    auto session = f.session();
    session->bindView([] {});  // the view never draws
    auto options = QuickPlayerEngine::baseOptions(100);
    options.insert(options.end(), {{"ao", "null"}, {"hwdec", "no"}});
    auto engine = QuickPlayerEngine::make(options);
    session->attach([&] { return frameSourceOf(engine->makeOpenGLRenderContext(quickGLProcAddress)); });
    session->setVisible(true);
    engine->load(MediaURL::file(test::engineMedia("long.mp4")), 0);
    ASSERT_TRUE(runUntil([&] { return engine->timePosition().value_or(0) > 1; }));
    double startPosition = *engine->timePosition();
    auto startWall = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil([&] { return engine->timePosition().value_or(0) > startPosition + 3; }));
    double played = *engine->timePosition() - startPosition;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - startWall).count();
    EXPECT_NEAR(played / wall, 1.0, 0.1) << played << " s played in " << wall << " s";
    engine->pause(true);
    // Every announced frame is drawn hidden once its check has run. A frame
    // announced before the previous one's check fired stands for both, which
    // happens only when libmpv gave up waiting for the older one (it waits
    // 0.2 s, which a loaded machine's main loop can miss): each such frame is
    // in libmpv's count of dropped frames.
    ASSERT_TRUE(runUntil([&] { return !session->counters().owed; }));
    auto counts = session->counters();
    EXPECT_GT(counts.announcements, 30);
    EXPECT_LE(counts.announcements - counts.hiddenDraws, engine->int64Property("frame-drop-count").value_or(0))
        << counts.hiddenDraws << " of " << counts.announcements << " drawn";
    EXPECT_LE(counts.hiddenDraws, counts.announcements);
    EXPECT_EQ(counts.backstopDraws, counts.hiddenDraws);
    EXPECT_EQ(f.marks, (std::vector<std::string>{"a visible window did not draw a frame within 50 ms; drawn hidden"}));
    EXPECT_EQ(f.firstFrames, 0);
    session->detach();
}

TEST(QuickGLSession, TheLineNamesTheGraceAndANewerFrameVoidsTheOlderCheck) {
    GLFixture f;
    auto session = f.session(0.08);
    auto* source = f.attachStandIn(*session);
    session->setVisible(true);
    source->announce();
    ASSERT_TRUE(runUntil([&] { return session->counters().announcements == 1; }));  // a check for generation 1
    source->announce();  // generation 2 before the first check fires
    runPast(0.3);
    auto counts = session->counters();
    EXPECT_EQ(counts.announcements, 2);
    EXPECT_EQ(counts.backstopDraws, 1);
    EXPECT_EQ(f.marks, (std::vector<std::string>{"a visible window did not draw a frame within 80 ms; drawn hidden"}));
    session->detach();
}

TEST(QuickGLSession, FailuresAreReportedOnceThenGivenUpAfterASecond) {
    GLFixture f;
    auto session = f.session();
    auto* source = f.attachStandIn(*session);
    source->result = -1;
    source->announce();  // hidden: drawn at once, fails, retried every 20 ms
    ASSERT_TRUE(runUntil([&] { return session->hasGivenUp(); }));
    runPast(0.1);
    EXPECT_EQ(f.errors, (std::vector<std::pair<std::int32_t, bool>>{{-1, false}, {-1, true}}));
    EXPECT_GT(source->renders, 10);  // about one a 20 ms for a second
    int renders = source->renders;
    source->announce();
    runPast(0.1);
    EXPECT_EQ(source->renders, renders);  // given up: no more rendering
    // The view's draw clears to black.
    f.gl.makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, f.gl.framebuffer());
    glViewport(0, 0, 64, 36);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    session->draw();
    auto pixels = f.gl.readPixels();
    EXPECT_EQ((std::vector<std::uint8_t>{pixels[0], pixels[1], pixels[2]}), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(source->renders, renders);
    session->detach();
}

TEST(QuickGLSession, ASecondRunOfFailuresIsNotReported) {
    GLFixture f;
    auto clock = std::make_shared<ManualClock>();
    auto session = f.session(0.05, clock);
    auto* source = f.attachStandIn(*session);
    source->result = -1;
    source->announce();
    EXPECT_TRUE(runUntil([&] { return !f.errors.empty(); }));
    source->result = 0;  // the retry succeeds
    ASSERT_TRUE(runUntil([&] { return session->counters().hiddenDraws >= 2 && source->result == 0 && source->renders >= 2; }));
    runPast(0.05);
    source->result = -1;
    source->announce();
    runPast(0.1);
    clock->advance(0.5);  // the second run is young: no give-up
    runPast(0.05);
    EXPECT_EQ(f.errors, (std::vector<std::pair<std::int32_t, bool>>{{-1, false}}));
    EXPECT_FALSE(session->hasGivenUp());
    clock->advance(0.6);  // 1.1 s since the second run began
    ASSERT_TRUE(runUntil([&] { return session->hasGivenUp(); }));
    runPast(0.05);
    EXPECT_EQ(f.errors, (std::vector<std::pair<std::int32_t, bool>>{{-1, false}, {-1, true}}));
    session->detach();
}

TEST(QuickGLSession, HidingWhileOwedDrawsHiddenAtOnce) {
    GLFixture f;
    auto session = f.session(30);  // no backstop within the test
    auto* source = f.attachStandIn(*session);
    session->setVisible(true);
    source->announce();
    runPast(0.05);
    EXPECT_EQ(session->counters().hiddenDraws, 0);
    const int drawn = source->drawings;
    session->setVisible(false);
    g_main_context_iteration(nullptr, FALSE);  // one turn of the main loop
    EXPECT_EQ(session->counters().hiddenDraws, 1);
    // Nobody sees a hidden surface: its turn keeps the frames' time and
    // draws nothing.
    EXPECT_EQ(source->passes, 1);
    EXPECT_EQ(source->drawings, drawn) << "a hidden turn drew a frame nobody sees";
    // Shown again, the view's next draw puts the current frame on screen.
    session->setVisible(true);
    source->due = true;
    EXPECT_TRUE(session->canDraw());
    session->draw();
    EXPECT_EQ(source->drawings, drawn + 1);
    session->detach();
}

// One view draws a session at a time: a second view bound over the first,
// or an empty request, is refused rather than silently replacing it; once
// unbound, the old view gets no more requests and a new one may bind.
TEST(QuickGLSession, OneViewIsBoundAtATime) {
    GLFixture f;
    auto session = f.session(30);
    int first = 0, second = 0;
    EXPECT_THROW(session->bindView({}), std::logic_error);
    session->bindView([&] { ++first; });
    EXPECT_THROW(session->bindView([&] { ++second; }), std::logic_error);
    session->setVisible(true);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    session->unbindView();
    session->requestRedraw();
    EXPECT_EQ(first, 1);
    session->bindView([&] { ++second; });
    session->requestRedraw();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    session->detach();
}

// A visible view that rehearses: its frames go to the hidden target, a draw
// of the view during the rehearsal is no first frame, and a frame still owed
// when it ends is drawn hidden and forgotten; the first frame on screen is
// the next one announced.
TEST(QuickGLSession, ARehearsalDrawsHiddenAndLeavesTheFirstFrameToWhatFollows) {
    GLFixture f;
    auto session = f.session(30);
    int wanted = 0;
    int& rehearsed = f.rehearsed;
    session->bindView([&] { ++wanted; });
    auto* source = f.attachStandIn(*session);
    session->setVisible(true);
    session->setRehearsing(true);
    wanted = 0;
    source->announce();
    ASSERT_TRUE(runUntil([&] { return rehearsed == 1; }));
    EXPECT_EQ(session->counters().hiddenDraws, 1);
    EXPECT_EQ(wanted, 0);

    // The toolkit draws the view meanwhile (a resize): no first frame.
    source->due = true;
    EXPECT_TRUE(session->canDraw());
    session->draw();
    runPast(0.02);
    EXPECT_EQ(f.firstFrames, 0);

    // Owed as the rehearsal ends: drawn hidden, not shown afterwards.
    source->due = true;
    session->canDraw();  // notes the announcement, as a draw would
    session->setRehearsing(false);
    EXPECT_EQ(session->counters().hiddenDraws, 2);
    // The rehearsal's frame was drawn (it readies the drawing); the one
    // owed after it only kept its time.
    EXPECT_EQ(source->passes, 1);
    EXPECT_FALSE(session->counters().owed);
    EXPECT_FALSE(session->canDraw());
    EXPECT_EQ(rehearsed, 1);

    source->announce();
    ASSERT_TRUE(runUntil([&] { return wanted > 0; }));
    EXPECT_TRUE(session->canDraw());
    session->draw();
    ASSERT_TRUE(runUntil([&] { return f.firstFrames == 1; }));
    EXPECT_EQ(session->counters().hiddenDraws, 2);
    session->detach();
}

TEST(QuickGLSession, DetachDrainsFreesAndEndsAttaching) {
    GLFixture f;
    auto session = f.session();
    auto* source = f.attachStandIn(*session);
    source->alwaysDue = true;  // an engine with frames in flight for ever
    source->updateOnRender = true;  // and announcing during the detach
    auto tally = source->tally;
    session->detach();  // the drain stops at its bound
    EXPECT_TRUE(tally->freed);
    EXPECT_GT(tally->renders, 1);
    bool made = false;
    session->attach([&] {
        made = true;
        return std::make_unique<StandInSource>();
    });
    EXPECT_FALSE(made);
    int renders = tally->renders;
    session.reset();  // the services posted during the detach find no session
    runPast(0.05);
    EXPECT_EQ(tally->renders, renders);
}

// An engine that never announced a frame (a player that showed no video)
// has nothing in flight: the detach frees it without polling for frames.
// One that announced a frame just now is drained until it has been quiet a
// while; one whose last frame came longer ago than that (a picture standing
// still, the warm-up's frame) has had its quiet and is freed at once.
TEST(QuickGLSession, DetachDrainsOnlyAnEngineThatAnnouncedFramesLately) {
    struct Case {
        const char* name;
        bool announceFirst;
        double quietAfter;  // seconds on the session's clock before the detach
        bool polled;
    };
    for (const Case& c : {Case{"never announced", false, 0, false}, Case{"announced just now", true, 0, true},
                          Case{"announced a second ago", true, 1.0, false}}) {
        SCOPED_TRACE(c.name);
        GLFixture f;
        auto clock = std::make_shared<ManualClock>();
        auto session = f.session(0.05, clock);
        auto* source = f.attachStandIn(*session);
        if (c.announceFirst) {
            source->announce();  // hidden: drawn at once
            ASSERT_TRUE(runUntil([&] {
                auto counted = session->counters();
                return counted.announcements == 1 && !counted.owed;
            }));
        }
        clock->advance(c.quietAfter);
        int asked = 0;
        auto counting = source->tally;
        source->onAsked = [&asked] { ++asked; };
        session->detach();
        EXPECT_TRUE(counting->freed);
        // Once on arrival and once more in the drain: a third question is a wait.
        EXPECT_EQ(asked > 2, c.polled) << asked << " questions";
    }
}

TEST(QuickGLSession, PostsPendingWhenTheSessionGoesTouchNothing) {
    GLFixture f;
    StandInSource* source;
    {
        auto session = f.session();
        source = f.attachStandIn(*session);
        session->setVisible(true);
        source->announce();  // a service posted, a backstop to be scheduled
        session->setVisible(false);
        session->detach();
        source = nullptr;
    }
    runPast(0.1);
    EXPECT_TRUE(f.errors.empty());
}

}  // namespace
}  // namespace orlen
