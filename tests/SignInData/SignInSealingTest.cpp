// The seal of a capture within a byte budget, and the formats' built-in checks.
#include <gtest/gtest.h>

#include <sstream>

#include "ChannelKeys/SignInPhrase.hpp"
#include "ChannelKeys/SignInSeal.hpp"
#include "SignInDataSelftest/SignInFormats.hpp"
#include "SignInData/SignInSealing.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using Jar = SignInBundle::Jar;
const SignInSealing::Sealing kAccount = SignInSealing::Account{};

Jar withData(std::string id, std::size_t archiveBytes, int cookies = 1) {
    std::vector<SignInBundle::Cookie> list;
    for (int i = 0; i < cookies; ++i)
        list.emplace_back("c" + std::to_string(i), std::string(20, 'v'), ".example.com", "/", true, false);
    std::optional<Bytes> data;
    if (archiveBytes) data = randomBytes(archiveBytes);  // incompressible: lengths stay apart
    return Jar(std::move(id), std::move(list), std::move(data), "host");
}

std::size_t sealedLength(const std::vector<Jar>& jars) {
    return SignInSealing::seal(jars, kAccount, std::nullopt, "host", 1e9).second.bytes;
}

TEST(SignInSealing, TheBudgetTrimsTheLargestArchivesFirst) {
    std::vector<Jar> jars = {withData("b", 3000), withData("a", 3000), withData("c", 1000), withData("d", 0, 0)};
    // Without a budget: nothing trimmed, the jars with anything counted, the bundle sorted by id.
    auto [free, report] = SignInSealing::seal(jars, kAccount, std::nullopt, "host", 1e9);
    EXPECT_EQ(report, (SignInSealing::ExportResult{3, {}, free.size()}));
    auto opened = SignInSeal::openAccountHeld(free);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->channels[0].id, "a");
    EXPECT_EQ(opened->fromHost, "host");

    // A budget exactly the length trims nothing (the length differs by a few
    // bytes between seals only in the base64 padding, which equal inputs share).
    const std::size_t length = sealedLength(jars);
    EXPECT_TRUE(SignInSealing::seal(jars, kAccount, length, "host", 1e9).second.trimmed.empty());
    // One byte less: of the two equal archives, the earlier in the list goes ("b").
    EXPECT_EQ(SignInSealing::seal(jars, kAccount, length - 1, "host", 1e9).second.trimmed,
              std::vector<std::string>{"b"});
    // Room for the cookies alone: every archive goes, largest first.
    const std::size_t cookiesOnly = sealedLength({withData("b", 0), withData("a", 0), withData("c", 0), withData("d", 0, 0)});
    auto trimmed = SignInSealing::seal(jars, kAccount, cookiesOnly, "host", 1e9).second;
    EXPECT_EQ(trimmed.trimmed, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(trimmed.channels, 3);
    // Below that: the error the account's send shows.
    try {
        SignInSealing::seal(jars, kAccount, cookiesOnly - 1, "host", 1e9);
        ADD_FAILURE() << "no error";
    } catch (const SignInSealing::TooLarge& e) {
        EXPECT_EQ(e.code, 5);
        EXPECT_STREQ(e.what(), "Even the cookies alone are larger than the account can hold.");
    }
}

TEST(SignInFormats, EveryCheckPassesWithTheOneLine) {
    std::ostringstream out;
    EXPECT_EQ(SignInFormats::selftestCLI(out, SignInFormats::SealPrimitives::ofSignInSeal(), test::freshFolder("work")), 0);
    EXPECT_EQ(out.str(), "PASS: sign-in formats, archive and merge\n");
    EXPECT_EQ(SignInFormats::probeReport({}), "PASS\nstate=done\n");
}

TEST(SignInFormats, ABrokenSealPrimitiveShowsItsLine) {
    auto real = SignInFormats::SealPrimitives::ofSignInSeal();
    // A seal that always uses the same salt.
    auto fixedSalt = real;
    fixedSalt.seal = [](ByteView plain, std::string_view code) {
        Bytes salt(SignInSeal::saltBytes, 7);
        Bytes out = toBytes(SignInSeal::magicV2);
        out.insert(out.end(), salt.begin(), salt.end());
        Bytes box = SignInSeal::sealBox(plain, SignInSeal::keyV2(SignInPhrase::normalize(code), salt));
        out.insert(out.end(), box.begin(), box.end());
        return out;
    };
    auto lines = SignInFormats::cryptoSelftest(fixedSalt);
    EXPECT_EQ(lines, std::vector<std::string>{"the salt repeated across two bundles"});
    // A seal that throws ends the seal check with its one line; the others still run after it.
    auto throwing = real;
    throwing.seal = [](ByteView, std::string_view) -> Bytes { throw SignInSeal::Failure(SignInSeal::Failure::Kind::sealFailed); };
    EXPECT_EQ(SignInFormats::cryptoSelftest(throwing), std::vector<std::string>{"seal threw"});
    std::ostringstream out;
    EXPECT_EQ(SignInFormats::selftestCLI(out, throwing, test::freshFolder("work")), 1);
    EXPECT_EQ(out.str(), "FAIL\n  seal threw\n");
    EXPECT_EQ(SignInFormats::probeReport({"seal threw"}), "FAIL\n  seal threw\nstate=done\n");
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

TEST(SignInFormats, TheToolRowPrintsTheOneLine) {
    auto run = test::run({test::playerBinary().string(), "--selftest-signins"}, test::instanceEnv(test::freshFolder("tool")),
                         120);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "PASS: sign-in formats, archive and merge\n");
}

}  // namespace
}  // namespace orlen
