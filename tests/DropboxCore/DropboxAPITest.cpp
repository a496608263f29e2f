// The Dropbox API client against a loopback Dropbox: what each operation
// sends, how every kind of answer reads, the one retry after an expired token,
// and listings over several pages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DropboxCore/DropboxAPI.hpp"
#include "DropboxCore/InternetDate.hpp"
#include "FakeDropbox.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeRequest;
using Err = DropboxAPI::Err;

// A token source that hands out the given tokens in turn (the last repeats)
// and counts the calls.
struct TokenQueue {
    // Entry i answers call i, and a nullopt entry plays a source with no token to give. The list
    // needs at least one entry, because source() clamps its index to size() - 1.
    std::vector<std::optional<std::string>> tokens;
    // The count sits behind a shared pointer so that copies of the closure made by source()
    // advance the same number, even though source() itself is const.
    std::shared_ptr<int> asked = std::make_shared<int>(0);
    DropboxAPI::TokenSource source() const {
        // Both members are captured by value, so the closure does not depend on this object's
        // lifetime.
        return [tokens = tokens, asked = asked] {
            auto i = static_cast<std::size_t>((*asked)++);
            // With the tokens t1 and t2 the calls give t1, t2, t2 and so on. A client that asks
            // again after a refresh therefore gets a different token from the one that was
            // refused.
            return tokens[std::min(i, tokens.size() - 1)];
        };
    }
};

// A body that does not parse gives a default Value instead of an empty optional being
// dereferenced, so the test fails at its comparison, with the body at hand to print.
json::Value bodyOf(const FakeRequest& request) { return json::parse(request.body).value_or(json::Value()); }

// `entries` is pasted in as raw JSON, so a caller with several entries joins them with commas
// itself. For example, listing("c1", true, file("/1")) gives one entry, the cursor c1 and has_more
// true.
std::string listing(const std::string& cursor, bool more, const std::string& entries) {
    return R"({"entries":[)" + entries + R"(],"cursor":")" + cursor + R"(","has_more":)" + (more ? "true" : "false") + "}";
}

// The path fills both path fields and the id. It must hold no quotes or backslashes, since nothing
// here escapes them. Both path fields are needed: the page reader drops an entry that lacks
// path_lower, as the paging test below shows.
std::string file(const std::string& path) {
    return R"({".tag":"file","path_display":")" + path + R"(","path_lower":")" + path + R"(","size":7,"id":"id:)" + path +
           R"("})";
}

TEST(DropboxAPI, PathsAndRequestsAreSentAsTheAPIReadsThem) {
    test::FakeDropbox fake;
    fake.setCurrentToken("tok");
    fake.api("files/list_folder", FakeReply::json(listing("c1", false, "")));
    fake.api("files/get_temporary_link", FakeReply::json(R"({"link":"https://dl.example.org/x"})"));
    fake.api("users/get_current_account", FakeReply::json(R"({"account_id":"dbid:1"})"));
    DropboxAPI api([] { return std::optional<std::string>("tok"); }, fake.session());

    // `call` makes one request, and the other two members say which endpoint it must reach and
    // which "path" its JSON body must carry.
    struct Case {
        std::function<void()> call;
        std::string endpoint;
        std::string sentPath;
    };
    // A missing leading slash is added and an existing one is not doubled: "Movies" and "/Movies"
    // both go out as "/Movies", and "a/b.mkv" as "/a/b.mkv". The order of the rows matters,
    // because the checks below pick out requests 0 and 3 by position.
    const std::vector<Case> cases = {
        {[&] { api.listFolder("", false); }, "/2/files/list_folder", ""},
        {[&] { api.listFolder("/", false); }, "/2/files/list_folder", ""},
        {[&] { api.listFolder("Movies", false); }, "/2/files/list_folder", "/Movies"},
        {[&] { api.listFolder("/Movies", true); }, "/2/files/list_folder", "/Movies"},
        {[&] { api.temporaryLink("a/b.mkv"); }, "/2/files/get_temporary_link", "/a/b.mkv"},
        {[&] { api.temporaryLink(""); }, "/2/files/get_temporary_link", "/"},
    };
    // The calls run one after another in table order, so request i belongs to cases[i]. The
    // account call comes last and is the extra one in the count below.
    for (const auto& c : cases) c.call();
    api.currentAccount();

    auto requests = fake.service.requests();
    // An ASSERT and not an EXPECT, because the loop and the fixed positions after it index into
    // this vector. Six cases and the account call make 7.
    ASSERT_EQ(requests.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].path, cases[i].endpoint);
        EXPECT_EQ(requests[i].header("authorization"), "Bearer tok");
        EXPECT_EQ(requests[i].header("content-type"), "application/json");
        EXPECT_EQ(bodyOf(requests[i])["path"], cases[i].sentPath) << requests[i].body;
    }
    // Comparing the whole object catches a field that was added or left out, which looking up
    // single members would miss.
    EXPECT_EQ(bodyOf(requests[0]),
              (json::Value{{"path", ""},
                           {"recursive", false},
                           {"include_deleted", false},
                           {"include_non_downloadable_files", false},
                           {"limit", 2000}}));
    // Request 3 is listFolder("/Movies", true), the one row that asks for a recursive listing. It
    // shows that the flag is passed on and not fixed at false.
    EXPECT_EQ(bodyOf(requests[3])["recursive"], true);
    EXPECT_EQ(requests.back().path, "/2/users/get_current_account");
    // An endpoint without arguments still gets a JSON body, the literal null, along with the JSON
    // content type.
    EXPECT_EQ(requests.back().body, "null");
    EXPECT_EQ(requests.back().header("content-type"), "application/json");
}

// Each row scripts the service's replies and the token source's answers, then checks four things
// together: the outcome, the number of requests sent, the tokens reported as expired and the token
// each request carried. A retry too many or too few shows in the counts even where the final error
// is right.
TEST(DropboxAPI, AnswersAndTheOneRetryAfterAnExpiredToken) {
    // The expired_access_token summary is what sets off the refresh. The row with
    // invalid_access_token is also a 401, but it fails at once and tells the handler nothing.
    const std::string expired = R"({"error_summary":"expired_access_token/"})";
    // The opening {"error_summary":" takes 18 bytes and the x's 300 more, so the quoted "reset"
    // starts at byte 318, past the first 300 that the client looks at. The error keeps
    // late.substr(0, 300), which is those 18 bytes and 282 x's.
    const std::string late = R"({"error_summary":")" + std::string(300, 'x') + R"("reset"})";
    struct Case {
        const char* what;
        std::vector<FakeReply> replies;
        // These are handed out through TokenQueue. Request i is expected to carry tokens[i], so a
        // second entry comes into play when the client asks again after an expired token.
        std::vector<std::optional<std::string>> tokens;
        // False leaves the handler empty. The client then has no way to have a token refreshed,
        // and an expired one fails after a single request.
        bool withExpiryHandler;
        std::optional<Err> failure;  // none: success
        std::size_t requests;
        std::vector<std::string> told;  // what the expiry handler heard
    };
    // Some rows differ in one detail only. After a refresh that yields no token, the outcome is
    // noToken and not the earlier 401. A 409 counts as a reset when its body holds the word in
    // quotes, so a bare reset/.. stays an HTTP error. A 201 fails although its body is a good
    // object. The byte FF comes back as the three bytes EF BF BD. "Expired twice" lists one reply
    // but expects two requests, so it relies on the script repeating its last reply.
    const std::vector<Case> cases = {
        {"a 200 object", {FakeReply::json(R"({"account_id":"a"})")}, {"t1"}, true, std::nullopt, 1, {}},
        {"expired, refreshed once, retried",
         {FakeReply::json(expired, 401), FakeReply::json(R"({"account_id":"a"})")},
         {"t1", "t2"},
         true,
         std::nullopt,
         2,
         {"t1"}},
        {"expired twice: the second answer is final",
         {FakeReply::json(expired, 401)},
         {"t1", "t2"},
         true,
         Err::http(401, expired),
         2,
         {"t1"}},
        {"a 401 for another reason throws at once",
         {FakeReply::json(R"({"error_summary":"invalid_access_token/"})", 401)},
         {"t1", "t2"},
         true,
         Err::http(401, R"({"error_summary":"invalid_access_token/"})"),
         1,
         {}},
        {"expired without a handler throws at once",
         {FakeReply::json(expired, 401)},
         {"t1", "t2"},
         false,
         Err::http(401, expired),
         1,
         {}},
        {"no token after the refresh", {FakeReply::json(expired, 401)}, {"t1", std::nullopt}, true, Err::noToken(), 1, {"t1"}},
        {"no token sends nothing", {FakeReply::json("{}")}, {std::nullopt}, true, Err::noToken(), 0, {}},
        {"409 with \"reset\"",
         {FakeReply::json(R"({"error_summary":"reset/","error":{".tag":"reset"}})", 409)},
         {"t1"},
         true,
         Err::reset(),
         1,
         {}},
        {"409 with a bare reset",
         {FakeReply::json("reset/..", 409)},
         {"t1"},
         true,
         Err::http(409, "reset/.."),
         1,
         {}},
        {"409 with \"reset\" only after byte 300",
         {FakeReply::json(late, 409)},
         {"t1"},
         true,
         Err::http(409, late.substr(0, 300)),
         1,
         {}},
        {"201 is no success", {FakeReply::json(R"({"ok":true})", 201)}, {"t1"}, true, Err::http(201, R"({"ok":true})"), 1, {}},
        {"a 200 array", {FakeReply::json("[1,2]")}, {"t1"}, true, Err::badPayload(), 1, {}},
        {"a 200 that is no JSON", {FakeReply::json("<html>")}, {"t1"}, true, Err::badPayload(), 1, {}},
        {"a 200 without a body", {FakeReply::withStatus(200)}, {"t1"}, true, Err::badPayload(), 1, {}},
        {"503 keeps its body", {FakeReply::json("busy", 503)}, {"t1"}, true, Err::http(503, "busy"), 1, {}},
        {"ill-formed bytes read as U+FFFD",
         {FakeReply::json("bad \xff here", 500)},
         {"t1"},
         true,
         Err::http(500, "bad \xEF\xBF\xBD here"),
         1,
         {}},
    };
    // The service, the tokens and the record of the handler's calls are made anew for each row, so
    // the counts start from zero and no reply is left over from the row before.
    for (const auto& c : cases) {
        test::FakeService service;
        service.script("/2/users/get_current_account", c.replies);
        TokenQueue tokens{c.tokens};
        auto told = std::make_shared<std::vector<std::string>>();
        // Stays empty unless the row asks for a handler, which is how the "without a handler" row
        // is set up.
        DropboxAPI::ExpiredHandler handler;
        if (c.withExpiryHandler) handler = [told](const std::string& token) { told->push_back(token); };
        DropboxAPI api(tokens.source(), {std::make_shared<HttpClient>(), *ServiceBase::parse(service.origin())},
                       DropboxAPI::defaultTimeout, handler);
        // Stays empty when the call returns, so the one comparison below covers expected successes
        // and expected failures alike.
        std::optional<Err> failure;
        try {
            api.currentAccount();
        } catch (const Err& e) {
            failure = e;
        }
        EXPECT_EQ(failure, c.failure) << c.what << ": " << (failure ? failure->description() : "success");
        EXPECT_EQ(service.count(), c.requests) << c.what;
        EXPECT_EQ(*told, c.told) << c.what;
        auto requests = service.requests();
        // Matching request i with token i proves that the retry fetched a new token instead of
        // sending the refused one again. It relies on a missing token sending no request, since
        // the optional is dereferenced for each request seen.
        for (std::size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].header("authorization"), "Bearer " + *c.tokens[i]) << c.what;
    }
}

TEST(DropboxAPI, ErrorsDescribeThemselvesInFixedWords) {
    using Reach = Err::Reach;
    // The sentence is chosen by status or by reach. 401 and 403 share their wording apart from the
    // number, 409 is told as a missing folder, and 400 gets the general refusal. A transport error
    // shows its own text when it was given no reach, as in "TLS failed"; with one of the three
    // reaches listed here, the fixed sentence replaces the text.
    const std::vector<std::pair<Err, std::string>> cases = {
        {Err::http(401, "{}"), "Dropbox refused this computer's sign-in (it answered 401); sign in to Dropbox again "
                               "in Settings"},
        {Err::http(403, "{}"), "Dropbox refused this computer's sign-in (it answered 403); sign in to Dropbox again "
                               "in Settings"},
        {Err::http(429, "slow"), "Dropbox is limiting requests (it answered 429); try again in a few minutes"},
        {Err::http(503, "busy"), "Dropbox's service is not working (it answered 503); try again later"},
        {Err::http(409, R"({"error_summary":"path/not_found/"})"), "the folder is no longer in this Dropbox (it "
                                                                   "answered 409)"},
        {Err::http(400, "bad"), "Dropbox refused the request (it answered 400)"},
        {Err::transport("x", Reach::unresolved),
         "this computer cannot find Dropbox's address; check that it is online"},
        {Err::transport("x", Reach::refused), "nothing answered at Dropbox's address; it may be down, try again later"},
        {Err::transport("timed out", Reach::timedOut), "Dropbox did not answer in time; try again later"},
        {Err::transport("TLS failed"), "the connection to Dropbox failed (TLS failed)"},
        {Err::noToken(), "not signed in to Dropbox; sign in in Settings"},
        {Err::badPayload(), "Dropbox returned something unreadable"},
        {Err::reset(), "Dropbox asked for a fresh listing"},
    };
    // err.text() is printed on a mismatch because it is the part the sentence leaves out.
    for (const auto& [err, words] : cases) EXPECT_EQ(err.description(), words) << err.text();
    // The answer's body is kept for the log, never put in the sentence.
    EXPECT_EQ(Err::http(503, "busy").text(), "busy");
}

// Both halves expect a transport error, told apart by its reach: first a server that accepts the
// request and stays silent, then an address where nothing listens.
TEST(DropboxAPI, NoAnswerInTimeAndNoServerAreTransportFailures) {
    test::FakeService service;
    FakeReply hang;
    hang.hang = true;
    service.route("/2/users/get_current_account", hang);
    // The timeout of 0.1 seconds keeps the wait short. The service would hold the request open for
    // longer than that, so it is the client that has to give up.
    DropboxAPI slow([] { return std::optional<std::string>("t"); },
                    {std::make_shared<HttpClient>(), *ServiceBase::parse(service.origin())}, 0.1);
    try {
        slow.currentAccount();
        // ADD_FAILURE records the failure without throwing, so the catch below cannot swallow it.
        // Without this line a call that wrongly succeeded would let the test pass.
        ADD_FAILURE() << "a request that never got an answer succeeded";
    } catch (const Err& e) {
        EXPECT_EQ(e, Err::transport("timed out"));
        // The reach is checked separately because the error compared above was built from its text
        // alone, and it is the reach that selects the sentence shown to the user.
        EXPECT_EQ(e.reach(), Err::Reach::timedOut);
    }

    // Declared outside the block so that the address outlives the service. The service is
    // destroyed at the closing brace, which leaves a loopback port that was just in use and no
    // longer has a listener.
    std::string origin;
    {
        test::FakeService gone;
        origin = gone.origin();
    }
    DropboxAPI nowhere([] { return std::optional<std::string>("t"); },
                       {std::make_shared<HttpClient>(), *ServiceBase::parse(origin)});
    try {
        nowhere.currentAccount();
        ADD_FAILURE() << "a request to no server succeeded";
    } catch (const Err& e) {
        // The text of a refused connection is not compared, only printed, so this half rests on
        // the kind and the reach.
        EXPECT_EQ(e.kind(), Err::Kind::transport);
        EXPECT_EQ(e.reach(), Err::Reach::refused) << e.text();
        // An error built from the same reach with no text must give the same sentence, so the
        // wording depends on the reach and not on the transport's own message.
        EXPECT_EQ(e.description(), Err::transport("", Err::Reach::refused).description());
    }
}

// Run by the test below inside a network namespace of its own, where no
// interface is up and no name server can be reached: Dropbox's name does not
// resolve, and the failure says this computer may be offline.
TEST(DropboxAPI, DISABLED_ANameThatDoesNotResolveInItsOwnNamespace) {
    // The .invalid domain is reserved and has no real hosts, so the lookup fails without involving
    // anyone's server. The test below names this one in its filter, so the two have to be renamed
    // together.
    DropboxAPI api([] { return std::optional<std::string>("t"); },
                   {std::make_shared<HttpClient>(), *ServiceBase::parse("https://orlen-dropbox.invalid")}, 10);
    try {
        api.currentAccount();
        ADD_FAILURE() << "a request to a name that does not resolve succeeded";
    } catch (const Err& e) {
        // The reach tells a failed lookup from a refused connection or a timeout, each of which
        // has a sentence of its own.
        EXPECT_EQ(e.reach(), Err::Reach::unresolved) << e.text();
        EXPECT_EQ(e.description(), "this computer cannot find Dropbox's address; check that it is online");
    }
}

// The name's lookup happens in a network namespace this test makes (this
// program again, under unshare), never through the machine's name servers.
TEST(DropboxAPINamespace, ANameThatDoesNotResolve) {
    // Making a network namespace needs privileges, so an ordinary user's run is reported as
    // skipped and not as failed.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    // A trial run with /bin/true separates a machine that cannot make a namespace, which skips,
    // from a lookup that behaves wrongly, which fails.
    auto probe = test::run({"/usr/bin/unshare", "--net", "--", "/bin/true"}, {}, 20);
    if (probe.status != 0) GTEST_SKIP() << "no network namespace here: " << probe.err;
    // The link is read here, in this process. Passed on unread, /proc/self/exe would be resolved
    // after unshare had started and would lead to unshare itself instead of this test program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The DISABLED_ prefix keeps the inner test out of ordinary runs, where real name servers
    // might be asked. It therefore needs both the exact filter and the flag that lets disabled
    // tests run.
    auto ran = test::run({"/usr/bin/unshare", "--net", "--", self,
                          "--gtest_filter=DropboxAPI.DISABLED_ANameThatDoesNotResolveInItsOwnNamespace",
                          "--gtest_also_run_disabled_tests"},
                         {}, 120);
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    // The exit status alone is not enough, because a filter that matches no test also ends with 0.
    // The line saying that 1 test passed shows that the inner test really ran.
    EXPECT_NE(ran.out.find("[  PASSED  ] 1 test."), std::string::npos) << ran.out;
}

// A service that answers, however badly, is never taken for a lost connection.
TEST(DropboxAPI, AnAnswerThatRefusesNamesTheServiceNotTheConnection) {
    // The two statuses take different branches of the wording, the refused sign-in and the failing
    // service. This client has no expiry handler and the summary is not the expired one, so the
    // 401 is not retried.
    for (int status : {401, 503}) {
        test::FakeService service;
        service.script("/2/files/list_folder", {FakeReply::json(R"({"error_summary":"x/"})", status)});
        DropboxAPI api([] { return std::optional<std::string>("t"); },
                       {std::make_shared<HttpClient>(), *ServiceBase::parse(service.origin())});
        try {
            api.listFolder("/M", false);
            ADD_FAILURE() << status << " read as a success";
        } catch (const Err& e) {
            EXPECT_EQ(e.kind(), Err::Kind::http);
            EXPECT_EQ(e.status(), status);
            // The word "connection" belongs to the transport sentence. Finding it here would mean
            // that an HTTP answer had been described as a network fault.
            EXPECT_EQ(e.description().find("connection"), std::string::npos) << e.description();
            EXPECT_NE(e.description().find(std::to_string(status)), std::string::npos) << e.description();
        }
    }
}

// page() is called directly on text, so no server or token is involved.
TEST(DropboxAPI, PagesKeepTheReadableEntriesInOrder) {
    // Five entries go in and three come out. The symlink has a tag that is not kept and /F lacks
    // path_lower, so both are dropped without failing the page. The others keep their order.
    auto page = DropboxAPI::page(R"({"cursor":"c","entries":[
        {".tag":"file","path_display":"/A.mkv","path_lower":"/a.mkv","size":12,"id":"id:a","content_hash":"h",
         "client_modified":"2024-03-01T12:30:05Z"},
        {".tag":"symlink","path_display":"/L","path_lower":"/l"},
        {".tag":"folder","path_display":"/F"},
        {".tag":"deleted","path_display":"/D","path_lower":"/d","client_modified":"2024-03-01T12:30:05.250Z"},
        {".tag":"folder","path_display":"/G","path_lower":"/g","size":"12","id":5,"client_modified":"2024-03-01T13:30:05+01:00"}
    ]})");
    EXPECT_EQ(page.cursor, "c");
    // The page names no has_more at all, which reads as the last page.
    EXPECT_FALSE(page.hasMore);
    using Tag = DropboxAPI::Entry::Tag;
    const double modified = 1709296205;  // 2024-03-01 12:30:05 UTC
    // Faulty optional fields cost the field and not the entry. For /G the size "12" is a string
    // and reads as 0, and the number 5 is no id. For /D the fraction in the date leaves it without
    // one. 13:30:05+01:00 is 12:30:05 UTC, so /G has the same time as /A.mkv.
    std::vector<DropboxAPI::Entry> expected = {
        {Tag::file, "/A.mkv", "/a.mkv", 12, "id:a", "h", modified},
        {Tag::deleted, "/D", "/d", 0, "", std::nullopt, std::nullopt},
        {Tag::folder, "/G", "/g", 0, "", std::nullopt, modified},
    };
    EXPECT_EQ(page.entries, expected);

    // These faults spoil the whole page: a missing or wrongly typed entries or cursor, a list
    // element that is no object (the 3), text after the closing brace, a trailing comma, an
    // ill-formed byte, a lone surrogate, and a top level that is not an object. Reading on without
    // a usable cursor would leave the next page unreachable.
    for (const char* bad : {R"({"cursor":"c"})", R"({"entries":[]})", R"({"entries":{},"cursor":"c"})",
                            R"({"entries":[],"cursor":7})", R"({"entries":[{".tag":"file"},3],"cursor":"c"})",
                            R"({"entries":[],"cursor":"c"} {})", "{\"entries\":[],\"cursor\":\"\xff\"}",
                            R"({"entries":[],"cursor":"\udc00"})", R"({"entries":[],"cursor":"c",})", "", "[]"}) {
        try {
            DropboxAPI::page(bad);
            ADD_FAILURE() << bad << " read as a page";
        } catch (const Err& e) {
            EXPECT_EQ(e, Err::badPayload()) << bad;
        }
    }
    // Only the boolean true announces another page; the string "yes" in the next check reads as
    // false instead of failing.
    EXPECT_TRUE(DropboxAPI::page(R"({"entries":[],"cursor":"c","has_more":true})").hasMore);
    EXPECT_FALSE(DropboxAPI::page(R"({"entries":[],"cursor":"c","has_more":"yes"})").hasMore);
    // A member named twice counts by its last value.
    auto twice = DropboxAPI::page(
        R"({"entries":[3],"cursor":1,"entries":[{".tag":"folder",".tag":"file","path_display":"/X","path_lower":"/x",)"
        R"("size":1,"size":2.9}],"cursor":"c2","has_more":true,"has_more":null})");
    // The first cursor, 1, and the first entries list, [3], would each be refused on their own.
    // The page reads because they are judged after the later values have replaced them.
    EXPECT_EQ(twice.cursor, "c2");
    // The null that comes last replaces the earlier true and, not being a boolean, reads as false.
    EXPECT_FALSE(twice.hasMore);
    ASSERT_EQ(twice.entries.size(), 1u);
    EXPECT_EQ(twice.entries[0].tag, DropboxAPI::Entry::Tag::file);
    // The later size, 2.9, replaces 1 and is cut to 2, not rounded to 3.
    EXPECT_EQ(twice.entries[0].size, 2);
}

TEST(DropboxAPI, InternetDatesReadToTheSecondOnly) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Offsets are subtracted to reach UTC: 14:30:05+02:00 and 07:00:05-05:30 are both 12:30:05,
    // hence the same 1709296205. That is 45005 seconds after midnight, and the leap-day row ends
    // one second before that midnight, at 1709251199. Refused are fractions, a space or small
    // letters as separators, 29 February in a common year, hour 24, a missing zone, an offset
    // without its colon and a one-digit month.
    const std::vector<Case> cases = {
        {"1970-01-01T00:00:00Z", 0},
        {"2024-02-29T23:59:59Z", 1709251199},
        {"2024-03-01T14:30:05+02:00", 1709296205},
        {"2024-03-01T07:00:05-05:30", 1709296205},
        {"2024-03-01T12:30:05.5Z", std::nullopt},
        {"2024-03-01 12:30:05Z", std::nullopt},
        {"2024-03-01t12:30:05z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-03-01T24:00:00Z", std::nullopt},
        {"2024-03-01T12:30:05", std::nullopt},
        {"2024-03-01T12:30:05+0100", std::nullopt},
        {"2024-3-01T12:30:05Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(InternetDate::parse(c.text), c.seconds) << c.text;
}

// The first half follows the cursors over three pages. The second lets page two fail after page
// one was read, which must not yield a partial listing.
TEST(DropboxAPI, ListAllGathersEveryPageAndAFailedPageFailsTheWhole) {
    test::FakeDropbox fake;
    fake.setCurrentToken("tok");
    fake.api("files/list_folder", FakeReply::json(listing("c1", true, file("/1") + "," + file("/2"))));
    // The reply depends on the cursor that was sent and not on how many requests came before, so
    // the client has to pass on the cursor of the page it has just read: c1 leads to c2, and c2 to
    // c3. Any other cursor gets a 400, which makes listAll throw.
    fake.api("files/list_folder/continue", [](const FakeRequest& request, std::size_t) {
        auto cursor = bodyOf(request)["cursor"];
        if (cursor == "c1") return FakeReply::json(listing("c2", true, file("/3")));
        if (cursor == "c2") return FakeReply::json(listing("c3", false, file("/4") + "," + file("/5")));
        return FakeReply::json("{}", 400);
    });
    DropboxAPI api([] { return std::optional<std::string>("tok"); }, fake.session());
    auto all = api.listAll("Movies");
    std::vector<std::string> paths;
    for (const auto& entry : all.entries) paths.push_back(entry.pathDisplay);
    // Pages are appended in the order they were read: /1 and /2 from the first, /3 from the
    // second, /4 and /5 from the third.
    EXPECT_EQ(paths, (std::vector<std::string>{"/1", "/2", "/3", "/4", "/5"}));
    // The combined result carries the last page's cursor and has_more, not those of the first
    // page, which were c1 and true.
    EXPECT_EQ(all.cursor, "c3");
    EXPECT_FALSE(all.hasMore);
    // The caller passes no flag, so it is listAll itself that asks for the recursive listing.
    EXPECT_EQ(bodyOf(fake.service.requests().front())["recursive"], true);

    test::FakeDropbox failing;
    failing.setCurrentToken("tok");
    failing.api("files/list_folder", FakeReply::json(listing("c1", true, file("/1"))));
    failing.api("files/list_folder/continue",
                FakeReply::json(R"({"error_summary":"reset/","error":{".tag":"reset"}})", 409));
    DropboxAPI broken([] { return std::optional<std::string>("tok"); }, failing.session());
    try {
        broken.listAll("");
        ADD_FAILURE() << "a listing whose second page failed succeeded";
    } catch (const Err& e) {
        // The entry /1 had already been read, but the exception leaves no result in which a caller
        // could mistake it for the full listing.
        EXPECT_EQ(e, Err::reset());
    }
    // One list_folder and one continue: the client neither repeats the failed page nor starts the
    // listing over by itself.
    EXPECT_EQ(failing.service.count(), 2u);
}

TEST(DropboxAPI, LinksMustBeAddressesAndAccountsMayLackFields) {
    struct Case {
        const char* answer;
        std::optional<std::string> link;
    };
    const std::vector<Case> cases = {
        {R"({"link":"https://dl.example.org/a"})", "https://dl.example.org/a"},
        {R"({})", std::nullopt},
        {R"({"link":7})", std::nullopt},
        {R"({"link":"not an address"})", std::nullopt},
    };
    test::FakeDropbox fake;
    fake.setCurrentToken("tok");
    DropboxAPI api([] { return std::optional<std::string>("tok"); }, fake.session());
    // One client serves all the rows, and api() sets the answer anew each time, so every call has
    // to fetch its link afresh.
    for (const auto& c : cases) {
        fake.api("files/get_temporary_link", FakeReply::json(c.answer));
        // Stays empty when temporaryLink throws. The comparison after the catch thus checks both
        // that a good link is returned and that a bad one is not.
        std::optional<std::string> got;
        try {
            got = api.temporaryLink("a.mkv");
        } catch (const Err& e) {
            EXPECT_EQ(e, Err::badPayload()) << c.answer;
        }
        EXPECT_EQ(got, c.link) << c.answer;
    }

    fake.api("users/get_current_account", FakeReply::json(R"({"account_id":"dbid:1","name":{"display_name":"Ann"}})"));
    auto account = api.currentAccount();
    EXPECT_EQ(account.accountID, "dbid:1");
    // The answer has no email. For an account that reads as an empty field, whereas a missing link
    // above is an error.
    EXPECT_EQ(account.email, "");
    EXPECT_EQ(account.displayName, "Ann");
    // Fields of the wrong type read as if they were absent: the email is a number, and the name is
    // a string where an object with display_name is expected.
    fake.api("users/get_current_account", FakeReply::json(R"({"email":3,"name":"Ann"})"));
    account = api.currentAccount();
    EXPECT_EQ(account.accountID, "");
    EXPECT_EQ(account.displayName, "");
}

TEST(DropboxAPI, TheEnvironmentThenTheSettingNameTheAPIAddress) {
    Defaults settings("dropbox-test", test::freshFolder("defaults"), Defaults::Mode::Memory);
    // With neither the setting nor the variable present, the public API address is the fallback.
    EXPECT_EQ(DropboxSession::configuredBase(settings, {}).origin(), "https://api.dropboxapi.com");
    settings.set("orlen.dropbox.apiBase", "http://127.0.0.9:81");
    EXPECT_EQ(DropboxSession::configuredBase(settings, {}).origin(), "http://127.0.0.9:81");
    EXPECT_EQ(DropboxSession::configuredBase(settings, {{"ORLEN_DROPBOX_API_BASE", "http://[::1]:82"}}).origin(),
              "http://[::1]:82");
    std::vector<std::string> lines;
    // The sink reaches its vector through the void pointer handed over beside it, so the lambda
    // captures nothing. It is installed after the accepted addresses were read, so the lines
    // gathered belong to the refused one below.
    Log::setSink([](std::string_view line, void* out) { static_cast<std::vector<std::string>*>(out)->emplace_back(line); },
                 &lines);
    // Plain http to a host not on loopback would carry the token in the clear.
    EXPECT_EQ(DropboxSession::configuredBase(settings, {{"ORLEN_DROPBOX_API_BASE", "http://dropbox.example.org"}}).origin(),
              "http://127.0.0.9:81");
    // The sink is removed before the ASSERT, which may leave the test early. Otherwise later log
    // lines would be written to a vector that no longer exists.
    Log::setSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    // The refused variable fell back to the setting and not to the public address, so the log line
    // has to name the variable for anyone to notice that it was ignored.
    EXPECT_NE(lines[0].find("ORLEN_DROPBOX_API_BASE"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace orlen
