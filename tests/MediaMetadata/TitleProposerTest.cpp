/*
 * Runs lambdas through BlockingModel::run and checks the ModelAnswer that comes back, then checks
 * the title proposer, whose answers have the same type. The time-out tests use operations that
 * wait for a stop request, or for a future the test releases, so that the deadline passes before
 * they end. The proposer tests need no working model: they cover the answer given without one and
 * the steps around a model call, from prompt text to Reading to candidates, and from ModelError to
 * a declined or failed answer. The last test redirects the log and has to reset the sink before
 * its own vector goes away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>

#include "MediaMetadata/OnDeviceTitleProposer.hpp"
#include "MediaMetadata/TitleProposer.hpp"
#include "Platform/Log.hpp"

namespace orlen {
namespace {

using Candidates = std::vector<TitleCandidate>;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Waits until `stop` is requested, however long that takes.
void waitForStop(std::stop_token stop) {
    // The mutex and condition variable are local, so nobody can notify them. The predicate is
    // always false too, which leaves the stop token as the one thing that ends this wait. If stop
    // was requested beforehand, the wait returns at once.
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait(lock, stop, [] { return false; });
}

TEST(BlockingModel, AnswersAndRefusalsComeBackUnchanged) {
    EXPECT_EQ(BlockingModel::run<bool>(1, [](std::stop_token) { return ModelAnswer<bool>::answer(true); }),
              ModelAnswer<bool>::answer(true));
    EXPECT_EQ(BlockingModel::run<bool>(1, [](std::stop_token) { return ModelAnswer<bool>::declined("refused"); }),
              ModelAnswer<bool>::declined("refused"));
    EXPECT_EQ(BlockingModel::run<bool>(1, [](std::stop_token) { return ModelAnswer<bool>::failed("broken"); }),
              ModelAnswer<bool>::failed("broken"));
    // An operation that ends without an answer.
    EXPECT_EQ(BlockingModel::run<bool>(1, [](std::stop_token) -> ModelAnswer<bool> { throw std::runtime_error("x"); }),
              ModelAnswer<bool>::failed("no answer"));
}

TEST(BlockingModel, ATimeOutStopsTheOperationAndDropsItsLateAnswer) {
    std::promise<void> sawStop;
    auto stopped = sawStop.get_future();
    auto start = Clock::now();
    // 2.9 is chosen to tell the real wait from the text about it: the call has to last the full
    // 2.9 s, while the message cuts the number to whole seconds and says 2.
    auto answer = BlockingModel::run<Candidates>(2.9, [&sawStop](std::stop_token stop) {
        waitForStop(stop);
        sawStop.set_value();
        // Reached only after the stop request, so this answer is late and must not replace the
        // time-out that the caller gets.
        return ModelAnswer<Candidates>::answer({{"Late", std::nullopt}});
    });
    EXPECT_GE(since(start), 2.9);
    EXPECT_EQ(answer, ModelAnswer<Candidates>::failed("timed out after 2 s"));
    // The operation is asked to stop; its answer, stored in a slot this call
    // no longer reads, goes nowhere.
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(BlockingModel, TheSlotOutlivesTheCaller) {
    // The operation ends long after the call returned and still finds its slot.
    std::promise<void> release, done;
    auto finished = done.get_future();
    {
        // The operation holds its own copy of the pointer to the gate, so the gate is still there
        // after this block has ended. `done` is captured by reference and therefore has to live in
        // the outer scope.
        auto gate = std::make_shared<std::shared_future<void>>(release.get_future().share());
        // The stop token is ignored here, so the request made at the time-out cannot end the
        // operation. It stays blocked until the test sets `release`. The 0.05 s are cut to 0 in
        // the text checked below.
        auto answer = BlockingModel::run<bool>(0.05, [gate, &done](std::stop_token) {
            gate->wait();
            done.set_value();
            return ModelAnswer<bool>::answer(true);
        });
        EXPECT_EQ(answer.kind(), ModelAnswer<bool>::Kind::failed);
        EXPECT_EQ(answer.text(), "timed out after 0 s");
    }
    // Set after the inner block, so the operation produces its answer when the caller's `answer`
    // no longer exists.
    release.set_value();
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(BlockingModel, ATimeOutThatIsNoNumberOfSecondsFailsAtOnce) {
    bool ran = false;
    // Besides NaN and the infinities, 9.3e18 is refused in both directions: it lies past the range
    // of a signed 64-bit integer, which ends near 9.22e18. The 9e18 used further down is still
    // inside that range and is accepted.
    for (double t : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 9.3e18, -9.3e18}) {
        auto answer = BlockingModel::run<bool>(t, [&ran](std::stop_token) {
            ran = true;
            return ModelAnswer<bool>::answer(true);
        });
        EXPECT_EQ(answer, ModelAnswer<bool>::failed("invalid time-out")) << t;
    }
    // The refusal has to come before the operation is started, not merely before its answer is
    // used.
    EXPECT_FALSE(ran);
    // A huge but valid time-out waits without a deadline for the answer.
    EXPECT_EQ(BlockingModel::run<bool>(9e18, [](std::stop_token) { return ModelAnswer<bool>::answer(false); }),
              ModelAnswer<bool>::answer(false));
    // A time-out already past asks the operation to stop at once.
    EXPECT_EQ(BlockingModel::run<bool>(-9e18, [](std::stop_token stop) {
                  // This returns only if stop is requested, so the case would hang instead of
                  // failing if a time-out in the past did not request it.
                  waitForStop(stop);
                  return ModelAnswer<bool>::answer(true);
              }).kind(),
              ModelAnswer<bool>::Kind::failed);
    EXPECT_EQ(BlockingModel::timedOutText(8), "timed out after 8 s");
    // The seconds are cut, not rounded: 8.99 gives 8.
    EXPECT_EQ(BlockingModel::timedOutText(8.99), "timed out after 8 s");
}

TEST(OnDeviceTitleProposer, WithoutAModelEveryQuestionFailsAtOnce) {
    // A precondition for the rest of this test: where a model is available, the fixed "model
    // unavailable" answers below do not hold.
    EXPECT_FALSE(OnDeviceTitleProposer::available());
    OnDeviceTitleProposer proposer;
    auto start = Clock::now();
    EXPECT_EQ(proposer.propose("Jaws.1975.mkv", {}), ModelAnswer<Candidates>::failed("model unavailable"));
    EXPECT_EQ(proposer.isRelease("Jaws.1975.mkv", {}), ModelAnswer<bool>::failed("model unavailable"));
    EXPECT_EQ(proposer.reading("Jaws.1975.mkv"), "model unavailable");
    // All three questions together stay under one second, so none of them waits for a time-out
    // first.
    EXPECT_LT(since(start), 1.0);
}

TEST(OnDeviceTitleProposer, PromptAndInstructions) {
    // The first line repeats the name untouched. The second drops the extension, turns dots and
    // underscores into spaces and splits where a small letter meets a capital, so "KnightRises"
    // becomes "Knight Rises".
    EXPECT_EQ(OnDeviceTitleProposer::prompt("The.Dark_KnightRises.2012.mkv"),
              "Filename: The.Dark_KnightRises.2012.mkv\nWords: The Dark Knight Rises 2012");
    // No other cleaning: white space stays as it is, runs of separators are one space.
    EXPECT_EQ(OnDeviceTitleProposer::prompt(" a.._b  cD.mkv"), "Filename:  a.._b  cD.mkv\nWords:  a b  c D");
    EXPECT_EQ(OnDeviceTitleProposer::prompt("noext"), "Filename: noext\nWords: noext");
    std::string text = OnDeviceTitleProposer::instructions;
    // Two line breaks and none at the end make exactly three lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_NE(text.back(), '\n');
    EXPECT_TRUE(text.starts_with("You read video filenames and return the film or show title written in them"));
    EXPECT_TRUE(text.ends_with("\"skiing in tahoe 2014.mp4\" -> false."));
}

TEST(OnDeviceTitleProposer, ReadingsBecomeCandidates) {
    using Reading = OnDeviceTitleProposer::Reading;
    // Title and year are trimmed, and a blank year becomes no year. A reading that is no release,
    // or whose title is blank, gives an empty list that still counts as an answer, not as a
    // refusal or a failure.
    const std::pair<Reading, Candidates> cases[] = {
        {{true, "  Jaws \n", " 1975 "}, {{"Jaws", "1975"}}},
        {{true, "Jaws", ""}, {{"Jaws", std::nullopt}}},
        {{true, "Jaws", "  "}, {{"Jaws", std::nullopt}}},
        {{false, "Jaws", "1975"}, {}},
        {{true, "   ", "1975"}, {}},
    };
    for (auto& [reading, expected] : cases)
        EXPECT_EQ(OnDeviceTitleProposer::candidates(reading), ModelAnswer<Candidates>::answer(expected))
            << reading.title;

    // The description shows the reading as it came, with the leading space in the title; trimming
    // belongs to candidates().
    EXPECT_EQ(OnDeviceTitleProposer::describe(Reading{true, " Jaws", "1975"}),
              "isRelease=true title=\u201C Jaws\u201D year=\u201C1975\u201D");
    EXPECT_EQ(OnDeviceTitleProposer::describe(OnDeviceTitleProposer::ModelError{{}, "boom"}), "error: boom");

    auto content = json::Value::parse(R"({"isRelease":true,"title":"Jaws","year":"1975"})");
    EXPECT_EQ(Reading::fromContent(content), (Reading{true, "Jaws", "1975"}));
    EXPECT_EQ(Reading::fromContent(Reading{false, "a", ""}.content()), (Reading{false, "a", ""}));
    // In turn: a missing field, text in place of a boolean, a number in place of the year's text,
    // and an array in place of an object. Nothing is converted; each yields no reading.
    for (const char* bad : {R"({"title":"Jaws","year":"1975"})", R"({"isRelease":"yes","title":"Jaws","year":""})",
                            R"({"isRelease":true,"title":"Jaws","year":1975})", R"([])"})
        EXPECT_FALSE(Reading::fromContent(json::Value::parse(bad))) << bad;
    auto schema = Reading::schema();
    EXPECT_EQ(schema["type"], "Reading");
    // Asserted, because the lines below index into the properties and rely on their order.
    ASSERT_EQ(schema["properties"].size(), 3u);
    EXPECT_EQ(schema["properties"][0]["name"], "isRelease");
    EXPECT_EQ(schema["properties"][2]["description"], Reading::yearDescription);
}

TEST(OnDeviceTitleProposer, ErrorsAreToldApartAndLogged) {
    std::vector<std::string> lines;
    // The sink takes a plain function and a context pointer, so the lambda captures nothing and
    // gets the vector through `to`.
    Log::setSink([](std::string_view line, void* to) { static_cast<std::vector<std::string>*>(to)->emplace_back(line); },
                 &lines);
    using Error = OnDeviceTitleProposer::ModelError;
    using Kind = Error::Kind;
    // Refusal, guardrail and unsupported language mean that the model declined; any other error is
    // a failure. Each call also writes one log line, which the checks on `lines` count.
    EXPECT_EQ(OnDeviceTitleProposer::classify<bool>(Error{Kind::refusal, "refused"}),
              ModelAnswer<bool>::declined("refused"));
    EXPECT_EQ(OnDeviceTitleProposer::classify<bool>(Error{Kind::guardrailViolation, "guardrail"}),
              ModelAnswer<bool>::declined("guardrail"));
    EXPECT_EQ(OnDeviceTitleProposer::classify<Candidates>(Error{Kind::unsupportedLanguageOrLocale, "lang"}),
              ModelAnswer<Candidates>::declined("lang"));
    EXPECT_EQ(OnDeviceTitleProposer::classify<bool>(Error{Kind::other, "context window exceeded"}),
              ModelAnswer<bool>::failed("context window exceeded"));
    // Done before any assertion can leave the test, since the sink still points at the local
    // vector.
    Log::setSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "metadata on-device title model: refused");
    EXPECT_EQ(lines[3], "metadata on-device title model: context window exceeded");
}

}  // namespace
}  // namespace orlen
