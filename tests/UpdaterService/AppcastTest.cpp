// The update feed: the document's member rules, the version order, the C
// library floor, and the feed fetched from a TLS server of the test's own
// (no cache, status 200 only, https redirects only).
#include <gtest/gtest.h>

#include <gnu/libc-version.h>

#include "ServiceRig.hpp"
#include "UpdaterService/Appcast.hpp"
#include "support/FakeService.hpp"

using namespace updaterservicetest;
using qx::Appcast;

namespace {

// Checks Appcast's parser and comparisons on small documents, then has the service fetch such
// documents from a local TLS server. feed() builds the document for both halves: its defaults are
// valid, so a test changes one member and the outcome can be put down to that member. The fetch
// tests share a fixture whose client is given the test's own certificate authority. Scripted
// answers are used up one per request, so the order of the fetchAppcast() calls has to match the
// order of the script.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A feed document with `extra` members (a JSON object's inside, may be empty).
std::string feed(const std::string& extra, const std::string& url = "https://updates.example.org/a.zip",
                 const std::string& digest = kDigest) {
    // extra is spliced in unescaped after a comma, so it must already be valid JSON members; when
    // it is empty the comma goes too, as a trailing one would spoil the document. With "build":"7"
    // the text ends in ,"build":"7"}.
    return R"({"version":"1.2.0","url":")" + url + R"(","sha256":")" + digest + "\"" +
           (extra.empty() ? "" : "," + extra) + "}";
}

TEST(Appcast, MemberRules) {
    std::string upper = kDigest;
    // toupper is undefined for negative values, hence the step through unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Required members and whole-document rules.
    EXPECT_TRUE(Appcast::parse(feed("", "HTTPS://updates.example.org/a.zip")));
    // Only https passes. The scheme is compared without regard to case, as the accepted HTTPS
    // address above shows.
    EXPECT_FALSE(Appcast::parse(feed("", "http://updates.example.org/a.zip")));
    EXPECT_FALSE(Appcast::parse(feed("", "file:///tmp/a.zip")));
    EXPECT_FALSE(Appcast::parse(feed("", "not a url")));
    // The version names the staging folder: nothing that could leave it.
    auto withVersion = [](const std::string& version) {
        return R"({"version":")" + version + R"(","url":"https://updates.example.org/a.zip","sha256":")" + kDigest +
               "\"}";
    };
    for (const char* version : {"1.4.0", "2.0.0-beta.1", "1.4+build_7"})
        EXPECT_TRUE(Appcast::parse(withVersion(version))) << version;
    // A slash would split the folder name into several parts, which is how 1-5/../../../x would
    // climb; the empty and dot-only versions, the space and the zero byte are refused as well.
    for (const char* version : {"", ".", "..", "1-5/../../../x", "1.4 beta", "1.4\\u0000"})
        EXPECT_FALSE(Appcast::parse(withVersion(version))) << version;
    // An upper-case digest is accepted and stored in lower case, so code after the parser sees a
    // single spelling.
    auto shouting = Appcast::parse(feed("", "https://updates.example.org/a.zip", upper));
    ASSERT_TRUE(shouting);
    EXPECT_EQ(shouting->sha256, kDigest);
    // The digest must be exactly 64 hexadecimal digits: this row has 63, the next 65, and the
    // third has 64 with a g among them.
    EXPECT_FALSE(Appcast::parse(feed("", "https://updates.example.org/a.zip", kDigest.substr(1))));
    EXPECT_FALSE(Appcast::parse(feed("", "https://updates.example.org/a.zip", kDigest + "0")));
    EXPECT_FALSE(Appcast::parse(feed("", "https://updates.example.org/a.zip", "g" + kDigest.substr(1))))
        << "a digest of 64 characters that are not all hexadecimal";
    // A missing version refuses the whole feed, and so does one of the wrong type: the number 12
    // is not turned into text.
    EXPECT_FALSE(Appcast::parse(R"({"url":"https://u.example.org/a.zip","sha256":")" + kDigest + "\"}"));
    EXPECT_FALSE(Appcast::parse(R"({"version":12,"url":"https://u.example.org/a.zip","sha256":")" + kDigest + "\"}"));
    EXPECT_FALSE(Appcast::parse("<html><body>Not Found</body></html>"));
    // A valid feed inside an array is still refused, because the top level must be an object.
    EXPECT_FALSE(Appcast::parse("[" + feed("") + "]"));
    EXPECT_FALSE(Appcast::parse(""));

    // A build that is absent or does not read counts as 0 and never costs the feed. Integers and
    // integer strings are taken, 57.0 is not. 18446744073709551615 is valid JSON but beyond a
    // signed 64-bit value, so it gives 0 and does not wrap to -1.
    struct BuildRow {
        std::string member;
        std::int64_t want;
    } builds[] = {{"", 0},           {R"("build":"57")", 57}, {R"("build":"57a")", 0}, {R"("build":57)", 57},
                  {R"("build":57.0)", 0}, {R"("build":"-3")", -3}, {R"("build":true)", 0},
                  {R"("build":18446744073709551615)", 0}, {R"("build":"99999999999999999999")", 0}};
    for (auto& row : builds) {
        auto parsed = Appcast::parse(feed(row.member));
        ASSERT_TRUE(parsed) << row.member;
        EXPECT_EQ(parsed->build, row.want) << row.member;
    }

    auto full = Appcast::parse(feed(
        R"("notes":"Faster start","notes_url":"https://example.org/notes","min_macos":"13.0","min_glibc":"2.31",)"
        R"("signature":"c2ln","critical":true,"pubdate":"2025-03-05T14:03:00Z","unknown":[1,2])"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->notes, "Faster start");
    EXPECT_EQ(full->notesURL, "https://example.org/notes");
    EXPECT_EQ(full->minMacOS, "13.0");
    EXPECT_EQ(full->minGlibc, "2.31");
    EXPECT_EQ(full->signature, "c2ln");
    EXPECT_TRUE(full->critical);
    // The date is kept as seconds since 1970 in UTC.
    EXPECT_EQ(full->published, 1741183380.0);

    // Empty notes read as absent. Here the scheme must be lower-case: the HTTPS spelling accepted
    // for url drops notes_url.
    auto lenient = Appcast::parse(feed(
        R"("notes":"","notes_url":"HTTPS://example.org/notes","min_macos":13,"critical":"yes","pubdate":"5 March 2025")"));
    ASSERT_TRUE(lenient) << "optional members that do not read are dropped, the feed stays";
    EXPECT_EQ(lenient->notes, std::nullopt);
    EXPECT_EQ(lenient->notesURL, std::nullopt);
    EXPECT_EQ(lenient->minMacOS, std::nullopt);
    EXPECT_FALSE(lenient->critical);
    EXPECT_EQ(lenient->published, std::nullopt);
}

// The zone is required and applied, so 15:03 at +01:00 equals 14:03Z. Impossible dates such as 29
// February 2025 are refused, not rolled over to March, and nothing may follow the zone.
TEST(Appcast, InternetDateTimes) {
    struct Row {
        const char* text;
        std::optional<double> want;
    } rows[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2025-03-05T14:03:00Z", 1741183380},
        {"2025-03-05T15:03:00+01:00", 1741183380},
        {"2025-03-05T14:03:00.5Z", 1741183380.5},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-03-05 14:03:00Z", std::nullopt},
        {"2025-03-05T14:03:00", std::nullopt},
        {"2025-13-05T14:03:00Z", std::nullopt},
        {"2025-03-05T14:03:00Zjunk", std::nullopt},
    };
    for (auto& row : rows) EXPECT_EQ(Appcast::internetDateTime(row.text), row.want) << row.text;
}

TEST(Appcast, VersionOrder) {
    using Order = Appcast::Order;
    // The build decides only between equal versions: 1.2.0 equals 1.2, so 57 beats 56, while 1.10
    // beats 1.9 in spite of builds 0 and 99.
    EXPECT_TRUE(Appcast::isNewer("1.2.0", 57, "1.2", 56));
    EXPECT_FALSE(Appcast::isNewer("1.2.0", 56, "1.2", 56));
    EXPECT_TRUE(Appcast::isNewer("1.10", 0, "1.9", 99));
    EXPECT_FALSE(Appcast::isNewer("1.2b", 999, "1.1", 0));  // 1.2b reads as 1.0
    // want tells how a stands to b: ascending means a is the lower. Parts compare as numbers,
    // missing ones count as 0, and empty ones are skipped, so 1..2 equals 1.2. A part too large
    // for an integer reads as 0, which makes the last row equal to 1.0.
    struct Row {
        const char *a, *b;
        Order want;
    } rows[] = {
        {"1.2", "1.2.0", Order::same},      {"1.10", "1.9", Order::descending}, {"1.2b", "1.1", Order::ascending},
        {"1..2", "1.2", Order::same},       {"", "0", Order::same},             {"2", "10", Order::ascending},
        {"1.-1", "1.0", Order::ascending},  {"1.99999999999999999999", "1.0", Order::same},
    };
    for (auto& row : rows) EXPECT_EQ(Appcast::compareVersions(row.a, row.b), row.want) << row.a << " vs " << row.b;
}

TEST(Appcast, CLibraryFloor) {
    // The version at hand comes first and the floor second; an empty floor is always met.
    EXPECT_TRUE(Appcast::atLeast("2.36", "2.35"));
    EXPECT_TRUE(Appcast::atLeast("2.36", "2.36.0"));
    EXPECT_FALSE(Appcast::atLeast("2.36", "2.36.1"));
    EXPECT_FALSE(Appcast::atLeast("2.36", "3"));
    EXPECT_TRUE(Appcast::atLeast("2.36", ""));
    EXPECT_TRUE(Appcast::osAtLeast(gnu_get_libc_version()));
    EXPECT_TRUE(Appcast::osAtLeast("2"));
    EXPECT_FALSE(Appcast::osAtLeast("999"));
}

// The service's feed over TLS: the path, no cache, the answers that count.
class FeedFetch : public ::testing::Test {
protected:
    // feed_ keeps to the order of the members: it takes the address of ca_, so ca_ must be
    // declared first. service_ stands last and is therefore destroyed before the store and the rig
    // it was made from.
    FeedFetch() : ca_(test::TestCA::make(test::freshFolder("feed-ca"))), feed_(&ca_) {
        orlen::HttpClient::Options options;
        options.extraCAFile = ca_.certificate();
        rig_.http = std::make_unique<orlen::HttpClient>(options);
        rig_.feedBase = feed_.origin();
        store_ = rig_.openStore();
        service_ = rig_.make(*store_);
    }
    test::TestCA ca_;
    test::FakeService feed_;
    Rig rig_;
    std::unique_ptr<orlen::Defaults> store_;
    std::unique_ptr<qx::QXUpdateService> service_;
};

TEST_F(FeedFetch, TheFeedIsReadFreshFromTheAppKeysFolder) {
    // The last answer carries a valid feed, so only its status of 203 can be the reason for
    // refusing it.
    feed_.script("/orlen-player/appcast.json",
                 {test::FakeReply::json(feed(R"("build":"140")")), test::FakeReply::json("<html></html>"),
                  test::FakeReply::withStatus(404), test::FakeReply::json(feed(""), 203)});
    auto got = service_->fetchAppcast();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->version, "1.2.0");
    EXPECT_EQ(got->build, 140);
    auto request = feed_.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("cache-control"), "no-cache");
    EXPECT_FALSE(service_->fetchAppcast()) << "not JSON";
    EXPECT_FALSE(service_->fetchAppcast()) << "404";
    EXPECT_FALSE(service_->fetchAppcast()) << "only 200 counts";
}

TEST_F(FeedFetch, RedirectsAreFollowedToHttpsOnly) {
    test::FakeService plain;  // the same feed, over plain http
    plain.route("/feed.json", test::FakeReply::json(feed("")));
    feed_.route("/moved.json", test::FakeReply::json(feed(R"("build":"7")")));
    // The first redirect stays on https and is followed; the second leads to a valid feed over
    // plain http, so only the scheme can stop it.
    feed_.script("/orlen-player/appcast.json",
                 {test::FakeReply::withStatus(302, {{"Location", feed_.origin() + "/moved.json"}}),
                  test::FakeReply::withStatus(302, {{"Location", plain.origin() + "/feed.json"}})});
    auto moved = service_->fetchAppcast();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->build, 7);
    EXPECT_FALSE(service_->fetchAppcast());
    EXPECT_EQ(plain.count(), 0u) << "nothing of the update traffic goes out in the clear";
    orlen::HttpClient::Request direct;
    direct.url = plain.origin() + "/feed.json";
    // The same rule holds without a redirect: a plain http request gives no answer, and the count
    // shows that it never reached the server.
    EXPECT_EQ(service_->syncFetch(direct), std::nullopt);
    EXPECT_EQ(plain.count(), 0u);
}

}  // namespace
