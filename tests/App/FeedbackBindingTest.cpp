// The feedback client's configuration as the root makes it: the base address
// setting over the build's default, and what bundle.json states of the name,
// version and build.
#include <gtest/gtest.h>

#include "App/FeedbackBinding.hpp"
#include "OrlenDiagnostics/DiagEndpoint.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

TEST(FeedbackBinding, TheSettingAndTheInstallFolderNameTheClient) {
    const fs::path top = test::freshFolder("feedback-binding");
    Defaults defaults("prefs", top / "prefs", Defaults::Mode::Memory);
    const fs::path bundle = top / "install";
    AtomicFile::write(bundle / qx::BundleIdentity::kRelativePath,
                      R"({"identifier":"com.marivone.orlen","name":"","version":"4.2","build":"1207"})");

    auto config = FeedbackBinding::config(defaults, bundle.string(), top / "support");
    EXPECT_EQ(config.baseURL, DiagEndpoint::defaultFeedbackBaseURL());
    EXPECT_EQ(config.productName, "");  // stated, even empty
    EXPECT_EQ(config.version, "4.2");
    EXPECT_EQ(config.build, "1207");
    EXPECT_EQ(config.supportFolder, top / "support");

    defaults.set("orlen.feedback.baseURL", "http://127.0.0.1:8123");
    config = FeedbackBinding::config(defaults, (top / "nowhere").string(), top / "support");
    EXPECT_EQ(config.baseURL, "http://127.0.0.1:8123");
    EXPECT_FALSE(config.productName);
    EXPECT_EQ(config.version, "");
}

}  // namespace
}  // namespace orlen
