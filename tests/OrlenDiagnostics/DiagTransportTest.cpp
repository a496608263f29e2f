// The report transport with the real uploader program against a loopback
// listener of the tests' own: the outcome table, retries, adoption of an
// upload whose application was killed, consent withdrawn mid-upload, spools
// edited behind its back, and where the uploader runs from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "DiagUploader/UploaderProgram.hpp"
#include "OrlenDiagnostics/DiagnosticsHub.hpp"
#include "Platform/ProcStatus.hpp"
#include "RecordingListener.hpp"
#include "TransportFixture.hpp"

namespace orlen {
namespace {

using test::createdReply;
using test::RecordingListener;
using test::statusReply;
using Kind = SendOutcome::Kind;

constexpr const char* validCode = R"({"code":"ABCD2345"})";

// A port nothing listens on.
int closedPort() {
    RecordingListener gone(std::string{});
    return gone.port;
}

namespace fs = std::filesystem;

struct DiagTransportTest : test::TransportFixture {};

TEST_F(DiagTransportTest, OutcomeTable) {
    struct Row {
        const char* name;
        std::string reply;
        SendOutcome first;  // what the waiter hears first
        bool stillSpooled;
    };
    const Row rows[] = {
        {"201 with a valid code", createdReply(validCode), SendOutcome::delivered("ABCD2345"), false},
        {"201 with an invalid code", createdReply(R"({"code":"ABC"})"), SendOutcome::malformedReply(), false},
        {"201 without a body", createdReply(""), SendOutcome::savedForRetry(), true},
        {"201 that is no JSON", createdReply("<html>ok</html>"), SendOutcome::savedForRetry(), true},
        {"201 cut short",
         "HTTP/1.1 201 Created\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" + std::string(40, ' '),
         SendOutcome::savedForRetry(), true},
        {"302", statusReply(302, "Location: http://127.0.0.1:1/elsewhere\r\n"), SendOutcome::refused(302), false},
        {"400", statusReply(400), SendOutcome::refused(400), false},
        {"404", statusReply(404), SendOutcome::refused(404), false},
    };
    std::size_t n = 0;
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingListener listener(row.reply);
        start(listener.port);
        const std::string name = "request-TABLE" + std::to_string(n);
        spool(name, DiagReason::userRequest);
        send(name);
        auto heard = waiters.waitFor(++n);
        ASSERT_EQ(heard.size(), n);
        EXPECT_EQ(heard.back(), (std::pair<std::string, SendOutcome>{name, row.first}));
        EXPECT_EQ(outbox.item(name).has_value(), row.stillSpooled);
        EXPECT_EQ(listener.requests().size(), 1u) << "a redirect was followed, or a report posted twice";
        if (row.first.kind == Kind::delivered) {
            EXPECT_EQ(codes.load().last->code, "ABCD2345");
        }
        transport->invalidate(true);
        transport.reset();
        outbox.remove(name);
    }
    EXPECT_FALSE(codes.load().lastAutomatic.has_value());
}

// Three transient failures: the waiters hear "saved for retry" twice and then
// "dropped"; the outcome function hears only the last, which counts as a
// dropped report.
TEST_F(DiagTransportTest, ThirdTransientFailureDrops) {
    RecordingListener listener(statusReply(503));
    auto counters = UsageCounters::make(diag / "usage.json", true, [] { return 1'700'000'000.0; }, {});
    transport = DiagTransport::make(
        config(listener.port), outbox, codes, [] { return 1'700'000'000.0; }, [] { return true; },
        [&](const std::string& name, DiagReason reason, const SendOutcome& outcome) {
            DiagnosticsHub::countOutcome(*counters, reason, outcome);
            told.add(name, outcome);
        });
    transport->activate({});
    spool("request-RETRY", DiagReason::userRequest);
    // A waiter hears one outcome and is forgotten; each one here adds the
    // next (on the transport's queue, before the retry can run).
    std::function<void(const SendOutcome&)> waiter = [&](const SendOutcome& outcome) {
        waiters.add("request-RETRY", outcome);
        if (outcome.kind == Kind::savedForRetry) transport->send("request-RETRY", waiter);
    };
    transport->send("request-RETRY", waiter);
    auto heard = waiters.waitFor(3);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].second, SendOutcome::savedForRetry());
    EXPECT_EQ(heard[1].second, SendOutcome::savedForRetry());
    EXPECT_EQ(heard[2].second, SendOutcome::dropped());
    EXPECT_EQ(told.waitFor(1), (std::vector<std::pair<std::string, SendOutcome>>{{"request-RETRY", SendOutcome::dropped()}}));
    EXPECT_EQ(listener.requests().size(), 3u);
    EXPECT_FALSE(outbox.item("request-RETRY"));
    EXPECT_EQ(counters->snapshot().failures["diagnostics-dropped"], 1);
}

// A spool changed behind the transport's back is checked again before it
// goes: a report that no longer reads as one is dropped, one whose valid text
// the scrubber flags is blocked; none is posted.
TEST_F(DiagTransportTest, EditedSpoolNeverPosted) {
    struct Row {
        const char* name;
        std::string body;
        std::set<Kind> outcomes;
    };
    auto edited = [](const char* from, const char* to) {
        std::string body = test::exampleBytes;
        body.replace(body.find(from), std::string_view(from).size(), to);
        return body;
    };
    const Row rows[] = {
        {"a home path", edited("Mac14,2", "/home/alice"), {Kind::blocked, Kind::dropped}},
        {"an address as the version", edited("2.3.1", "192.168.1.20"), {Kind::blocked}},
        {"no JSON", "{\"app\":", {Kind::dropped}},
    };
    RecordingListener listener(createdReply(validCode));
    start(listener.port);
    std::size_t n = 0;
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "request-EDITED" + std::to_string(n);
        // Spooled and edited in one step on the queue, so no drain comes between.
        std::promise<bool> edited;
        transport->onQueue([&] {
            auto item = outbox.enqueue(test::bundleFor(DiagReason::userRequest), name, 1'700'000'000.0, false);
            if (item) {
                std::ofstream out(item->bodyURL, std::ios::trunc | std::ios::binary);
                out << row.body;
            }
            edited.set_value(item.has_value());
        });
        ASSERT_TRUE(edited.get_future().get());
        send(name);
        auto heard = waiters.waitFor(++n);
        ASSERT_EQ(heard.size(), n);
        EXPECT_TRUE(row.outcomes.contains(heard.back().second.kind)) << static_cast<int>(heard.back().second.kind);
        EXPECT_FALSE(outbox.item(name));
    }
    EXPECT_TRUE(listener.requests().empty());
}

// The user turns automatic reports off while one uploads: it is cancelled
// and withheld, and a report the user asked for still goes.
TEST_F(DiagTransportTest, ConsentWithdrawnDuringAutomaticUpload) {
    RecordingListener listener([](std::size_t n) {
        return RecordingListener::Reply{createdReply(n == 1 ? R"({"code":"AAAA2222"})" : validCode), n == 1};
    });
    start(listener.port);
    spool("unclean-CRASHED", DiagReason::uncleanExit);
    send("unclean-CRASHED");
    ASSERT_TRUE(listener.waitFor(1));
    consent = false;
    transport->automaticReportsTurnedOff();
    EXPECT_EQ(waiters.waitFor(1).at(0), (std::pair<std::string, SendOutcome>{"unclean-CRASHED", SendOutcome::withheld()}));
    listener.release();
    spool("request-ASKED", DiagReason::userRequest);
    send("request-ASKED");
    auto heard = waiters.waitFor(2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], (std::pair<std::string, SendOutcome>{"request-ASKED", SendOutcome::delivered("ABCD2345")}));
    EXPECT_FALSE(outbox.item("unclean-CRASHED"));
    EXPECT_EQ(codes.load().last->code, "ABCD2345");
    EXPECT_FALSE(codes.load().lastAutomatic);
}

// The application is killed while its report uploads: the uploader finishes
// on its own, and the next transport adopts the upload and keeps its code,
// once; the service saw one request.
TEST_F(DiagTransportTest, UploadOutlivesAKilledApplication) {
    RecordingListener listener([](std::size_t) { return RecordingListener::Reply{createdReply(validCode), true}; });
    spool("request-SURVIVOR", DiagReason::userRequest);
    const auto c = config(listener.port);
    const std::vector<std::string> args = {DIAG_TRANSPORT_CHILD, diag.string(), std::to_string(listener.port),
                                           c.running.uploader.string(), c.running.runtimeDir.string(), "request-SURVIVOR"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ASSERT_TRUE(listener.waitFor(1));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(in[1]);
    listener.release();

    transport = make(config(listener.port));
    transport->activate({});
    auto heard = told.waitFor(1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (std::pair<std::string, SendOutcome>{"request-SURVIVOR", SendOutcome::delivered("ABCD2345")}));
    EXPECT_EQ(codes.load().last->code, "ABCD2345");
    EXPECT_FALSE(outbox.item("request-SURVIVOR"));
    // Nothing more comes: the journal is empty and no second request was made.
    transport->invalidate(false);
    EXPECT_TRUE(UploadJournal(c.journal).entries().empty());
    EXPECT_EQ(listener.requests().size(), 1u);
    EXPECT_EQ(told.all().size(), 1u);
}

// The uploads that end without a completion of their own: uploaders killed
// mid-upload (the first soon after the transport started, the second long
// after), and a task that could not be written to the journal. None keeps
// the transport waiting: the report is saved for a retry, which delivers it.
TEST_F(DiagTransportTest, UploadsEndingWithoutCompletionAreRetried) {
    // Each report's first request gets no answer until the test lets it go.
    RecordingListener listener([](std::size_t n) {
        return n == 1 || n == 3 ? RecordingListener::Reply{std::string(), true}
                                : RecordingListener::Reply{createdReply(validCode), false};
    });
    auto c = config(listener.port);
    c.running.sweepDelay = 0.3;
    transport = make(c);
    transport->activate({});
    const UploadJournal journal(c.journal);
    std::function<void(const std::string&, const SendOutcome&)> resendOnRetry;
    std::function<void()> beforeRetry = [] {};  // on the transport's queue
    auto sendRetrying = [&](const std::string& name) {
        transport->send(name, [&, name](const SendOutcome& outcome) { resendOnRetry(name, outcome); });
    };
    resendOnRetry = [&](const std::string& name, const SendOutcome& outcome) {
        waiters.add(name, outcome);
        if (outcome.kind != Kind::savedForRetry) return;
        beforeRetry();
        sendRetrying(name);
    };

    // Killed: the journal keeps an unlocked task and no completion.
    std::size_t requests = 0, outcomes = 0;
    for (const std::string name : {"request-KILLEDSOON", "request-KILLEDLATE"}) {
        SCOPED_TRACE(name);
        spool(name, DiagReason::userRequest);
        sendRetrying(name);
        ASSERT_TRUE(listener.waitFor(++requests));
        std::optional<UploadTask> running;
        for (int i = 0; i < 3000 && !running; ++i) {
            for (auto& entry : journal.entries())
                if (auto task = journal.task(entry.id); task && task->description == name && task->pid > 0)
                    running = task;
            if (!running) {
                pollfd none{};
                ::poll(&none, 0, 10);
            }
        }
        ASSERT_TRUE(running) << "the uploader never named itself";
        ASSERT_EQ(::kill(running->pid, SIGKILL), 0);
        listener.releaseOne();
        outcomes += 2;
        auto heard = waiters.waitFor(outcomes);
        ASSERT_EQ(heard.size(), outcomes);
        EXPECT_EQ(heard[outcomes - 2], (std::pair<std::string, SendOutcome>{name, SendOutcome::savedForRetry()}));
        EXPECT_EQ(heard[outcomes - 1], (std::pair<std::string, SendOutcome>{name, SendOutcome::delivered("ABCD2345")}));
        EXPECT_EQ(listener.requests().size(), ++requests);
        EXPECT_FALSE(outbox.item(name));
    }

    // Unwritable journal: a file stands where the folder was, until the
    // failure has been told.
    const fs::path aside = c.journal.string() + ".aside";
    std::size_t requestsBefore = 0;
    beforeRetry = [&] {
        requestsBefore = listener.requests().size();
        fs::remove(c.journal);
        fs::rename(aside, c.journal);
    };
    transport->onQueue([&] {
        fs::rename(c.journal, aside);
        std::ofstream(c.journal) << "not a folder";
    });
    spool("request-NOJOURNAL", DiagReason::userRequest);
    sendRetrying("request-NOJOURNAL");
    auto heard = waiters.waitFor(6);
    ASSERT_EQ(heard.size(), 6u);
    EXPECT_EQ(heard[4], (std::pair<std::string, SendOutcome>{"request-NOJOURNAL", SendOutcome::savedForRetry()}));
    EXPECT_EQ(heard[5], (std::pair<std::string, SendOutcome>{"request-NOJOURNAL", SendOutcome::delivered("ABCD2345")}));
    EXPECT_EQ(requestsBefore, 4u) << "a report was posted without its task in the journal";
    EXPECT_EQ(listener.requests().size(), 5u);
    EXPECT_FALSE(outbox.item("request-NOJOURNAL"));
}

// An upload waiting for a service that is down runs from a private copy
// outside the install folder, so the swap helper's scan for running copies
// does not see it; cancelling it ends it with "cancelled".
TEST_F(DiagTransportTest, WaitingUploaderIsNoRunningCopy) {
    start(closedPort());
    spool("request-WAITING", DiagReason::userRequest);
    send("request-WAITING");
    const UploadJournal journal(config(1).journal);
    std::optional<UploadTask> running;
    for (int i = 0; i < 3000 && !running; ++i) {
        for (auto& entry : journal.entries())
            if (entry.state == UploadJournal::State::running)
                if (auto task = journal.task(entry.id); task && task->pid > 0) running = task;
        if (!running) {
            pollfd none{};
            ::poll(&none, 0, 10);
        }
    }
    ASSERT_TRUE(running) << "no uploader ran";
    auto exe = ProcStatus::executablePath(running->pid);
    ASSERT_TRUE(exe);
    const fs::path install = fs::path(DIAG_UPLOADER).parent_path().parent_path().parent_path();
    EXPECT_NE(exe->rfind(install.string() + "/libexec/", 0), 0u) << *exe;
    EXPECT_EQ(fs::path(*exe).parent_path().parent_path(), root / "run") << *exe;
    EXPECT_EQ(fs::path(*exe).parent_path().filename().string().rfind(UploaderProgram::folderPrefix, 0), 0u);
    // The user's request is cancelled only by invalidation; the uploader
    // answers the signal with "cancelled" and removes its copy.
    transport->invalidate(true);
    transport.reset();
    std::optional<UploadDone> done;
    for (int i = 0; i < 3000 && !done; ++i) {
        done = journal.done(running->id);
        if (!done) {
            pollfd none{};
            ::poll(&none, 0, 10);
        }
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(done->error, UploadDone::cancelled);
    EXPECT_EQ(done->status, 0);
}

}  // namespace
}  // namespace orlen
