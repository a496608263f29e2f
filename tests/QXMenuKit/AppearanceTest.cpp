/*
 * Checks how the user's look, the desktop's settings and the toolkit's settings combine into one
 * set of traits: colour scheme, contrast, reduced motion and text scale. Tables first exercise the
 * two pure steps, choosing a look and resolving it against the desktop. Live objects are then
 * driven by preferences, by a settings portal on a private message bus and by GTK settings. Bus
 * traffic and changes from other threads arrive through the main loop, so those tests turn it with
 * MainQueue::runUntil before they look. GSettings are switched off for every SystemAppearance
 * here, which keeps the machine's own desktop out of the results.
 */
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

// The variable comes first, then the preference, then automatic. Only the exact words auto, light
// and dark count: "Dark" as a preference means automatic, and an empty variable is passed over
// like a missing one.
TEST(Appearance, LookFromVariableAndPreference) {
    using L = AppearanceLook;
    struct Case {
        std::optional<std::string> verify, preference;
        L look;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, L::automatic},
        {std::nullopt, "light", L::light},
        {std::nullopt, "dark", L::dark},
        {std::nullopt, "auto", L::automatic},
        {std::nullopt, "Dark", L::automatic},
        {std::nullopt, "", L::automatic},
        {"dark", "light", L::dark},
        {"light", "dark", L::light},
        {"auto", "dark", L::automatic},  // the variable names a look: it holds
        {"DARK", "dark", L::dark},       // it names none: the preference holds
        {"", "light", L::light},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Appearance::lookFrom(c.verify, c.preference), c.look)
            << c.verify.value_or("(none)") << " / " << c.preference.value_or("(none)");
    // These are the same words lookFrom reads, so a look written out as text comes back as itself.
    EXPECT_STREQ(Appearance::raw(L::automatic), "auto");
    EXPECT_STREQ(Appearance::raw(L::light), "light");
    EXPECT_STREQ(Appearance::raw(L::dark), "dark");
}

TEST(Appearance, ResolvesWhatTheDesktopSaid) {
    using L = AppearanceLook;
    // Starts from a desktop that has said nothing and sets only the fields a row is about, so a
    // row shows just what makes it differ.
    auto desktop = [](auto edit) {
        DesktopAppearance d;
        edit(d);
        return d;
    };
    struct Case {
        const char* name;
        L look;
        DesktopAppearance d;
        AppearanceTraits want;
    };
    // Traits are listed as scheme, contrast, reduced motion, text scale. For the scheme 1 means
    // dark, 2 light and 0 no preference, and the portal's value goes before GNOME's. Reduced
    // motion is the reverse of the animation setting. The toolkit's DPI comes in 1024ths with 96
    // as normal size, so 144 * 1024 gives 144 / 96 = 1.5 and beats the desktop's 1.25; -1 means
    // unset and leaves 1.25 standing. A factor of 40 is held at 4.0.
    const Case cases[] = {
        {"nothing known", L::automatic, {}, {ColorScheme::light, false, false, 1.0}},
        {"portal prefers dark", L::automatic, desktop([](auto& d) { d.colorScheme = 1; }),
         {ColorScheme::dark, false, false, 1.0}},
        {"portal prefers light", L::automatic, desktop([](auto& d) { d.colorScheme = 2; }),
         {ColorScheme::light, false, false, 1.0}},
        {"no preference", L::automatic, desktop([](auto& d) { d.colorScheme = 0; }),
         {ColorScheme::light, false, false, 1.0}},
        {"own look beats the desktop", L::light, desktop([](auto& d) { d.colorScheme = 1; }),
         {ColorScheme::light, false, false, 1.0}},
        {"own dark look", L::dark, desktop([](auto& d) { d.colorScheme = 2; }),
         {ColorScheme::dark, false, false, 1.0}},
        {"GNOME scheme without the portal's", L::automatic, desktop([](auto& d) { d.gnomeColorScheme = 1; }),
         {ColorScheme::dark, false, false, 1.0}},
        {"the portal's scheme first", L::automatic,
         desktop([](auto& d) { d.colorScheme = 2, d.gnomeColorScheme = 1; }), {ColorScheme::light, false, false, 1.0}},
        {"higher contrast", L::automatic, desktop([](auto& d) { d.contrast = 1; }),
         {ColorScheme::light, true, false, 1.0}},
        {"high-contrast setting", L::automatic, desktop([](auto& d) { d.highContrast = true; }),
         {ColorScheme::light, true, false, 1.0}},
        {"animations off", L::automatic, desktop([](auto& d) { d.enableAnimations = false; }),
         {ColorScheme::light, false, true, 1.0}},
        {"toolkit animations win", L::automatic,
         desktop([](auto& d) { d.enableAnimations = false, d.toolkitEnableAnimations = true; }),
         {ColorScheme::light, false, false, 1.0}},
        {"text scaling", L::automatic, desktop([](auto& d) { d.textScalingFactor = 1.25; }),
         {ColorScheme::light, false, false, 1.25}},
        {"toolkit DPI wins", L::automatic,
         desktop([](auto& d) { d.textScalingFactor = 1.25, d.toolkitXftDpi = 144 * 1024; }),
         {ColorScheme::light, false, false, 1.5}},
        {"unset DPI ignored", L::automatic,
         desktop([](auto& d) { d.textScalingFactor = 1.25, d.toolkitXftDpi = -1; }),
         {ColorScheme::light, false, false, 1.25}},
        {"absurd scale kept sane", L::automatic, desktop([](auto& d) { d.textScalingFactor = 40; }),
         {ColorScheme::light, false, false, 4.0}},
    };
    for (const auto& c : cases) {
        AppearanceTraits got = Appearance::resolve(c.look, c.d);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(Appearance, FakeAnnouncesOnceAfterSeveralChanges) {
    FakeAppearance fake;
    EXPECT_EQ(fake.traits(), AppearanceTraits{});
    int changed = 0;
    std::vector<ColorScheme> announced;
    auto c1 = fake.changed.connect([&] { ++changed; });
    // willSet hands over the coming value, so the list records what was announced and not what was
    // there before.
    auto c2 = fake.colorScheme.willSet.connect([&](const ColorScheme& s) { announced.push_back(s); });
    // Four traits change in one call. The new values can be read at once, as isDark() shows; only
    // the changed signal waits for the main loop, which is how four changes become one
    // announcement.
    fake.set({ColorScheme::dark, true, true, 1.5});
    EXPECT_TRUE(fake.isDark());
    EXPECT_EQ(changed, 0);  // announced on the main loop
    EXPECT_TRUE(MainQueue::runUntil([&] { return changed > 0; }, test::waitCeiling));
    // runUntil stops at the first announcement. Draining the queue gives a second one its chance
    // to arrive, without which the count of 1 would prove little.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(announced, std::vector<ColorScheme>{ColorScheme::dark});
    // Setting the same values again changes nothing.
    fake.set({ColorScheme::dark, true, true, 1.5});
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(changed, 1);
}

TEST(SystemAppearance, FollowsThePreference) {
    // Kept in memory, and with bus and GSettings off below, so the preference is the only source
    // that can move the look. With nothing set, the scheme is light.
    Defaults prefs("appearance-test", test::freshFolder("prefs"), Defaults::Mode::Memory);
    SystemAppearance::Options o;
    o.defaults = &prefs;
    o.useBus = false;
    o.useGSettings = false;
    SystemAppearance appearance(o);
    EXPECT_EQ(appearance.colorScheme.get(), ColorScheme::light);
    // Set on the main thread, a preference takes effect before set() returns, so no loop has to
    // turn before the check.
    prefs.set("orlen.appearance", "dark");
    EXPECT_EQ(appearance.colorScheme.get(), ColorScheme::dark);
    EXPECT_EQ(appearance.look(), AppearanceLook::dark);
    // A change from another thread arrives through the main loop.
    std::thread([&] { prefs.set("orlen.appearance", "light"); }).join();
    EXPECT_TRUE(MainQueue::runUntil([&] { return appearance.colorScheme.get() == ColorScheme::light; }, test::waitCeiling));
    prefs.set("orlen.appearance", 7);  // not text: follows the desktop
    EXPECT_EQ(appearance.look(), AppearanceLook::automatic);
    // Goes dark first so that removing the key has something to undo: the scheme must fall back to
    // light, the result for a desktop that says nothing.
    prefs.set("orlen.appearance", "dark");
    prefs.remove("orlen.appearance");
    EXPECT_EQ(appearance.colorScheme.get(), ColorScheme::light);

    // The verification variable holds over the preference.
    o.verifyLook = "dark";
    prefs.set("orlen.appearance", "light");
    SystemAppearance verified(o);
    EXPECT_EQ(verified.colorScheme.get(), ColorScheme::dark);
}

// A private message bus of this test, and a settings portal on it.
class PortalBus {
public:
    // Starts a dbus-daemon whose socket lies in a fresh folder, so the test never meets the
    // session's real bus or portal. If the start fails address() stays empty, and the tests check
    // for that before going on.
    PortalBus() {
        auto folder = test::freshFolder("bus");
        std::string config = folder / "bus.conf";
        std::string socket = (folder / "socket").string();
        // The policy lets any connection own any name and send to any other. The test needs this
        // to take the portal's well-known name and to let a second connection emit the same
        // signal.
        std::string xml =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
            "<busconfig><type>session</type><listen>unix:path=" +
            socket +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
            "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
        g_file_set_contents(config.c_str(), xml.c_str(), -1, nullptr);
        GError* error = nullptr;
        // With --nofork the process started here is the daemon itself, so the destructor's forced
        // exit reaches it. The closing nullptr ends the argument list.
        daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--nofork",
                                   "--print-address", ("--config-file=" + config).c_str(), nullptr);
        if (!daemon_) {
            // A constructor cannot use the ASSERT macros, which return a value expression, so the
            // failure is recorded and the constructor left by hand.
            ADD_FAILURE() << "dbus-daemon: " << error->message;
            g_error_free(error);
            return;
        }
        GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
        // Blocks until the daemon has printed its address, so no client tries to connect too
        // early. If the daemon exits first, the line is null and the address stays empty.
        char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
        address_ = line ? line : "";
        g_free(line);
        g_object_unref(out);
    }
    // The portal goes first, while there is still a bus to close its connection against. Waiting
    // after the forced exit keeps a dead process from being left behind.
    ~PortalBus() {
        stopPortal();
        if (daemon_) {
            g_subprocess_force_exit(daemon_);
            g_subprocess_wait(daemon_, nullptr, nullptr);
            g_object_unref(daemon_);
        }
    }
    const std::string& address() const { return address_; }

    // Opens a connection of its own rather than GLib's shared one, so portal and stranger have
    // different unique names on the bus. On failure it returns null, which callers must check;
    // otherwise the caller owns the reference.
    static GDBusConnection* connect(const std::string& address) {
        return g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    // Settings the portal answers with: namespace -> key -> value.
    std::map<std::string, std::map<std::string, GVariant*>> settings;

    // Fill settings before calling this, since a client may read as soon as the name appears. An
    // ASSERT here leaves only this method, not the calling test.
    void startPortal() {
        portal_ = connect(address_);
        ASSERT_TRUE(portal_);
        static const char* introspection =
            "<node><interface name='org.freedesktop.portal.Settings'>"
            "<method name='ReadAll'><arg type='as' name='namespaces' direction='in'/>"
            "<arg type='a{sa{sv}}' name='value' direction='out'/></method>"
            "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
            "</interface></node>";
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, nullptr);
        // ReadAll is the one method the interface declares, so the handler does not look at the
        // method name. It runs from the main loop, not inside the caller's request: an answer
        // comes only while the test turns the loop.
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
               GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<PortalBus*>(data);
                ++self->reads;
                GVariantIter* wanted = nullptr;
                g_variant_get(params, "(as)", &wanted);
                std::vector<std::string> names;
                const gchar* n = nullptr;
                while (g_variant_iter_next(wanted, "&s", &n)) names.push_back(n);
                g_variant_iter_free(wanted);
                GVariantBuilder all;
                g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
                for (auto& [ns, keys] : self->settings) {
                    // Answers only for namespaces named in the request, by exact match. An empty
                    // request gets an empty answer here.
                    if (std::find(names.begin(), names.end(), ns) == names.end()) continue;
                    GVariantBuilder entries;
                    g_variant_builder_init(&entries, G_VARIANT_TYPE("a{sv}"));
                    // Adding a value takes a reference of its own and leaves the map's in place,
                    // so the same settings can answer more than one read.
                    for (auto& [key, value] : keys) g_variant_builder_add(&entries, "{sv}", key.c_str(), value);
                    // Adding the inner builder also ends it, so it needs no clearing; the next
                    // namespace starts a new one.
                    g_variant_builder_add(&all, "{sa{sv}}", ns.c_str(), &entries);
                }
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &all));
            },
            nullptr, nullptr, {}};
        // The object is registered before the name is requested below. A client that reacts to the
        // name's new owner therefore finds something that can answer.
        registration_ = g_dbus_connection_register_object(portal_, "/org/freedesktop/portal/desktop",
                                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
        // The registration keeps its own reference to the interface, so the parsed description can
        // be let go.
        g_dbus_node_info_unref(info);
        GVariant* reply = g_dbus_connection_call_sync(
            portal_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, nullptr);
        ASSERT_TRUE(reply);
        g_variant_unref(reply);
    }

    // May be called without a started portal and more than once, because portal_ is the sign that
    // there is something to stop. Closing the connection also makes the bus drop the portal's
    // name.
    void stopPortal() {
        if (!portal_) return;
        g_dbus_connection_unregister_object(portal_, registration_);
        g_dbus_connection_close_sync(portal_, nullptr, nullptr);
        g_object_unref(portal_);
        portal_ = nullptr;
    }

    // Emits SettingChanged from `from` (the portal's connection by default).
    void change(const char* ns, const char* key, GVariant* value, GDBusConnection* from = nullptr) {
        // No destination is given, so the signal goes to whoever subscribed. The message takes
        // over a freshly made value, so callers pass new ones and do not release them.
        g_dbus_connection_emit_signal(from ? from : portal_, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", ns, key, value), nullptr);
        // Makes sure the signal has left this process before returning. The receiver still sees it
        // only when its loop turns.
        g_dbus_connection_flush_sync(from ? from : portal_, nullptr, nullptr);
    }

    // Counts ReadAll calls, so a test can tell one read for everything from one read per
    // namespace.
    int reads = 0;

private:
    GSubprocess* daemon_ = nullptr;
    std::string address_;
    GDBusConnection* portal_ = nullptr;
    // Means something only while portal_ is set.
    guint registration_ = 0;
};

TEST(SystemAppearance, ReadsAndFollowsTheSettingsPortal) {
    PortalBus bus;
    ASSERT_FALSE(bus.address().empty());
    // New variants start with a floating reference that the first user would take. Sinking it
    // makes the map an owner, and the end of the test has to give that reference back.
    bus.settings["org.freedesktop.appearance"]["color-scheme"] = g_variant_ref_sink(g_variant_new_uint32(1));
    bus.settings["org.freedesktop.appearance"]["contrast"] = g_variant_ref_sink(g_variant_new_uint32(1));
    bus.settings["org.gnome.desktop.interface"]["enable-animations"] = g_variant_ref_sink(g_variant_new_boolean(FALSE));
    bus.settings["org.gnome.desktop.interface"]["text-scaling-factor"] = g_variant_ref_sink(g_variant_new_double(1.25));
    // A decoy: the same key in a foreign namespace, saying light. The dark result below shows that
    // keys are not mixed up across namespaces.
    bus.settings["org.example.other"]["color-scheme"] = g_variant_ref_sink(g_variant_new_uint32(2));
    bus.startPortal();

    Defaults prefs("appearance-portal", test::freshFolder("prefs"), Defaults::Mode::Memory);
    SystemAppearance::Options o;
    o.defaults = &prefs;
    o.busAddress = bus.address();
    o.useGSettings = false;
    SystemAppearance appearance(o);
    ASSERT_TRUE(MainQueue::runUntil([&] { return appearance.portalAnswered(); }, test::waitCeiling));
    // One value from each source setting: scheme 1 is dark, contrast 1 is raised, animations off
    // is reduced motion, and the factor 1.25 passes through. The single read counted below brought
    // both namespaces.
    EXPECT_EQ(appearance.traits(), (AppearanceTraits{ColorScheme::dark, true, true, 1.25}));
    EXPECT_EQ(bus.reads, 1);

    // A change from the portal is followed.
    bus.change("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(2));
    EXPECT_TRUE(MainQueue::runUntil([&] { return !appearance.isDark(); }, test::waitCeiling));
    // The same signal from anyone but the portal is not.
    GDBusConnection* stranger = PortalBus::connect(bus.address());
    ASSERT_TRUE(stranger);
    bus.change("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1), stranger);
    // An ignored signal leaves nothing to wait for, so a genuine change to another trait follows
    // it. Once the contrast has dropped, the scheme is checked to be still light.
    bus.change("org.freedesktop.appearance", "contrast", g_variant_new_uint32(0));
    EXPECT_TRUE(MainQueue::runUntil([&] { return !appearance.increasedContrast.get(); }, test::waitCeiling));
    EXPECT_FALSE(appearance.isDark());
    g_object_unref(stranger);
    // A value of the wrong type is ignored.
    bus.change("org.freedesktop.appearance", "color-scheme", g_variant_new_string("dark"));
    // Signals from one connection keep their order. When this one has taken effect, the badly
    // typed one before it has been handled too.
    bus.change("org.gnome.desktop.interface", "enable-animations", g_variant_new_boolean(TRUE));
    EXPECT_TRUE(MainQueue::runUntil([&] { return !appearance.reduceMotion.get(); }, test::waitCeiling));
    EXPECT_FALSE(appearance.isDark());

    // The user's own look holds over the desktop.
    prefs.set("orlen.appearance", "dark");
    EXPECT_TRUE(appearance.isDark());
    // Back on automatic, the scheme is the light one the portal last announced; the user's look
    // had covered that value, not replaced it.
    prefs.set("orlen.appearance", "auto");
    EXPECT_FALSE(appearance.isDark());

    // Gives back the references taken when the map was filled. This has to stay last: the pointers
    // remain in the map, and another ReadAll would use them after release.
    for (auto& [ns, keys] : bus.settings)
        for (auto& [key, value] : keys) g_variant_unref(value);
}

TEST(SystemAppearance, ReadsThePortalWhenItAppearsLater) {
    PortalBus bus;
    ASSERT_FALSE(bus.address().empty());
    SystemAppearance::Options o;
    o.busAddress = bus.address();
    o.useGSettings = false;
    SystemAppearance appearance(o);
    // A real span: "later" means after the first read has met no portal,
    // which leaves nothing of its own to wait for.
    MainQueue::runFor(0.2);
    EXPECT_FALSE(appearance.portalAnswered());
    // With no portal the traits are the plain defaults, so a missing portal is not an error.
    EXPECT_EQ(appearance.traits(), AppearanceTraits{});

    bus.settings["org.freedesktop.appearance"]["color-scheme"] = g_variant_ref_sink(g_variant_new_uint32(1));
    // The same SystemAppearance must notice the name turning up and read the settings then; no
    // change signal is sent that could turn it dark instead.
    bus.startPortal();
    EXPECT_TRUE(MainQueue::runUntil([&] { return appearance.isDark(); }, test::waitCeiling));
    g_variant_unref(bus.settings["org.freedesktop.appearance"]["color-scheme"]);
}

TEST(SystemAppearance, FollowsTheToolkitSettings) {
    // Needs a display to connect to; without one this returns false and the test stops here.
    ASSERT_TRUE(gtk_init_check());
    // Borrowed from GTK and shared by the whole process, so it is not released here, and what is
    // set on it outlasts this test.
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_TRUE(settings);
    SystemAppearance::Options o;
    o.useBus = false;
    o.useGSettings = false;
    SystemAppearance appearance(o);
    // Puts known values in place before attaching, as the display may have brought its own. 96 *
    // 1024 is normal size, a scale of 1.0.
    g_object_set(settings, "gtk-enable-animations", TRUE, "gtk-xft-dpi", 96 * 1024, nullptr);
    appearance.attachToolkitSettings(G_OBJECT(settings));
    EXPECT_FALSE(appearance.reduceMotion.get());
    EXPECT_EQ(appearance.textScale.get(), 1.0);
    // Property changes are notified inside g_object_set, so the trait can be checked straight away
    // without turning the loop.
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_TRUE(appearance.reduceMotion.get());
    // 120 / 96 = 1.25.
    g_object_set(settings, "gtk-xft-dpi", 120 * 1024, nullptr);
    EXPECT_DOUBLE_EQ(appearance.textScale.get(), 1.25);
    // Checks the way back to full motion and also leaves the shared settings at ordinary values
    // for tests that run later in this process.
    g_object_set(settings, "gtk-enable-animations", TRUE, "gtk-xft-dpi", 96 * 1024, nullptr);
    EXPECT_FALSE(appearance.reduceMotion.get());
}

}  // namespace
}  // namespace orlen
