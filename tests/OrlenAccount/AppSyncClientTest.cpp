// The app-sync client against a loopback service: what each reply reads as,
// what a write sends, and the sentences of its failures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Core/Base64.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/AppSyncClient.hpp"
#include "OrlenAccount/SignInBinding.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Defaults.hpp"
#include "support/FakeService.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeService;
using Result = AppSyncClient::ReadResult;
using Failure = AppSyncClient::Failure;

// The last segment is the name the clients here are built with; the two must agree, or the
// requests miss the routed reply.
constexpr const char* kPath = "/api/appsync/orlen-player";

TEST(AppSyncClient, RepliesReadAsTheirMeaning) {
    struct Case {
        const char* what;
        FakeReply reply;
        std::expected<Result, Failure> expected;
    };
    // Encodes to "aGVsbG8=", the text that the rows with a line break, a foreign character and a
    // missing brace spell out by hand.
    const std::string hello = Base64::encode(asBytes(std::string_view("hello")));
    // The version is looked for in "version", then in "updated_at", and is 0 when neither gives
    // one. Only an integer that fits a signed 64-bit number counts, so 2.5 gives way to 4, and
    // 18446744073709551615, which fits only unsigned, gives way to 6. A bad version never spoils a
    // read, while a bad "exists" or payload does. In the row with escaped slashes, "//8=" decodes
    // to the two bytes ff ff.
    const std::vector<Case> cases = {
        {"absent ignores the version", FakeReply::json(R"({"exists": false, "version": 7})"), Result::absent()},
        {"empty payload", FakeReply::json(R"({"exists": true, "payload_json": "", "version": 3})"), Result::held("", 3)},
        {"updated_at stands in", FakeReply::json(R"({"exists": true, "payload_json": ")" + hello + R"(", "updated_at": 12})"),
         Result::held("hello", 12)},
        {"no version at all", FakeReply::json(R"({"exists": true, "payload_json": ")" + hello + R"("})"),
         Result::held("hello", 0)},
        {"a fractional version is no version", FakeReply::json(R"({"exists": true, "payload_json": "", "version": 2.5, "updated_at": 4})"),
         Result::held("", 4)},
        {"no exists", FakeReply::json(R"({"payload_json": ""})"), std::unexpected(Failure::unreadable())},
        {"exists as text", FakeReply::json(R"({"exists": "true", "payload_json": ""})"), std::unexpected(Failure::unreadable())},
        {"payload with a line break", FakeReply::json(R"({"exists": true, "payload_json": "aGVs\nbG8="})"),
         std::unexpected(Failure::unreadable())},
        {"payload missing", FakeReply::json(R"({"exists": true})"), std::unexpected(Failure::unreadable())},
        {"not an object", FakeReply::json(R"([1, 2])"), std::unexpected(Failure::unreadable())},
        {"not JSON", FakeReply::json("<html>"), std::unexpected(Failure::unreadable())},
        {"a member named twice counts by its last value",
         FakeReply::json(R"({"exists": false, "payload_json": "", "exists": true, "version": 1, "version": 5})"),
         Result::held("", 5)},
        {"escaped slashes in the payload are read as slashes",
         FakeReply::json(R"({"exists": true, "payload_json": "\/\/8=", "version": 2})"), Result::held("\xff\xff", 2)},
        {"a version past 64 bits is no version",
         FakeReply::json(R"({"exists": true, "payload_json": "", "version": 18446744073709551615, "updated_at": 6})"),
         Result::held("", 6)},
        {"payload outside the alphabet", FakeReply::json(R"({"exists": true, "payload_json": "aGVs*G8="})"),
         std::unexpected(Failure::unreadable())},
        {"text after the object", FakeReply::json(R"({"exists": false} {})"), std::unexpected(Failure::unreadable())},
        {"a string that is not UTF-8", FakeReply::json("{\"exists\": false, \"note\": \"\xc3\"}"),
         std::unexpected(Failure::unreadable())},
        {"an object cut short", FakeReply::json(R"({"exists": true, "payload_json": "aGVsbG8=")"),
         std::unexpected(Failure::unreadable())},
        {"404 is an HTTP failure, not absent", FakeReply::withStatus(404), std::unexpected(Failure::http(404))},
    };
    FakeService service;
    HttpClient http;
    AppSyncClient client(service.origin(), "orlen-player", http);
    for (const auto& c : cases) {
        // Each round replaces the reply on the same path and keeps the same client, so a failed
        // read must not disturb the one after it.
        service.route(kPath, c.reply);
        EXPECT_EQ(client.read("tok-1"), c.expected) << c.what;
    }
    auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().method, "GET");
    EXPECT_EQ(requests.front().header("authorization"), "Bearer tok-1");
}

TEST(AppSyncClient, WritesSendTheThreeKeysAndReadTheStatus) {
    FakeService service;
    HttpClient http;
    AppSyncClient client(service.origin(), "orlen-player", http);
    // One reply is used up per write, in this order. A 200 is a success even without a version to
    // report, a 409 is a result and not a failure, and any other status fails, as 201 shows
    // although it is in the success range.
    service.script(kPath, {FakeReply::json(R"({"version": 9})"), FakeReply::withStatus(200), FakeReply::withStatus(409),
                           FakeReply::withStatus(201)});
    // The length is given because the first byte is zero and would end a plain C string at once.
    // The 24 bytes include the literal's closing zero, so the payload has a zero at both ends and
    // must survive the trip as raw bytes.
    const std::string payload("\x00\xff payload/with \"bytes\"", 24);
    nlohmann::json meta = {{"format", "orlenenv1"}, {"ops", 3}, {"device", "mac-0123456789ab"}};
    EXPECT_EQ(client.write("tok", payload, meta, 8), AppSyncClient::WriteResult::written(9));
    EXPECT_EQ(client.write("tok", payload, meta, 8), AppSyncClient::WriteResult::written(std::nullopt));
    EXPECT_EQ(client.write("tok", payload, meta, 8), AppSyncClient::WriteResult::conflicted());
    EXPECT_EQ(client.write("tok", payload, meta, 8), std::unexpected(Failure::http(201)));

    auto sent = service.requests().front();
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("authorization"), "Bearer tok");
    auto body = nlohmann::json::parse(sent.body);
    // The exact count makes an extra key fail the test as well as a missing one.
    EXPECT_EQ(body.size(), 3u);
    EXPECT_EQ(textOf(*Base64::decode(body["payload_json"].get<std::string>())), payload);
    // The metadata travels as a string that itself holds JSON, so it is parsed a second time; the
    // payload is Base64 instead because it need not be text.
    EXPECT_EQ(nlohmann::json::parse(body["tombstones_json"].get<std::string>()), meta);
    EXPECT_EQ(body["if_version"], 8);

    // Metadata that cannot be written as JSON goes as "{}".
    service.route(kPath, FakeReply::withStatus(200));
    // By default nlohmann's dump throws on bytes that are not UTF-8. The write must still go out
    // and succeed, since the metadata is less important to it than the payload.
    ASSERT_TRUE(client.write("tok", "x", nlohmann::json{{"bad", std::string("\xff\xfe")}}, 0));
    EXPECT_EQ(nlohmann::json::parse(service.requests().back().body)["tombstones_json"], "{}");
}

TEST(AppSyncClient, ABadAddressAndAnUnreachableServiceFailWithoutAnAnswer) {
    HttpClient http;
    // No scheme, nothing at all, and a valid host under a scheme other than HTTP. Read and write
    // must give the same failure with the same text.
    for (std::string hub : {"not an address", "", "ftp://127.0.0.1"}) {
        AppSyncClient client(hub, "orlen-player", http);
        EXPECT_EQ(client.read("t"), std::unexpected(Failure::transport("bad account address"))) << hub;
        EXPECT_EQ(client.write("t", "", nlohmann::json::object(), 0),
                  std::unexpected(Failure::transport("bad account address")));
    }
    FakeService service;
    // The origin is taken while the service is up, then the service is stopped, which leaves a
    // well-formed address with nobody answering.
    const std::string origin = service.origin();
    service.stop();
    AppSyncClient gone(origin, "orlen-player", http);
    auto read = gone.read("t");
    ASSERT_FALSE(read);
    // Only the kind is compared, and the text merely has to be there, because its wording depends
    // on the cause of the failed connection.
    EXPECT_EQ(read.error().kind, Failure::Kind::transport);
    EXPECT_FALSE(read.error().description().empty());
    EXPECT_EQ(Failure::http(503).description(), "The account service answered 503.");
    EXPECT_EQ(Failure::unreadable().description(), "The account's copy could not be read.");
}

TEST(SignInBinding, TheAccountKeyIsTheTrimmedLowerCasedAddressHashed) {
    // Leading spaces, capitals and the trailing line feed must all drop out, or one person typing
    // the address in two ways would get two account keys.
    auto key = SignInBinding::accountOf("  Ana@Example.COM\n");
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, SignInBinding::hash("ana@example.com"));
    // A full SHA-256 digest is 64 hex digits; the key keeps the first 24, which is 12 bytes.
    EXPECT_EQ(key->size(), 24u);
    EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos);
    // An address with nothing left after trimming gives no key, not the hash of an empty text.
    EXPECT_EQ(SignInBinding::accountOf(" \n\t"), std::nullopt);
    // SHA-256("abc") begins ba7816bf8f01cfea414140de.
    EXPECT_EQ(SignInBinding::hash("abc"), "ba7816bf8f01cfea414140de");

    NotificationCenter center;
    Defaults defaults("binding-test", test::freshFolder("binding-prefs"), Defaults::Mode::Memory);
    test::TestAccount account(defaults, center, {"https://127.0.0.1"});
    AccountSession session(account.kit);
    EXPECT_FALSE(SignInBinding::current(session));
    account.signIn("token", "ana@example.com", std::nullopt);
    EXPECT_FALSE(SignInBinding::current(session)) << "a sign-in without a sync token has no binding";
    account.signIn("token", "ana@example.com", "sync-1");
    auto current = SignInBinding::current(session);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->bearer, "sync-1");
    // The binding holds hashes of the address and of the sync token, while the token itself is
    // carried beside it in bearer. A new token therefore changes the binding even when the account
    // stays the same.
    EXPECT_EQ(current->binding, (SignInBinding{*key, SignInBinding::hash("sync-1")}));
    // Six digits of each hash are enough to tell sessions apart in a message, and neither the
    // address nor the token appears in it.
    EXPECT_EQ(current->binding.description(), "account " + key->substr(0, 6) + " session " +
                                                   SignInBinding::hash("sync-1").substr(0, 6));
}

TEST(SyncError, SentencesDependOnlyOnTheCase) {
    EXPECT_STREQ(SyncError::http(503).what(), "The account service answered 503.");
    // The detail passed in differs, yet the sentence does not, so a caller must not expect to find
    // that detail in the description.
    EXPECT_EQ(SyncError::unreadable("a").description(), SyncError::unreadable("b").description());
    EXPECT_EQ(SyncError::cancelled().description(), "Cancelled.");
    EXPECT_EQ(SyncError::conflict().description(),
              "Another device wrote to the account at the same moment; tried again and still lost the race.");
}

}  // namespace
}  // namespace orlen
