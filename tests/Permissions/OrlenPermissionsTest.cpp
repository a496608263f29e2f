// The application's two permissions, configured once and offered once per
// launch, over the real device readings of a fake tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Permissions/OrlenPermissions.hpp"
#include "PermissionKit/QXPermissionSpecLint.hpp"
#include "Platform/DeviceAccess.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/LoginClock.hpp"
#include "support/TestEnv.hpp"

namespace fs = std::filesystem;
using orlen::OrlenPermissions;
using Pane = qx::QXPermissionProbes::Pane;

namespace {

// One object stands in for the wizard, the request host and the grant prompts, and all three roles
// write to one events list. That is why a test can check the order of calls across them with a
// single comparison.
struct Wizard final : qx::QXWizardPort, qx::QXRequestHost, qx::QXGrantPrompts {
    std::vector<std::string> events;
    std::vector<qx::QXPermission> configured;
    std::optional<qx::QXWizardProduct> product;

    // The product and the list arrive as references, so copies are kept for the checks after the
    // call.
    void configure(const qx::QXWizardProduct& p, const qx::QXWizardBrand&, const std::vector<qx::QXPermission>& list,
                   bool writeState) override {
        events.push_back(writeState ? "configure write" : "configure");
        product = p;
        configured = list;
    }
    void enableFreshProcessCheck() override { events.push_back("fresh check"); }
    void present(bool activate) override { events.push_back(activate ? "present activate" : "present"); }
    bool isToolRun() const override { return false; }
    void emitDecision(const std::string& line) override { events.push_back("decision: " + line); }
    bool freshCheckInstalled() const override { return false; }
    std::optional<std::string> permissionID(std::string_view) const override { return std::nullopt; }
    // The callback is dropped, so a fresh check asked here never gets an answer.
    void askFresh(std::string_view, std::function<void(std::optional<bool>)>) override {}
    bool restartForUnseen(std::string_view) override { return false; }
    void openPane(std::string_view) override {}
    // Only noted down: no password prompt opens in a test.
    void pointer() override { events.push_back("pointer grant run"); }
    void remote() override { events.push_back("remote grant run"); }
};

class OrlenPermissionsTest : public ::testing::Test {
protected:
    // Makes folders only and no uinput node, so each test starts without pointer access in the
    // Wayland session below and adds the node itself when it wants the grant. The paths point into
    // the fake tree, not at the machine's own devices and rules.
    static orlen::DeviceAccessPaths tree(const fs::path& root) {
        for (const char* sub : {"dev", "sys", "etc"}) fs::create_directories(root / sub);
        orlen::DeviceAccessPaths paths;
        paths.uinput = root / "dev" / "uinput";
        paths.etc = root / "etc";
        paths.hid.sysClass = root / "sys";
        paths.hid.dev = root / "dev";
        return paths;
    }
    // The order of these members matters, since they are built from top to bottom: paths needs
    // root, device needs paths, probes needs device, login and wizard, and permissions needs
    // probes. They are destroyed in reverse, so permissions goes before the things it was given.
    fs::path root = orlen::test::freshFolder("permissions");
    orlen::DeviceAccessPaths paths = tree(root);
    // A Wayland session: no pointer route until uinput opens.
    orlen::DeviceAccess device{{{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}}, paths};
    orlen::LoginClock login;
    Wizard wizard;
    // The wizard is passed twice, for its two roles of request host and grant prompts.
    qx::QXPermissionProbes probes{{device, login, wizard, wizard}};
    std::vector<std::string> logged;
    int marks = 0;
    OrlenPermissions permissions{{wizard, probes,
                                  [this](bool) {
                                      // Counts how often a view is asked for; the view itself is
                                      // empty.
                                      ++marks;
                                      return qx::QXView{};
                                  },
                                  [this](const std::string& line) { logged.push_back(line); }, orlen::Palette::dark(),
                                  orlen::Palette::light()}};
};

TEST_F(OrlenPermissionsTest, TheFirstConfigurationDecides) {
    permissions.configure(false);
    // Uses the other value, because a second call that took effect would then show up as
    // "configure write".
    permissions.configure(true);
    EXPECT_EQ(wizard.events, (std::vector<std::string>{"configure", "fresh check"})) << "the second writes nothing";
    ASSERT_TRUE(wizard.product);
    EXPECT_EQ(wizard.product->name, "Orlen Player");
    EXPECT_EQ(wizard.product->slug, "orlen-player");
    EXPECT_TRUE(wizard.product->legacyBundleIdentifiers.empty());
    ASSERT_EQ(wizard.configured.size(), 2u);
    EXPECT_EQ(wizard.configured[0].id(), "accessibility");
    EXPECT_EQ(wizard.configured[1].id(), "input-monitoring");
    EXPECT_EQ(marks, 0) << "configuring makes no view (no display is needed)";
}

TEST_F(OrlenPermissionsTest, TheCopyOnThisSystemLintsClean) {
    const auto& trackpad = permissions.trackpad();
    const auto& remote = permissions.siriRemote();
    EXPECT_EQ(trackpad.title(), "Pointer control");
    EXPECT_EQ(trackpad.settingsURL(), Pane::accessibility);
    EXPECT_EQ(trackpad.benefit(), "So the trackpad on your phone can move this computer's pointer from across the room.");
    EXPECT_EQ(remote.title(), "Remote buttons");
    EXPECT_EQ(remote.settingsURL(), Pane::inputMonitoring);
    EXPECT_EQ(remote.bullets()[2], "Use one remote for this computer and the Apple TV");
    EXPECT_FALSE(remote.checkboxProbe()) << "no checkbox reading for the remote";
    EXPECT_TRUE(trackpad.checkboxProbe());
    for (const auto* p : {&trackpad, &remote}) {
        EXPECT_TRUE(p->isOptional());
        EXPECT_TRUE(p->rowsAreAllRequired());
        EXPECT_TRUE(p->restartsOnStaleGrant());
        EXPECT_FALSE(p->requiresManualDrag());
        EXPECT_EQ(p->rowsToTick(), std::vector<std::string>{"Orlen Player"});
        // The pointer's pane title differs from its own title, Pointer control; for the remote the
        // two are the same.
        EXPECT_EQ(p->paneTitle(), p == &trackpad ? "Accessibility" : "Remote buttons");
    }
    const auto findings = qx::QXPermissionSpecLint::check(std::vector{trackpad, remote}, root);
    std::string all;
    // Joined into one text so that a failure prints all findings at once.
    for (const auto& f : findings) all += f.description() + "\n";
    EXPECT_TRUE(findings.empty()) << all;
}

TEST_F(OrlenPermissionsTest, AnOfferWhileHeldDoesNothing) {
    // Held: /dev/uinput opens for writing.
    std::ofstream(paths.uinput) << "";
    fs::permissions(paths.uinput, fs::perms::owner_read | fs::perms::owner_write);
    // device was built before the uinput file existed, so the reading is taken when the offer is
    // made. No configure call comes first: offer configures by itself, with writing.
    permissions.offer(permissions.trackpad());
    EXPECT_EQ(wizard.events, (std::vector<std::string>{"configure write", "fresh check"})) << "nothing presented";
    EXPECT_TRUE(logged.empty());
    EXPECT_TRUE(permissions.offeredThisLaunch().empty()) << "an offer while held does not count";
    EXPECT_EQ(permissions.pointerScope(), std::string(OrlenPermissions::pointerScopeNote)) << "the route is uinput";
    EXPECT_EQ(permissions.scopeNote(permissions.trackpad()), std::string(OrlenPermissions::pointerScopeNote));
    EXPECT_EQ(permissions.scopeNote(permissions.siriRemote()), std::nullopt) << "only the pointer's screen";
}

TEST_F(OrlenPermissionsTest, TwoOffersWithoutTheGrantPresentOnce) {
    // No uinput node at all: no pointer route in a Wayland session.
    permissions.offer(permissions.trackpad());
    // The first offer leaves the id in offeredThisLaunch, and the second neither presents nor
    // configures nor logs again.
    permissions.offer(permissions.trackpad());
    EXPECT_EQ(wizard.events, (std::vector<std::string>{"configure write", "fresh check", "present activate"}));
    EXPECT_EQ(logged, std::vector<std::string>{"permissions: offered the wizard for Pointer control"});
    EXPECT_EQ(permissions.offeredThisLaunch(), std::set<std::string>{"accessibility"});
    EXPECT_EQ(permissions.pointerScope(), std::nullopt) << "no route, no note";
    EXPECT_EQ(permissions.scopeNote(permissions.trackpad()), std::nullopt);
}

TEST_F(OrlenPermissionsTest, TheRequestsRunTheGrantRunsOnlyWhenMissing) {
    permissions.configure(true);
    wizard.events.clear();
    // request() hands back a callable; the second pair of parentheses runs it.
    permissions.trackpad().request()();
    permissions.siriRemote().request()();
    EXPECT_EQ(wizard.events, (std::vector<std::string>{"pointer grant run", "remote grant run"}));
    // The remote rule installed and no remote present; uinput writable.
    fs::create_directories(paths.etc / "udev" / "rules.d");
    // The file holds nothing but a comment line, so with no remote present its being there under
    // this name is enough to count as granted.
    std::ofstream(paths.etc / "udev" / "rules.d" / orlen::SystemHidAccess::rulesName) << "# rule\n";
    std::ofstream(paths.uinput) << "";
    wizard.events.clear();
    // The same permission objects are asked again without a new configure, so the grant is read at
    // each request and not remembered.
    permissions.trackpad().request()();
    permissions.siriRemote().request()();
    EXPECT_TRUE(wizard.events.empty());
}

TEST_F(OrlenPermissionsTest, TheBrandAnswersWithThePaletteOfTheAppearance) {
    const auto brand = OrlenPermissions::brand(orlen::Palette::dark(), orlen::Palette::light(), {});
    const auto& d = orlen::Palette::dark().accent;
    const auto& l = orlen::Palette::light().textSecondary;
    // The flag picks the palette, true for dark and false for light. A different colour is read
    // from each, and the opacity is 1.
    EXPECT_EQ(brand.accent(true), (qx::QXWizardColor{d.r, d.g, d.b, 1}));
    EXPECT_EQ(brand.inkMuted(false), (qx::QXWizardColor{l.r, l.g, l.b, 1}));
    // The brand may leave parts out: ground is given, while panel and groundTop stay empty.
    EXPECT_TRUE(brand.ground);
    EXPECT_FALSE(brand.panel);
    EXPECT_FALSE(brand.groundTop);
}

}  // namespace
