// The channel model's and the channel pages' verification switches: which
// variables arm them and how.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ChannelModelVerify/ChannelModelVerify.hpp"
#include "ChannelsVerify/ChannelsVerify.hpp"

namespace orlen {
namespace {

TEST(ChannelModelVerify, ReadsEachSwitchByItsOwnRule) {
    struct Case {
        EnvMap env;
        bool showHubs, instance;
        std::optional<std::string> surface;
    };
    // Showing the hubs needs exactly "1", while any value of an ORLEN_VERIFY_ name makes an
    // instance: "yes" gives false for the first and true for the second. ORLEN_VERIFYX lacks the
    // second underscore and does not count.
    const Case cases[] = {
        {{}, false, false, std::nullopt},
        {{{"ORLEN_VERIFY_SHOWHUBS", "1"}}, true, true, std::nullopt},
        {{{"ORLEN_VERIFY_SHOWHUBS", "yes"}}, false, true, std::nullopt},
        {{{"ORLEN_VERIFY_SURFACE", ""}}, false, true, ""},
        {{{"ORLEN_VERIFY_SURFACE", "library"}}, false, true, "library"},
        // Only a verification name makes a verification instance.
        {{{"ORLEN_PROBE_CRYPTO", "1"}, {"ORLEN_VERIFYX", "1"}}, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = ChannelModelVerify::read(c.env);
        // The first variable's name labels a failure, since the cases have no names of their own.
        const std::string name = c.env.empty() ? "(none)" : c.env.begin()->first;
        EXPECT_EQ(v.presence.showHubs, c.showHubs) << name;
        EXPECT_EQ(v.presence.instance, c.instance) << name;
        EXPECT_EQ(v.surface, c.surface) << name;
    }
}

TEST(ChannelsVerify, ArmsWhenItsVariableIsSetWhateverItsValue) {
    struct Case {
        EnvMap env;
        std::optional<std::string> addSite;
        std::filesystem::path openTimes;
    };
    // ORLEN_VERIFY_WARM arms by being there, so even "0" yields a report path. A relative TMPDIR
    // is ignored in favour of /tmp. The site's text is passed on untouched, with its outer spaces;
    // tidying it is not the reader's task. Names must match in full: ORLEN_VERIFY_WARMPLAN and
    // ORLEN_VERIFY_ADDSITES merely begin like the real ones and arm nothing.
    const Case cases[] = {
        {{}, std::nullopt, ""},
        {{{"ORLEN_VERIFY_ADDSITE", " shows.example/tv "}}, " shows.example/tv ", ""},
        {{{"ORLEN_VERIFY_ADDSITE", ""}}, "", ""},
        {{{"ORLEN_VERIFY_WARM", ""}}, std::nullopt, "/tmp/orlen-open-times.txt"},
        {{{"ORLEN_VERIFY_WARM", "0"}}, std::nullopt, "/tmp/orlen-open-times.txt"},
        // The reports' folder: $TMPDIR when it is an absolute path.
        {{{"ORLEN_VERIFY_WARM", "1"}, {"TMPDIR", "/run/user/1000/t"}}, std::nullopt, "/run/user/1000/t/orlen-open-times.txt"},
        {{{"ORLEN_VERIFY_WARM", "1"}, {"TMPDIR", "relative"}}, std::nullopt, "/tmp/orlen-open-times.txt"},
        {{{"ORLEN_VERIFY_WARMPLAN", "1"}, {"ORLEN_VERIFY_ADDSITES", "x"}}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto v = ChannelsVerify::read(c.env);
        const std::string name = c.env.empty() ? "(none)" : c.env.begin()->first;
        EXPECT_EQ(v.addSite, c.addSite) << name;
        // An unarmed switch shows as an empty path, an unset address as nullopt, so the two fields
        // are compared in different forms.
        EXPECT_EQ(v.openTimes, c.openTimes) << name;
    }
}

}  // namespace
}  // namespace orlen
