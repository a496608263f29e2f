// The declared settings against the preference files the product has always
// written: a file written key by key, as the readers and panes wrote it before
// they had handles, reads back through the handles value for value, and the
// same values written through the handles make the same file, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ChannelModel/ChannelModelSettings.hpp"
#include "Channels/ChannelsSettings.hpp"
#include "Platform/Defaults.hpp"
#include "QuickPlayer/QuickPlayerSettings.hpp"
#include "Rail/RailSettings.hpp"
#include "Shell/ShellSettings.hpp"
#include "Watching/WatchingSettings.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

constexpr const char* domain = "com.marivone.orlen";

std::string bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

TEST(SettingHandles, AFileWrittenKeyByKeyReadsAndWritesBackTheSame) {
    const fs::path before = test::freshFolder("setting-handles-before");
    {
        // The keys and values as the stores were written before the handles.
        Defaults old(domain, before, Defaults::Mode::File);
        old.set("orlen.fullscreenSameSpace", false);
        old.set("orlen.warmLevel", "media");
        old.set("orlen.warmAuto", false);
        old.set("orlen.warmAutoIdleMinutes", 15);
        old.set("orlen.defaultSurface", "library");
        old.set("orlen.sidebarHeight", "full");
        old.set("orlen.nestStyle", "chips");
        old.set("orlen.fullscreenOnLaunch", true);
        old.set("orlen.navStyle", "shelf");
        old.set("orlen.recent.cap", 12);
        old.set("orlen.audioDevice", "pulse/alsa_output.usb");
        old.synchronize();
    }
    const std::string oldFile = bytes(before / (std::string(domain) + ".json"));
    ASSERT_FALSE(oldFile.empty());

    Defaults read(domain, before, Defaults::Mode::Memory);
    EXPECT_FALSE(ChannelsSettings::fullscreenSameSpace.read(read));
    EXPECT_EQ(ChannelsSettings::warmLevel.read(read), "media");
    EXPECT_FALSE(ChannelsSettings::warmAuto.read(read));
    EXPECT_EQ(ChannelsSettings::warmAutoIdleMinutes.read(read), 15);
    EXPECT_EQ(ChannelModelSettings::defaultSurface.read(read), "library");
    EXPECT_EQ(RailSettings::sidebarHeight.read(read), "full");
    EXPECT_EQ(RailSettings::nestStyle.read(read), "chips");
    EXPECT_TRUE(ShellSettings::fullscreenOnLaunch.read(read));
    EXPECT_EQ(ShellSettings::navStyle.read(read), "shelf");
    EXPECT_EQ(WatchingSettings::recentCap.read(read), 12);
    EXPECT_EQ(QuickPlayerSettings::audioDevice.read(read), "pulse/alsa_output.usb");

    const fs::path after = test::freshFolder("setting-handles-after");
    {
        Defaults fresh(domain, after, Defaults::Mode::File);
        ChannelsSettings::fullscreenSameSpace.write(fresh, false);
        ChannelsSettings::warmLevel.write(fresh, "media");
        ChannelsSettings::warmAuto.write(fresh, false);
        ChannelsSettings::warmAutoIdleMinutes.write(fresh, 15);
        ChannelModelSettings::defaultSurface.write(fresh, "library");
        RailSettings::sidebarHeight.write(fresh, "full");
        RailSettings::nestStyle.write(fresh, "chips");
        ShellSettings::fullscreenOnLaunch.write(fresh, true);
        ShellSettings::navStyle.write(fresh, "shelf");
        WatchingSettings::recentCap.write(fresh, 12);
        QuickPlayerSettings::audioDevice.write(fresh, "pulse/alsa_output.usb");
        fresh.synchronize();
    }
    EXPECT_EQ(bytes(after / (std::string(domain) + ".json")), oldFile);
}

TEST(SettingHandles, AnAbsentValueOrOneOfAnotherTypeReadsAsTheDeclaredDefault) {
    Defaults store(domain, test::freshFolder("setting-handles-types"), Defaults::Mode::Memory);
    // Nothing stored: every handle reads its default, and has() says so.
    EXPECT_TRUE(ChannelsSettings::fullscreenSameSpace.read(store));
    EXPECT_FALSE(ChannelsSettings::fullscreenSameSpace.has(store));
    EXPECT_EQ(ChannelsSettings::warmAutoIdleMinutes.read(store), 5);
    EXPECT_EQ(ShellSettings::navStyle.read(store), "rail");
    EXPECT_EQ(WatchingSettings::recentCap.read(store), 5);

    struct Case {
        const char* what;
        Defaults::Value stored;
    };
    const Case wrongForBool[] = {{"text", "no"}, {"number", 0}, {"object", Defaults::Value::object()}};
    for (const Case& c : wrongForBool) {
        store.set(ChannelsSettings::fullscreenSameSpace.key(), c.stored);
        EXPECT_TRUE(ChannelsSettings::fullscreenSameSpace.has(store)) << c.what;
        EXPECT_EQ(ChannelsSettings::fullscreenSameSpace.stored(store), std::nullopt) << c.what;
        EXPECT_TRUE(ChannelsSettings::fullscreenSameSpace.read(store)) << c.what;
    }
    const Case wrongForInt[] = {{"text", "15"}, {"fraction", 15.5}, {"past int", 1LL << 40}, {"bool", true}};
    for (const Case& c : wrongForInt) {
        store.set(ChannelsSettings::warmAutoIdleMinutes.key(), c.stored);
        EXPECT_EQ(ChannelsSettings::warmAutoIdleMinutes.stored(store), std::nullopt) << c.what;
        EXPECT_EQ(ChannelsSettings::warmAutoIdleMinutes.read(store), 5) << c.what;
    }
    // A 64-bit setting keeps what an int one refuses.
    store.set(WatchingSettings::recentCap.key(), 1LL << 40);
    EXPECT_EQ(WatchingSettings::recentCap.read(store), 1LL << 40);

    ChannelsSettings::fullscreenSameSpace.write(store, false);
    EXPECT_EQ(store.value("orlen.fullscreenSameSpace"), Defaults::Value(false));
    ChannelsSettings::fullscreenSameSpace.remove(store);
    EXPECT_FALSE(store.has("orlen.fullscreenSameSpace"));
}

TEST(SettingHandles, AnObserverHearsTheHandlesKeyOnly) {
    Defaults store(domain, test::freshFolder("setting-handles-observe"), Defaults::Mode::Memory);
    std::vector<std::string> heard;
    auto token = ShellSettings::navStyle.observe(
        store, [&](const std::string& key, const std::optional<Defaults::Value>&) { heard.push_back(key); });
    ShellSettings::fullscreenOnLaunch.write(store, true);
    ShellSettings::navStyle.write(store, "tabs");
    EXPECT_EQ(heard, std::vector<std::string>{"orlen.navStyle"});
}
