// The declared settings against the preference files the product has always
// written: a file written key by key, as the readers and panes wrote it before
// they had handles, reads back through the handles value for value, and the
// same values written through the handles make the same file, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ChannelModel/ChannelModelSettings.hpp"
#include "Channels/ChannelsSettings.hpp"
#include "MarivoneAccount/MarivoneAccountSettings.hpp"
#include "OrlenDiagnostics/OrlenDiagnosticsSettings.hpp"
#include "PermissionKit/PermissionKitSettings.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/PlatformSettings.hpp"
#include "Playback/PlaybackSettings.hpp"
#include "QuickPlayer/QuickPlayerSettings.hpp"
#include "Rail/RailSettings.hpp"
#include "Settings/RenderSampleSettings.hpp"
#include "Shell/ShellSettings.hpp"
#include "Shortcuts/ShortcutsSettings.hpp"
#include "Support/SupportSettings.hpp"
#include "UpdateExperience/UpdateExperienceSettings.hpp"
#include "UpdaterService/UpdaterServiceSettings.hpp"
#include "Watching/WatchingSettings.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

// The domain each store in this file is opened with. In File mode it is also the stem of the file
// name: the first test looks for com.marivone.orlen.json in the folder it handed to the store.
constexpr const char* domain = "com.marivone.orlen";

// Reads in binary mode, so that no newline translation can hide a difference between two files. A
// file that can't be opened raises no error and gives an empty string, which the caller has to
// rule out itself.
std::string bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

// Works in three passes: raw keys into one folder, those keys read through the handles, then the
// same values written through the handles into a second folder. A setting added here needs its
// line in all three passes, since a key present in only one of the two files fails the final
// comparison.
TEST(SettingHandles, AFileWrittenKeyByKeyReadsAndWritesBackTheSame) {
    // Both File stores use the same domain and therefore the same file name, so the two files must
    // live in different folders.
    const fs::path before = test::freshFolder("setting-handles-before");
    {
        // The keys and values as the stores were written before the handles.
        Defaults old(domain, before, Defaults::Mode::File);
        // Several values here differ on purpose from the defaults the next test pins: false
        // against true, 15 minutes against 5, "shelf" against "rail", a cap of 12 against 5. A
        // handle looking under the wrong key would return its default and fail.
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
        // Lists, objects, a value of either form, keys made of a prefix and an
        // item, and a key two modules share.
        old.set("orlen.channel.order", Defaults::Value::array({"netflix", "tubi", "site-1"}));
        // Braced pairs make an object with two members here, while the list before it is built
        // with array(). The handles for the two keys accept different forms, so the distinction
        // matters.
        old.set("orlen.channel.signedin.override", Defaults::Value{{"netflix", true}, {"tubi", false}});
        old.set("orlen.window.frame.OrlenMain", Defaults::Value{{"width", 1280}, {"height", 720}, {"maximized", false}});
        // The value is one string that happens to hold JSON text, not an object. It has to come
        // back as that string.
        old.set("orlen.shortcuts", R"({"playPause":{"primary":"space"}})");
        old.set("orlen.shortcuts.refused.2", Defaults::Value::array({1, "two"}));
        old.set("marivone.person.holdoff.cid:abc", 1700000000.25);
        old.set("marivone.account.email", "ana@example.com");
        // The permission wizard's keys (its own store, the same file format),
        // the updater's, the feedback client's and the verification runs'.
        old.set("QXPermissionWizardStyle", "stepper");
        old.set("QXPermissionWizard.heldOnce.orlen", Defaults::Value::array({"accessibility", "input"}));
        old.set("QXPermissionWizard.launchedInstalled.orlen", true);
        // Only "at" is checked by name further down. "ids" and "early" are covered by the byte
        // comparison, because the whole object is passed on to the second file.
        old.set("QXPermissionWizard.restartPending.orlen",
                Defaults::Value{{"ids", {"input"}}, {"at", 1700000100.5}, {"early", false}});
        old.set("QXPermissionWizard.restartDidNotHoldAt.orlen", Defaults::Value{{"input", {2, 1700000000}}});
        // The item itself contains dots: "orlen.1.54" follows the prefix
        // "QXPermissionWizard.buildFirstSeen.". A key like this can't be taken apart by splitting
        // at dots; the prefix has to be known. The .0 keeps the number a floating value, like the
        // literal given to the handle later.
        old.set("QXPermissionWizard.buildFirstSeen.orlen.1.54", 1700000200.0);
        old.set("QXSystemSettingsRefresh.identityEpoch.orlen", 1700000300.0);
        old.set("QXLegacyIdentityRepair.stubReset.orlen", Defaults::Value::array({"com.marivone.orlen"}));
        old.set("QXPermWizard.relaunchTried.accessibility", true);
        old.set("QXPermWizard.midSetupRelaunchAt", 1700000400.0);
        old.set("QXActHook.fixtureBundleIDs", Defaults::Value::array({"org.example.A"}));
        old.set("QXUpdateAutoDownload", false);
        old.set("QXUpdateSilentWhenActive", true);
        old.set("QXUpdateSwapFailVersion", "1.4.0");
        old.set("QXUpdateSwapFailCount", 2);
        old.set("qx.update.cardShownVersion", "1.4.0");
        old.set("feedback.contact.email", "me@example.org");
        old.set("signedInEmail", "signed@example.org");
        old.set("orlen.verify.providerKeyState", "offline");
        old.set("orlen.verify.remoteFailure", true);
        old.set("orlen.sweep.ownerName", "Sam");
        // Comes before the closing brace, so the file is looked at only after this store has been
        // synchronized and destroyed.
        old.synchronize();
    }
    // The text is kept in memory before a second store is opened on the same folder, so the final
    // comparison doesn't depend on what happens to that folder afterwards.
    const std::string oldFile = bytes(before / (std::string(domain) + ".json"));
    // Ends the test at once if nothing was written. bytes() returns an empty string for a missing
    // file, so without this check two missing files would compare as equal at the end.
    ASSERT_FALSE(oldFile.empty());

    // Opened on the folder just written, because the expectations below need the values from that
    // file. It is a new store, so nothing carries over from the object that wrote them.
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
    // The lists, objects and free-form values are kept in variables because the handles write
    // these same results to the second file. Anything lost in reading then shows up in the byte
    // comparison too.
    const auto order = ChannelModelSettings::channelOrder.read(read);
    const auto marks = ChannelModelSettings::signedInOverride.read(read);
    const auto frame = SupportSettings::windowFrame.at("OrlenMain").read(read);
    const auto shortcuts = ShortcutsSettings::shortcuts.read(read);
    const auto refused = ShortcutsSettings::refusedAgain.at("2").read(read);
    EXPECT_EQ(order, Defaults::Value::array({"netflix", "tubi", "site-1"}));
    EXPECT_EQ(marks, (Defaults::Value{{"netflix", true}, {"tubi", false}}));
    // A missing width would give the fallback 0 and fail against 1280.
    EXPECT_EQ(frame.value("width", 0), 1280);
    EXPECT_EQ(shortcuts, Defaults::Value(R"({"playPause":{"primary":"space"}})"));
    EXPECT_EQ(refused, Defaults::Value::array({1, "two"}));
    // Exact equality is fine for this double: a fraction of .25 has an exact binary form, so no
    // rounding is involved.
    EXPECT_EQ(marivone::MarivoneAccountSettings::personHoldOff.at("cid:abc").read(read), 1700000000.25);
    EXPECT_EQ(PlatformSettings::accountEmail.read(read), "ana@example.com");
    using Wizard = qx::PermissionKitSettings;
    EXPECT_EQ(Wizard::wizardStyle.read(read), "stepper");
    const auto heldOnce = Wizard::heldOnce.at("orlen").read(read);
    const auto pending = Wizard::restartPending.at("orlen").read(read);
    const auto didNotHold = Wizard::restartDidNotHoldAt.at("orlen").read(read);
    const auto stubReset = Wizard::stubReset.at("orlen").read(read);
    const auto fixtures = Wizard::actHookFixtures.read(read);
    EXPECT_EQ(heldOnce, Defaults::Value::array({"accessibility", "input"}));
    EXPECT_TRUE(Wizard::launchedInstalled.at("orlen").read(read));
    EXPECT_EQ(pending.value("at", 0.0), 1700000100.5);
    EXPECT_EQ(didNotHold, (Defaults::Value{{"input", {2, 1700000000}}}));
    EXPECT_EQ(Wizard::buildFirstSeen.at("orlen.1.54").read(read), 1700000200.0);
    EXPECT_EQ(Wizard::identityEpoch.at("orlen").read(read), 1700000300.0);
    EXPECT_EQ(stubReset, Defaults::Value::array({"com.marivone.orlen"}));
    EXPECT_TRUE(Wizard::relaunchTried.at("accessibility").read(read));
    EXPECT_EQ(Wizard::midSetupRelaunchAt.read(read), 1700000400.0);
    EXPECT_EQ(fixtures, Defaults::Value::array({"org.example.A"}));
    using Updater = UpdaterServiceSettings;
    EXPECT_FALSE(Updater::autoDownload.read(read));
    // The one setting here that has no raw key above. It must also stay out of the writes below,
    // since storing it would add a key the first file doesn't have.
    EXPECT_TRUE(Updater::autoCheck.read(read)) << "unset reads on";
    EXPECT_TRUE(Updater::silentWhenActive.read(read));
    EXPECT_EQ(Updater::swapFailVersion.read(read), "1.4.0");
    EXPECT_EQ(Updater::swapFailCount.read(read), 2);
    EXPECT_EQ(UpdateExperienceSettings::cardShownVersion.read(read), "1.4.0");
    EXPECT_EQ(OrlenDiagnosticsSettings::contactEmail.read(read), "me@example.org");
    EXPECT_EQ(OrlenDiagnosticsSettings::signedInEmail.read(read), "signed@example.org");
    EXPECT_EQ(RenderSampleSettings::providerKeyState.read(read), "offline");
    EXPECT_TRUE(RenderSampleSettings::remoteFailure.read(read));
    EXPECT_EQ(PlaybackSettings::sweepOwnerName.read(read), "Sam");

    const fs::path after = test::freshFolder("setting-handles-after");
    {
        Defaults fresh(domain, after, Defaults::Mode::File);
        // The same keys in the same order as the raw calls above. Scalars are given again as
        // literals, while lists and objects come from the variables the handles filled.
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
        ChannelModelSettings::channelOrder.write(fresh, order);
        ChannelModelSettings::signedInOverride.write(fresh, marks);
        SupportSettings::windowFrame.at("OrlenMain").write(fresh, frame);
        ShortcutsSettings::shortcuts.write(fresh, shortcuts);
        ShortcutsSettings::refusedAgain.at("2").write(fresh, refused);
        marivone::MarivoneAccountSettings::personHoldOff.at("cid:abc").write(fresh, 1700000000.25);
        PlatformSettings::accountEmail.write(fresh, "ana@example.com");
        Wizard::wizardStyle.write(fresh, "stepper");
        Wizard::heldOnce.at("orlen").write(fresh, heldOnce);
        Wizard::launchedInstalled.at("orlen").write(fresh, true);
        Wizard::restartPending.at("orlen").write(fresh, pending);
        Wizard::restartDidNotHoldAt.at("orlen").write(fresh, didNotHold);
        Wizard::buildFirstSeen.at("orlen.1.54").write(fresh, 1700000200.0);
        Wizard::identityEpoch.at("orlen").write(fresh, 1700000300.0);
        Wizard::stubReset.at("orlen").write(fresh, stubReset);
        Wizard::relaunchTried.at("accessibility").write(fresh, true);
        Wizard::midSetupRelaunchAt.write(fresh, 1700000400.0);
        Wizard::actHookFixtures.write(fresh, fixtures);
        Updater::autoDownload.write(fresh, false);
        Updater::silentWhenActive.write(fresh, true);
        Updater::swapFailVersion.write(fresh, "1.4.0");
        Updater::swapFailCount.write(fresh, 2);
        UpdateExperienceSettings::cardShownVersion.write(fresh, "1.4.0");
        OrlenDiagnosticsSettings::contactEmail.write(fresh, "me@example.org");
        OrlenDiagnosticsSettings::signedInEmail.write(fresh, "signed@example.org");
        RenderSampleSettings::providerKeyState.write(fresh, "offline");
        RenderSampleSettings::remoteFailure.write(fresh, true);
        PlaybackSettings::sweepOwnerName.write(fresh, "Sam");
        fresh.synchronize();
    }
    // Stricter than comparing parsed values: a differently spelled key, a number stored in another
    // form or a changed layout fails as well. It also covers the parts not checked one by one,
    // such as the frame's height.
    EXPECT_EQ(bytes(after / (std::string(domain) + ".json")), oldFile);
}

// Separates three questions a handle answers: has() tells whether the key exists, whatever its
// type; stored() gives a value only if the type fits; read() falls back to the declared default
// when stored() has none.
TEST(SettingHandles, AnAbsentValueOrOneOfAnotherTypeReadsAsTheDeclaredDefault) {
    Defaults store(domain, test::freshFolder("setting-handles-types"), Defaults::Mode::Memory);
    // Nothing stored: every handle reads its default, and has() says so.
    EXPECT_TRUE(ChannelsSettings::fullscreenSameSpace.read(store));
    // read() alone can't tell a stored true from the default true; has() can.
    EXPECT_FALSE(ChannelsSettings::fullscreenSameSpace.has(store));
    // The defaults are pinned as literals, so changing a declared default means changing it here
    // too.
    EXPECT_EQ(ChannelsSettings::warmAutoIdleMinutes.read(store), 5);
    EXPECT_EQ(ShellSettings::navStyle.read(store), "rail");
    EXPECT_EQ(WatchingSettings::recentCap.read(store), 5);

    struct Case {
        const char* what;
        Defaults::Value stored;
    };
    // The default is true, which gives these cases their force: a handle that converted the number
    // 0 to a bool would read false. No conversion is expected, so each case still reads true.
    const Case wrongForBool[] = {{"text", "no"}, {"number", 0}, {"object", Defaults::Value::object()}};
    for (const Case& c : wrongForBool) {
        // Goes through the plain store with the handle's key, since this is how a value of another
        // type gets under that key.
        store.set(ChannelsSettings::fullscreenSameSpace.key(), c.stored);
        EXPECT_TRUE(ChannelsSettings::fullscreenSameSpace.has(store)) << c.what;
        EXPECT_EQ(ChannelsSettings::fullscreenSameSpace.stored(store), std::nullopt) << c.what;
        EXPECT_TRUE(ChannelsSettings::fullscreenSameSpace.read(store)) << c.what;
    }
    // Nothing is parsed, rounded or narrowed: "15" isn't turned into 15, 15.5 isn't cut to 15,
    // true isn't taken as 1, and 1LL << 40 is 1099511627776, far above the 2147483647 a 32-bit int
    // can hold. All four read as 5.
    const Case wrongForInt[] = {{"text", "15"}, {"fraction", 15.5}, {"past int", 1LL << 40}, {"bool", true}};
    for (const Case& c : wrongForInt) {
        store.set(ChannelsSettings::warmAutoIdleMinutes.key(), c.stored);
        EXPECT_EQ(ChannelsSettings::warmAutoIdleMinutes.stored(store), std::nullopt) << c.what;
        EXPECT_EQ(ChannelsSettings::warmAutoIdleMinutes.read(store), 5) << c.what;
    }
    // A 64-bit setting keeps what an int one refuses.
    store.set(WatchingSettings::recentCap.key(), 1LL << 40);
    EXPECT_EQ(WatchingSettings::recentCap.read(store), 1LL << 40);

    // The loop above left an object under this key, so this also shows that a write replaces a
    // stored value of the wrong type.
    ChannelsSettings::fullscreenSameSpace.write(store, false);
    EXPECT_EQ(store.value("orlen.fullscreenSameSpace"), Defaults::Value(false));
    ChannelsSettings::fullscreenSameSpace.remove(store);
    // remove() takes the key itself away; it doesn't store the default in its place.
    EXPECT_FALSE(store.has("orlen.fullscreenSameSpace"));
}

// These handles declare a form, list or object, instead of a scalar type. Reading is lenient and
// falls back to an empty value of that form, while writing is strict and throws.
TEST(SettingHandles, AListOrObjectOfAnotherFormReadsEmptyAndAWrongFormIsNotWritten) {
    Defaults store(domain, test::freshFolder("setting-handles-collections"), Defaults::Mode::Memory);
    const auto& order = ChannelModelSettings::channelOrder;      // a list
    const auto& marks = ChannelModelSettings::signedInOverride;  // an object
    EXPECT_EQ(order.read(store), Defaults::Value::array());
    EXPECT_EQ(marks.read(store), Defaults::Value::object());
    // This handle accepts any form, so the check is on stored(): with no key there is no value at
    // all.
    EXPECT_EQ(ShortcutsSettings::shortcuts.stored(store), std::nullopt);

    struct Case {
        const char* what;
        Defaults::Value stored;
        // Which of the two handles should accept the row's value: list for the channel order,
        // object for the sign-in marks. Text and numbers suit neither.
        bool list, object;
    };
    const Case cases[] = {{"text", "netflix", false, false},
                          {"number", 3, false, false},
                          {"array", Defaults::Value::array({"netflix"}), true, false},
                          {"object", Defaults::Value{{"netflix", true}}, false, true}};
    for (const Case& c : cases) {
        // Set through the store, because the handles' own write() throws on the forms that don't
        // fit.
        store.set(order.key(), c.stored);
        store.set(marks.key(), c.stored);
        EXPECT_EQ(order.stored(store).has_value(), c.list) << c.what;
        EXPECT_EQ(marks.stored(store).has_value(), c.object) << c.what;
        // What is stored is still there for the owner to read its own way.
        EXPECT_EQ(order.value(store), c.stored) << c.what;
        // Only the array row comes back, as ["netflix"]; the text, number and object rows read as
        // an empty list.
        EXPECT_EQ(order.read(store), c.list ? c.stored : Defaults::Value::array()) << c.what;
        // A value of any form is kept as it is.
        ShortcutsSettings::refused.write(store, c.stored);
        EXPECT_EQ(ShortcutsSettings::refused.read(store), c.stored) << c.what;
    }
    // A value of the other form is refused and leaves the stored one alone.
    store.set(order.key(), Defaults::Value::array({"tubi"}));
    // The exception has to come before anything is stored: the list holding "tubi" must still be
    // there two lines down. Code that passes on a value of unknown form has to expect
    // std::invalid_argument.
    EXPECT_THROW(order.write(store, Defaults::Value{{"tubi", true}}), std::invalid_argument);
    EXPECT_THROW(marks.write(store, std::vector<std::string>{"tubi"}), std::invalid_argument);
    EXPECT_EQ(order.value(store), Defaults::Value::array({"tubi"}));
    // The same C++ type that the object handle just refused. What counts is the form the value
    // takes once converted, and a vector of strings becomes a list.
    order.write(store, std::vector<std::string>{"netflix", "tubi"});
    EXPECT_EQ(store.value("orlen.channel.order"), Defaults::Value::array({"netflix", "tubi"}));
}

// at() joins the family's prefix and an item into a full key and gives a handle for it; holds()
// and item() go the other way, from a full key back to the family and its item.
TEST(SettingHandles, AFamilysKeysAreItsPrefixAndAnItem) {
    Defaults store(domain, test::freshFolder("setting-handles-family"), Defaults::Mode::Memory);
    const auto& frames = SupportSettings::windowFrame;
    EXPECT_EQ(frames.at("OrlenMain").key(), "orlen.window.frame.OrlenMain");
    // An empty item isn't refused; the key is then just the prefix with its closing dot.
    EXPECT_EQ(frames.at("").key(), "orlen.window.frame.");
    // Each member is its own key: one written, its neighbour still empty.
    frames.at("OrlenMain").write(store, Defaults::Value{{"width", 640}});
    EXPECT_EQ(frames.at("OrlenMain").read(store), (Defaults::Value{{"width", 640}}));
    // A longer and a shorter name than the one written both find nothing, so keys are matched
    // whole and not by their beginning.
    EXPECT_EQ(frames.at("OrlenMainX").stored(store), std::nullopt);
    EXPECT_FALSE(frames.at("Orlen").has(store));
    EXPECT_TRUE(frames.holds("orlen.window.frame.OrlenMain"));
    // Begins with the same letters, but the prefix ends in a dot and this key has "less" in that
    // place. Without the dot in the comparison it would be counted as a member.
    EXPECT_FALSE(frames.holds("orlen.window.frameless"));
    EXPECT_EQ(frames.item("orlen.window.frame.OrlenMain"), "OrlenMain");
    // A scalar family reads its default until one of its type is stored.
    const auto& holdOff = marivone::MarivoneAccountSettings::personHoldOff;
    EXPECT_EQ(holdOff.at("cid:abc").read(store), 0);
    // Text under a numeric member is treated like an absent value, so the read below still gives
    // 0. The write after it then replaces the text with 12.5.
    store.set("marivone.person.holdoff.cid:abc", "soon");
    EXPECT_EQ(holdOff.at("cid:abc").read(store), 0);
    holdOff.at("cid:abc").write(store, 12.5);
    EXPECT_EQ(store.value("marivone.person.holdoff.cid:abc"), Defaults::Value(12.5));
    holdOff.at("cid:abc").remove(store);
    EXPECT_FALSE(store.has("marivone.person.holdoff.cid:abc"));
}

TEST(SettingHandles, AnObserverHearsTheHandlesKeyOnly) {
    Defaults store(domain, test::freshFolder("setting-handles-observe"), Defaults::Mode::Memory);
    // Declared before the token, so it is destroyed after it; the callback holds a reference to
    // this list.
    std::vector<std::string> heard;
    auto token = ShellSettings::navStyle.observe(
        store, [&](const std::string& key, const std::optional<Defaults::Value>&) { heard.push_back(key); });
    // Another key is written first. An observer that heard the whole store would leave two entries
    // in the list.
    ShellSettings::fullscreenOnLaunch.write(store, true);
    ShellSettings::navStyle.write(store, "tabs");
    // Checked directly after the write, with nothing run in between, so the callback has to be
    // called before write() returns. It must also get the full key and be called once only.
    EXPECT_EQ(heard, std::vector<std::string>{"orlen.navStyle"});
}
