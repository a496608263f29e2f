// In a decimal-comma locale (German, compiled into a folder of the test's own),
// GTK's locale set-up leaves numbers with a comma and libmpv refuses to make
// an engine; once numbers are "C" again the engine is made and the other
// categories keep the user's locale.
#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

#include "MediaEngine/EngineTestSupport.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerLocale.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

TEST(QuickPlayerLocale, NumbersStayCAfterTheUsersLocaleIsSet) {
    auto folder = test::freshFolder("locales");
    auto made = test::run({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", (folder / "de_DE.UTF-8").string()});
    ASSERT_TRUE(made.status == 0 || made.status == 1) << made.err;  // 1: warnings only
    std::string saved = std::setlocale(LC_ALL, nullptr);
    setenv("LOCPATH", folder.c_str(), 1);
    struct Restore {
        std::string saved;
        ~Restore() {
            std::setlocale(LC_ALL, saved.c_str());
            unsetenv("LOCPATH");
        }
    } restore{saved};

    // What GTK's start does with LANG=de_DE.UTF-8.
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "the German locale could not be made";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_THROW(MPVEngine::create(MPVEngine::VideoOutput::none, std::nullopt, "no", test::quietOptions()),
                 EngineError);

    QuickPlayerLocale::keepNumericC();
    EXPECT_EQ(QuickPlayerLocale::numeric(), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "de_DE.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "de_DE.UTF-8");
    auto engine = MPVEngine::create(MPVEngine::VideoOutput::none, std::nullopt, "no", test::quietOptions());
    EXPECT_TRUE(engine);
}

}  // namespace
}  // namespace orlen
