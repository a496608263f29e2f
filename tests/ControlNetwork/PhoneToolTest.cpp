// The scriptable phone, orlen-phone, against a real server on 127.0.0.1:
// pairing by code, then a signed command and a state read, and a refusal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "MediaControl/ControlCodec.hpp"
#include "ServerFixture.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

// The server under test lives in this process, so the tool is run through whileLooping instead of
// being waited for directly. The arguments are captured by value, so the callable owns them.
test::ProcessResult phone(const std::vector<std::string>& args) {
    std::vector<std::string> argv{(test::binaryDir() / "tests" / "orlen-phone").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::whileLooping([argv] { return test::run(argv, {}, 30); });
}

TEST(PhoneTool, PairsSendsAndReadsState) {
    test::ServerRig rig;
    std::string saved = (test::freshFolder("phone") / "pairing.json").string();
    // The code must be issued before the tool runs, as its digits are what the phone presents.
    PairingCode code = rig.pairing->beginPairing();
    auto paired = phone({"pair", "--base", rig.base(), "--code", code.digits, "--id", "tool-phone", "--name",
                         "Tool Phone", "--save", saved});
    ASSERT_EQ(paired.status, 0) << paired.err;
    // The tool prints the HTTP status on one line and the body on the next.
    EXPECT_EQ(paired.out, "200\n{\"macName\":\"Test Mac\",\"paired\":true}\n");
    struct stat info {};
    ASSERT_EQ(::stat(saved.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(rig.store->pairing("tool-phone"));

    // The same body is sent again below with an Origin header, so that header accounts for the
    // refusal.
    auto body = *ControlCodec::encode(ControlRequest::fresh(ControlRequest::Command::Seek{-10}));
    auto sent = phone({"send", "--load", saved, "--body", body});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out, "200\n{\"channel\":\"netflix\",\"note\":\"seek\"}\n");
    auto state = phone({"state", "--load", saved});
    EXPECT_EQ(state.out, "200\n{\"channel\":\"netflix\",\"note\":\"state\"}\n");

    auto refused = phone({"signed", "--load", saved, "--method", "POST", "--path", "/control/v1", "--body", body,
                          "--header", "Origin: https://example.invalid"});
    // Exit status 1 means the server answered with a refusal, which is still printed; 2, below,
    // goes with a certificate that does not match the pin.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "403\n{\"error\":\"browser_origin\"}\n");
    auto pinned = phone({"raw", "--base", rig.base(), "--pin", std::string(64, '0'), "--method", "GET", "--path", "/"});
    EXPECT_EQ(pinned.status, 2);
    EXPECT_NE(pinned.err.find("certificate mismatch"), std::string::npos);
}

}  // namespace
}  // namespace orlen
