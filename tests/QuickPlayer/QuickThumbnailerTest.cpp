// Preview pictures: buckets and the in-flight rule, the bounded cache, which
// files get a generator, a film that goes away, rotation and fitting on real
// generated clips, and the newest request served first.
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "MediaEngine/EngineTestSupport.hpp"
#include "OrlenApp/QuickPlayer/QuickThumbnailer.hpp"
#include "Platform/MainQueue.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"

// Drives QuickThumbnailer in two ways: with a grabber factory of the test's own, so that reads can
// be recorded or held, and with its default grabber on real clips. A test asks on its own thread,
// and answers that are not cached arrive when MainQueue::runUntil turns the main queue. Grabbing
// happens on a worker thread, so what a grabber shares with the test is held by shared_ptr, and is
// guarded by a lock or read when the worker is idle. The expected times follow from 4 second
// buckets: a request is answered with the picture at the middle of its bucket.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Picture = QuickThumbnailer::Picture;

// Records the times asked for, then asks the real grabber.
class Recording final : public QuickFrameGrabber {
public:
    Recording(std::unique_ptr<QuickFrameGrabber> real, std::shared_ptr<std::vector<double>> asked)
        : real_(std::move(real)), asked_(std::move(asked)) {}
    std::optional<QuickPicture> grab(double seconds) override {
        asked_->push_back(seconds);  // one worker thread; read once it is idle
        return real_->grab(seconds);
    }

private:
    std::unique_ptr<QuickFrameGrabber> real_;
    // Shared with the test, because the thumbnailer owns this grabber and the list must stay
    // readable whatever becomes of it.
    std::shared_ptr<std::vector<double>> asked_;
};

// A grabber that makes a 4 x 2 picture at once, or holds the first request
// until released.
class Instant final : public QuickFrameGrabber {
public:
    // Where test and worker meet. The test sets `holding`; the worker reports `held` once it is
    // parked inside grab, and `closed` when the grabber is destroyed. One condition variable
    // serves both directions, so the waits have predicates and the wakes are notify_all.
    struct Gate {
        std::mutex lock;
        std::condition_variable wake;
        bool holding = false;
        bool held = false;
        bool closed = false;
        std::vector<double> asked;
    };
    explicit Instant(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    // The guard is a local of the body, so the mutex is unlocked before the member gate_ drops its
    // reference. The Gate therefore cannot be freed while still locked, even if this was its last
    // owner.
    ~Instant() override {
        std::lock_guard guard(gate_->lock);
        gate_->closed = true;
        gate_->wake.notify_all();
    }
    std::optional<QuickPicture> grab(double seconds) override {
        std::unique_lock guard(gate_->lock);
        // Noted before parking, so a held request already counts as asked.
        gate_->asked.push_back(seconds);
        if (gate_->holding) {
            gate_->held = true;
            gate_->wake.notify_all();
            // Waiting gives the lock back, which lets the test take it to clear `holding`.
            gate_->wake.wait(guard, [&] { return !gate_->holding; });
        }
        // Four bytes a pixel: 4 x 2 x 4 = 32.
        return QuickPicture{4, 2, std::vector<std::uint8_t>(32, 200)};
    }

private:
    std::shared_ptr<Gate> gate_;
};

// Gives a real clip a name of the test's choice, so that the extension varies while the content
// stays a readable film. A test can also delete the copy without touching the shared clip.
fs::path copyAs(const std::string& clip, const std::string& name) {
    auto dir = test::freshFolder("thumbs");
    fs::copy_file(test::engineMedia(clip), dir / name);
    return dir / name;
}

// 7.9 and 5.0 both fall in the bucket from 4 to 8, whose middle is 6.0, so the film is asked once,
// for 6.0.
TEST(QuickThumbnailer, OnePictureIsMadePerBucketAtItsMiddle) {
    auto asked = std::make_shared<std::vector<double>>();
    QuickThumbnailer thumbs(test::engineMedia("long.mp4"), [&](const fs::path& file) {
        return std::make_unique<Recording>(QuickThumbnailer::libavGrabber(file), asked);
    });
    ASSERT_TRUE(thumbs.hasGenerator());
    std::vector<Picture> first, second;
    int firstCalls = 0, secondCalls = 0;
    thumbs.image(7.9, [&](Picture p) { ++firstCalls, first.push_back(p); });
    thumbs.image(5.0, [&](Picture p) { ++secondCalls, second.push_back(p); });
    ASSERT_TRUE(MainQueue::runUntil([&] { return firstCalls == 1; }, test::engineWaitCeiling));
    // Gives a second answer, were one posted, its chance to arrive before secondCalls is checked.
    test::drainMainLoop();
    EXPECT_EQ(*asked, std::vector<double>{6.0});
    EXPECT_EQ(secondCalls, 0);  // the first request's delivery stands for it
    ASSERT_TRUE(first[0]);
    EXPECT_EQ(first[0]->get_width(), 160);
    EXPECT_EQ(first[0]->get_height(), 90);
    // Now cached: answered at once, nothing asked of the film.
    Picture again;
    // 4.0 is the lower edge of the same bucket. The callback runs inside image(), so no turn of
    // the main queue is needed before `again` is read.
    thumbs.image(4.0, [&](Picture p) { again = p; });
    EXPECT_EQ(again, first[0]);
    EXPECT_EQ(asked->size(), 1u);
}

TEST(QuickThumbnailer, TheCacheIsEmptiedWholeWhenItOverflows) {
    auto gate = std::make_shared<Instant::Gate>();
    QuickThumbnailer thumbs(copyAs("short.mp4", "film.mp4"),
                            [&](const fs::path&) { return std::make_unique<Instant>(gate); });
    int delivered = 0;
    for (int k = 0; k < 240; ++k) {
        // k * 4 + 1 lies in bucket k, so each round needs a new picture. Waiting for it before the
        // next request keeps requests from overtaking one another, which would give an empty
        // picture and leave the count short.
        thumbs.image(k * 4.0 + 1, [&](Picture p) { delivered += p ? 1 : 0; });
        ASSERT_TRUE(MainQueue::runUntil([&] { return delivered == k + 1; }, 30));
    }
    EXPECT_EQ(thumbs.cached(), 240u);
    thumbs.image(240 * 4.0 + 1, [&](Picture p) { delivered += p ? 1 : 0; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return delivered == 241; }, 30));
    // The 241st picture is delivered but not kept: the count drops to 0, not to 1.
    EXPECT_EQ(thumbs.cached(), 0u);
}

TEST(QuickThumbnailer, OnlyRegularFilesOfTheFilmKindsGetAGenerator) {
    auto mkv = copyAs("short.mp4", "film.MKV");
    QuickThumbnailer none(mkv);
    EXPECT_FALSE(none.hasGenerator());
    bool answered = false;
    // Starts as a real picture, so that the empty answer shows as a change.
    Picture picture = QuickThumbnailer::texture({1, 1, {0, 0, 0, 255}});
    none.image(1, [&](Picture p) { answered = true, picture = p; });
    EXPECT_TRUE(answered);  // at once, with nothing
    EXPECT_FALSE(picture);

    QuickThumbnailer mov(copyAs("long.mp4", "film.MoV"));
    EXPECT_TRUE(mov.hasGenerator());
    Picture made;
    mov.image(30, [&](Picture p) { made = p, answered = true; });
    // Still true from the request above. Cleared after asking, which loses nothing, since a
    // picture given within the call would show in `made`.
    answered = false;
    ASSERT_TRUE(MainQueue::runUntil([&] { return answered || made; }, test::engineWaitCeiling));
    EXPECT_TRUE(made);

    auto dir = test::freshFolder("fifo");
    // Opening a FIFO for reading blocks until a writer comes, so the file's type has to rule it
    // out, although its name ends in .mp4.
    ASSERT_EQ(mkfifo((dir / "film.mp4").c_str(), 0600), 0);
    QuickThumbnailer fifo(dir / "film.mp4");
    EXPECT_FALSE(fifo.hasGenerator());
    QuickThumbnailer missing(dir / "gone.mp4");
    EXPECT_FALSE(missing.hasGenerator());

    // Judged by name alone, as these files do not exist: the last extension counts, in either
    // case, and a bare "mp4" has none.
    for (auto [name, reads] : std::vector<std::pair<const char*, bool>>{
             {"a.mp4", true}, {"a.M4V", true}, {"a.3gp", true}, {"a.QT", true}, {"a.mov.txt", false},
             {"mp4", false}, {"a.webm", false}})
        EXPECT_EQ(QuickThumbnailer::readsKind(name), reads) << name;
}

TEST(QuickThumbnailer, AFilmThatIsGoneGivesNoPicture) {
    auto film = copyAs("long.mp4", "film.mp4");
    QuickThumbnailer thumbs(film);
    ASSERT_TRUE(thumbs.hasGenerator());
    // Removed only after the generator was granted, so the failure comes when the picture is read
    // and not at construction.
    fs::remove(film);
    bool answered = false;
    Picture picture;
    thumbs.image(10, [&](Picture p) { answered = true, picture = p; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return answered; }, test::engineWaitCeiling));
    EXPECT_FALSE(picture);
    // A failed bucket must leave the in-flight set, since a request for a bucket in flight gets no
    // answer of its own. It is not cached either, so a later request can try again.
    EXPECT_EQ(thumbs.inFlight(), 0u);
    EXPECT_EQ(thumbs.cached(), 0u);
}

TEST(QuickThumbnailer, ATurnedFilmGivesAnUprightPictureWithinTheBounds) {
    // 160 x 90 with 4:3 pixels, turned a quarter: 90 wide, 213 high.
    QuickThumbnailer thumbs(test::engineMedia("rotated.mp4"));
    Picture picture;
    thumbs.image(0.5, [&](Picture p) { picture = p; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return bool(picture); }, test::engineWaitCeiling));
    EXPECT_EQ(picture->get_width(), 90);
    EXPECT_EQ(picture->get_height(), 213);

    // A large picture is fitted into 320 x 320 keeping its shape.
    auto dir = test::freshFolder("big");
    auto upright = dir / "upright.mp4", big = dir / "big.mp4";
    auto made = test::run({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                           "testsrc2=size=1280x720:rate=5:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                           "-pix_fmt", "yuv420p", upright.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    // ffmpeg 5.1 writes the rotation only when it copies the stream.
    made = test::run({"/usr/bin/ffmpeg", "-v", "error", "-i", upright.string(), "-c", "copy", "-metadata:s:v:0",
                      "rotate=90", big.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    QuickThumbnailer bigThumbs(big);
    Picture bigPicture;
    // The clip's ten frames run from 0 to 1.8 s, while the bucket's middle is 2.0, so a time past
    // the last frame must still give a picture.
    bigThumbs.image(1, [&](Picture p) { bigPicture = p; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return bool(bigPicture); }, test::engineWaitCeiling));
    EXPECT_LE(bigPicture->get_width(), 320);
    EXPECT_LE(bigPicture->get_height(), 320);
    // Taller than wide shows that the turn was applied: 1280 x 720 becomes 720 x 1280, which fits
    // as 180 x 320.
    EXPECT_GT(bigPicture->get_height(), bigPicture->get_width());
}

TEST(QuickThumbnailer, TheNewestRequestIsServedFirstAndOvertakenOnesGetNone) {
    auto gate = std::make_shared<Instant::Gate>();
    gate->holding = true;
    auto thumbs = std::make_unique<QuickThumbnailer>(copyAs("short.mp4", "film.mp4"),
                                                     [&](const fs::path&) { return std::make_unique<Instant>(gate); });
    std::map<int, Picture> answers;
    // Kept apart from `answers`, because reading answers[k] inserts an empty picture. This set
    // alone tells an empty answer from none at all.
    std::set<int> answered;
    // k is captured by value, since the callback runs after ask() has returned.
    auto ask = [&](int k) { thumbs->image(k * 4.0, [&, k](Picture p) { answers[k] = p, answered.insert(k); }); };
    ask(0);
    {
        std::unique_lock guard(gate->lock);
        // Bucket 0 must be inside grab before the others are asked, or a newer request could be
        // served ahead of it.
        ASSERT_TRUE(gate->wake.wait_for(guard, std::chrono::seconds(30), [&] { return gate->held; }));
    }
    ask(1);
    ask(2);
    ask(3);
    {
        std::lock_guard guard(gate->lock);
        gate->holding = false;
    }
    gate->wake.notify_all();
    ASSERT_TRUE(MainQueue::runUntil([&] { return answered.size() == 4; }, 30));
    EXPECT_TRUE(answers[0]);
    EXPECT_FALSE(answers[1]);
    EXPECT_FALSE(answers[2]);
    EXPECT_TRUE(answers[3]);
    {
        std::lock_guard guard(gate->lock);
        // Middles of buckets 0 and 3. The overtaken 1 and 2, at 6.0 and 10.0, never reached the
        // grabber.
        EXPECT_EQ(gate->asked, (std::vector<double>{2.0, 14.0}));
    }
    // Asked again, an overtaken bucket is made.
    ask(1);
    ASSERT_TRUE(MainQueue::runUntil([&] { return bool(answers[1]); }, 30));

    // Once the thumbnailer is gone nothing more is delivered.
    gate->holding = true;
    gate->held = false;
    ask(9);
    {
        std::unique_lock guard(gate->lock);
        ASSERT_TRUE(gate->wake.wait_for(guard, std::chrono::seconds(30), [&] { return gate->held; }));
    }
    // The worker is still parked in grab here and is released only below, so destruction must not
    // wait for it; a join would hang the test.
    thumbs.reset();
    {
        std::lock_guard guard(gate->lock);
        gate->holding = false;
    }
    gate->wake.notify_all();
    // The worker closes the film after its last answer was posted.
    {
        std::unique_lock guard(gate->lock);
        ASSERT_TRUE(gate->wake.wait_for(guard, std::chrono::seconds(30), [&] { return gate->closed; }));
    }
    // Runs whatever the worker posted, so an answer wrongly let through would be seen by the check
    // below.
    test::drainMainLoop();
    EXPECT_FALSE(answered.count(9));
}

}  // namespace
}  // namespace orlen
