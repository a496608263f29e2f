/*
 * Checks the sign-in's local return address in two ways, both giving failure lines, empty on a
 * pass. The first test feeds fixed texts and statuses to the functions that judge a request, judge
 * the hub's answer and build the page. The second starts a real listener on its own thread and
 * sends it two HTTP requests. There the callbacks and the calling thread meet in one locked
 * record, and once the thread runs, both returns go through a shared shutdown step.
 */
#include "MarivoneAccountSelftest/MarivoneLoopbackSelftest.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "MarivoneAccount/MarivoneLoopbackPreflight.hpp"
#include "MarivoneAccount/MarivoneLoopbackReturn.hpp"
#include "Platform/HttpClient.hpp"

namespace marivone {

std::vector<std::string> loopbackReturnSelftest() {
    using Kind = MarivoneLoopbackReturn::Request::Kind;
    std::vector<std::string> failures;
    const std::string host = "127.0.0.1:50123";
    // Builds a request head in which the request line and Host vary, while the expected state S1
    // and the expected host stay fixed, so each case differs from the real one in what it tests.
    auto judge = [&](const std::string& line, const std::string& hostValue = "127.0.0.1:50123") {
        return MarivoneLoopbackReturn::verdict(line + "\r\nHost: " + hostValue + "\r\nAccept: */*", "S1", host);
    };
    const std::string real = "GET /marivone-auth?state=S1&code=c HTTP/1.1";
    if (judge(real) != MarivoneLoopbackReturn::Request{Kind::code, "c"})
        failures.push_back("the real return trip was not taken");
    if (judge("GET /marivone-auth?state=S2&code=c HTTP/1.1").kind != Kind::wrongState)
        failures.push_back("a return trip with another sign-in's state was not refused");
    // The request line is the accepted one, so the Host value alone must cause the refusal.
    if (judge(real, "evil.example:50123").kind != Kind::notForUs)
        failures.push_back("a request addressed to another host (DNS rebinding) was taken");
    if (judge("POST /marivone-auth?state=S1&code=c HTTP/1.1").kind != Kind::notForUs)
        failures.push_back("a POST was taken as the return trip");
    // One extra letter: a test for the path's beginning would let it through.
    if (judge("GET /marivone-authx?state=S1&code=c HTTP/1.1").kind != Kind::notForUs)
        failures.push_back("a look-alike path was taken as the return trip");
    if (judge("GET /marivone-auth?state=S1&error=access_denied HTTP/1.1").kind != Kind::hubError)
        failures.push_back("a hub error on the return trip was not reported");

    struct Case {
        int status;
        std::optional<std::string> location;
        LoopbackPreflight expected;
        const char* label;
    };
    const std::string hub = "https://hub.example";
    const std::string callback = "http://127.0.0.1:50123/marivone-auth";
    // A 302 is allowed when it leads to the hub's sign-in page, here a relative address, or back
    // to this callback. Being on the hub is not enough, as the maintenance page shows. 400 alone
    // means refused, and everything else, status 0 included, stays unknown.
    const Case cases[] = {
        {302, "/login?callbackURL=%2Fnative%2Fauthorize", LoopbackPreflight::allowed, "the hub's own sign-in page"},
        {302, "http://127.0.0.1:50123/marivone-auth?code=c&state=S1", LoopbackPreflight::allowed,
         "straight back to this callback"},
        {302, "https://elsewhere.example/down", LoopbackPreflight::unknown, "a redirect somewhere else"},
        {302, "https://hub.example/maintenance", LoopbackPreflight::unknown, "a redirect to another page on the hub"},
        {302, std::nullopt, LoopbackPreflight::unknown, "a redirect with no Location"},
        {400, std::nullopt, LoopbackPreflight::refused, "the hub refusing the callback"},
        {200, std::nullopt, LoopbackPreflight::unknown, "a page instead of a redirect"},
        {503, std::nullopt, LoopbackPreflight::unknown, "an outage"},
        {0, std::nullopt, LoopbackPreflight::unknown, "no answer"},
    };
    for (const auto& c : cases) {
        const auto got = MarivoneLoopbackPreflight::verdict(c.status, c.location, hub, callback);
        if (got != c.expected)
            failures.push_back("the hub preflight read " + std::string(c.label) + " (" + std::to_string(c.status) +
                               ") as " + std::string(MarivoneLoopbackPreflight::name(got)) + ", not " +
                               std::string(MarivoneLoopbackPreflight::name(c.expected)));
    }

    // The state is right here, so the verdict is notForUs and not wrongState: such a request must
    // leave the sign-in waiting.
    if (judge("GET /marivone-auth?state=S1 HTTP/1.1").kind != Kind::notForUs)
        failures.push_back("a request with this state but no code or error ended the sign-in");
    // The description wins over the bare error "x", and each plus sign is read as a space.
    if (judge("GET /marivone-auth?state=S1&error=x&error_description=The+user+said+no HTTP/1.1") !=
        MarivoneLoopbackReturn::Request{Kind::hubError, "The user said no"})
        failures.push_back("a form-encoded hub error was not read as words");
    if (MarivoneLoopbackReturn::page(MarivoneLoopbackReturn::Page::signedIn, "<b>x</b>").find("<b>") !=
        std::string::npos)
        failures.push_back("the app name reached the page unescaped");
    return failures;
}

// Blocks the calling thread. The timeout, in seconds, applies separately to each wait and each
// request, so a failing run can take several times as long.
std::vector<std::string> loopbackLiveSelftest(orlen::HttpClient& http, double timeout) {
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::string> codes;
        int answers = 0;
        // The outer optional says whether the start was reported, the inner one whether it gave an
        // address, so a failed start ends the wait at once instead of using up the limit.
        std::optional<std::optional<std::string>> address;
    };
    // The callbacks hold their own reference, so the record lives as long as any of them.
    auto shared = std::make_shared<Shared>();
    boost::asio::io_context context;
    // Without this guard run() could return before the listener has queued any work, and the
    // thread would end.
    auto work = boost::asio::make_work_guard(context);
    std::thread runner([&context] { context.run(); });
    MarivoneLoopbackReturn::Current slot;
    auto server = MarivoneLoopbackReturn::make(
        slot, context.get_executor(), "LIVE-SELFTEST", "selftest", timeout + 5,
        [shared](std::string code, MarivoneLoopbackReturn::Reply reply) {
            {
                std::lock_guard g(shared->lock);
                shared->codes.push_back(std::move(code));
            }
            // The code is stored first and the lock is already free, so the reply never runs while
            // holding it.
            reply(true);
            shared->changed.notify_all();
        },
        [shared](std::optional<std::string>, std::optional<std::string>) {
            std::lock_guard g(shared->lock);
            ++shared->answers;
        });
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(timeout));
    // The order matters: the server is closed while its context still exists, then the guard is
    // dropped and the context stopped so that run() returns. The join comes last but is required,
    // since destroying a joinable thread ends the process.
    auto finish = [&](std::vector<std::string> lines) {
        server->claimEnd();
        server->close();
        work.reset();
        context.stop();
        runner.join();
        return lines;
    };

    server->start([shared](std::optional<std::string> address) {
        {
            std::lock_guard g(shared->lock);
            shared->address = std::move(address);
        }
        shared->changed.notify_all();
    });
    std::string address;
    {
        std::unique_lock l(shared->lock);
        // The predicate covers an address reported before the wait began, as well as spurious
        // wake-ups.
        shared->changed.wait_for(l, limit, [&] { return shared->address.has_value(); });
        if (shared->address && *shared->address) address = **shared->address;
    }
    // Reached on a timeout, on a start that reported no address, and on an empty one.
    if (address.empty()) return finish({"the listener did not start on 127.0.0.1 in this process"});

    auto status = [&](const std::string& url) {
        orlen::HttpClient::Request request;
        request.url = url;
        request.totalLimit = timeout;
        request.direct = true;
        const auto response = http.get(request);
        // A transport error reads as 0, which neither check below accepts.
        return response.error ? 0 : response.status;
    };
    std::vector<std::string> lines;
    // Sent first on purpose: a wrong state must be refused without ending the sign-in, because the
    // real hand-back follows on the same listener.
    if (status(address + "?state=SOMEONE-ELSE&code=x") != 400)
        lines.push_back("a hand-back carrying another sign-in's state was not refused");
    if (const int got = status(address + "?state=LIVE-SELFTEST&code=live-code"); got != 200)
        lines.push_back("the real hand-back got " + std::to_string(got) +
                        ", not 200: the listener does not answer inside this process");
    // The lock is held from here through the reading of codes and answers.
    std::unique_lock l(shared->lock);
    if (!shared->changed.wait_for(l, limit, [&] { return !shared->codes.empty(); }))
        lines.push_back("the code never reached the sign-in");
    // An exact match also catches a code delivered twice, or the "x" of the refused request. If
    // nothing arrived, this adds a second line, with an empty list.
    if (shared->codes != std::vector<std::string>{"live-code"}) {
        std::string list = "[";
        for (std::size_t i = 0; i < shared->codes.size(); ++i)
            list += (i ? ", \"" : "\"") + shared->codes[i] + "\"";
        list += "]";
        lines.push_back("the sign-in received " + list + ", not exactly the one code");
    }
    if (shared->answers != 0) lines.push_back("a successful hand-back also answered as a cancel");
    // The shutdown joins the thread whose callbacks take this lock, so holding it here could
    // deadlock.
    l.unlock();
    return finish(std::move(lines));
}

}  // namespace marivone
