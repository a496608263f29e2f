/*
 * Merges the desktop's look settings from several sources into four published traits: colour
 * scheme, contrast, reduced motion and text scale. The GSettings, the settings portal and the
 * toolkit each write their values into desktop_, and the stored preference or the verify value
 * sets look_. After a change recompute runs resolve over both, and publish assigns just the traits
 * that differ. GSettings are read during construction, while the portal's answers arrive later
 * through asynchronous callbacks. Those callbacks carry a Ref, which yields null once the
 * appearance is gone.
 */
#include "Platform/Appearance.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/PlatformSettings.hpp"

namespace orlen {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNs = "org.freedesktop.appearance";
// This name and the next serve both as portal namespaces and as GSettings schema ids, so
// applySetting handles both sources with the same branches.
constexpr const char* kInterfaceNs = "org.gnome.desktop.interface";
constexpr const char* kA11yNs = "org.gnome.desktop.a11y.interface";

// Keeps a callback from reaching an appearance that is gone.
struct Ref {
    std::weak_ptr<bool> alive;
    SystemAppearance* self;
    // alive does not keep the appearance in existence, it just tells. The test and the use that
    // follows are not atomic, so call this on the thread that destroys the appearance.
    SystemAppearance* get() const { return alive.expired() ? nullptr : self; }
};

void freeRef(gpointer data) { delete static_cast<Ref*>(data); }
void freeRefClosure(gpointer data, GClosure*) { delete static_cast<Ref*>(data); }

// Portal values may arrive wrapped in one or more variants.
GVariant* unwrap(GVariant* v) {
    // Takes over the caller's reference and returns one to the innermost value: a variant holding
    // a variant holding 1 becomes plain 1. Each inner value gets its own reference before its
    // wrapper is released.
    while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    return v;
}

// Uses the portal's numbering, so resolve can treat both sources alike. An unknown word gives none
// rather than 0.
std::optional<std::uint32_t> gnomeSchemeNumber(const char* text) {
    std::string s = text ? text : "";
    if (s == "prefer-dark") return 1u;
    if (s == "prefer-light") return 2u;
    if (s == "default") return 0u;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- Appearance

Appearance::~Appearance() = default;

AppearanceTraits Appearance::traits() const {
    return {colorScheme.get(), increasedContrast.get(), reduceMotion.get(), textScale.get()};
}

void Appearance::publish(const AppearanceTraits& t) {
    // The comparison keeps a repeated value from being assigned again; one change can arrive from
    // both the portal and GSettings.
    if (colorScheme.get() != t.colorScheme) colorScheme = t.colorScheme;
    if (increasedContrast.get() != t.increasedContrast) increasedContrast = t.increasedContrast;
    if (reduceMotion.get() != t.reduceMotion) reduceMotion = t.reduceMotion;
    if (textScale.get() != t.textScale) textScale = t.textScale;
}

const char* Appearance::raw(AppearanceLook look) {
    switch (look) {
        case AppearanceLook::light: return "light";
        case AppearanceLook::dark: return "dark";
        case AppearanceLook::automatic: break;
    }
    return "auto";
}

AppearanceLook Appearance::lookFrom(const std::optional<std::string>& verifyValue,
                                    const std::optional<std::string>& preference) {
    if (verifyValue) {
        // A verify value of "auto" beats a stored "dark"; an unrecognised verify value falls
        // through to the preference.
        if (*verifyValue == "auto") return AppearanceLook::automatic;
        if (*verifyValue == "light") return AppearanceLook::light;
        if (*verifyValue == "dark") return AppearanceLook::dark;
    }
    if (preference) {
        if (*preference == "light") return AppearanceLook::light;
        if (*preference == "dark") return AppearanceLook::dark;
    }
    return AppearanceLook::automatic;
}

AppearanceTraits Appearance::resolve(AppearanceLook look, const DesktopAppearance& d) {
    AppearanceTraits t;
    switch (look) {
        case AppearanceLook::light: t.colorScheme = ColorScheme::light; break;
        case AppearanceLook::dark: t.colorScheme = ColorScheme::dark; break;
        case AppearanceLook::automatic: {
            // A portal answer of 0 still counts as an answer: with portal 0 and GNOME 1 the result
            // is light. Every number but 1 reads as light.
            auto scheme = d.colorScheme ? d.colorScheme : d.gnomeColorScheme;
            t.colorScheme = scheme.value_or(0) == 1 ? ColorScheme::dark : ColorScheme::light;
            break;
        }
    }
    // Either source can switch contrast on; a portal 0 does not cancel the GNOME high-contrast
    // flag.
    t.increasedContrast = d.contrast.value_or(0) == 1 || d.highContrast.value_or(false);
    // The toolkit's flag wins when known. Both flags say animations are on, so each is inverted;
    // with neither known, motion is not reduced.
    if (d.toolkitEnableAnimations)
        t.reduceMotion = !*d.toolkitEnableAnimations;
    else
        t.reduceMotion = !d.enableAnimations.value_or(true);
    // The toolkit's DPI already carries the desktop's text scale; -1 or 0
    // means "not set".
    double scale = 1.0;
    // gtk-xft-dpi is in 1024ths of a dot per inch, and 96 is scale 1: 147456 / 1024 / 96 = 1.5.
    if (d.toolkitXftDpi && *d.toolkitXftDpi > 0)
        scale = *d.toolkitXftDpi / 1024.0 / 96.0;
    else if (d.textScalingFactor && *d.textScalingFactor > 0)
        scale = *d.textScalingFactor;
    // Tested before the clamp so that an infinite factor becomes 1 and not 4.
    if (!std::isfinite(scale)) scale = 1.0;
    t.textScale = std::clamp(scale, 0.5, 4.0);
    return t;
}

FakeAppearance::FakeAppearance(AppearanceTraits initial) { publish(initial); }

// ---------------------------------------------------------- SystemAppearance

struct SystemAppearance::PreferenceWatch {
    Defaults::Token token;
};

// What one bus connection holds. Before the connection arrives just cancellable is set, so the
// destructor tests each of the others.
struct SystemAppearance::Bus {
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* connection = nullptr;
    guint watch = 0;
    guint subscription = 0;

    ~Bus() {
        // Ends a pending connect or ReadAll, whose callback still runs later and frees its own
        // Ref.
        g_cancellable_cancel(cancellable);
        if (watch) g_bus_unwatch_name(watch);
        if (connection && subscription) g_dbus_connection_signal_unsubscribe(connection, subscription);
        if (connection) g_object_unref(connection);
        g_object_unref(cancellable);
    }
};

// Owns one reference to each GSettings object and the handler on it. Disconnecting destroys the
// closure and with it the handler's Ref.
struct SystemAppearance::Schemas {
    std::vector<std::pair<GSettings*, gulong>> watched;
    ~Schemas() {
        for (auto& [settings, handler] : watched) {
            g_signal_handler_disconnect(settings, handler);
            g_object_unref(settings);
        }
    }
};

// settings must be set as soon as this is created, since the destructor releases it without a
// test.
struct SystemAppearance::Toolkit {
    GObject* settings = nullptr;
    std::vector<gulong> handlers;
    ~Toolkit() {
        for (gulong h : handlers) g_signal_handler_disconnect(settings, h);
        g_object_unref(settings);
    }
};

SystemAppearance::SystemAppearance(Options options) : options_(std::move(options)) {
    readPreference();
    watchPreference();
    // Synchronous, so the recompute at the end of the constructor already has these values; the
    // portal's arrive once the main loop runs.
    if (options_.useGSettings) readGSettings();

    if (options_.useBus) {
        // Created before connecting: the call needs its cancellable, and the callback fills in the
        // rest of it.
        bus_ = std::make_unique<Bus>();
        auto connected = [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Ref> ref(static_cast<Ref*>(data));
            GError* error = nullptr;
            GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
            auto* self = ref->get();
            // A connection can arrive after the appearance is gone; it is then released here, as
            // no Bus will do so.
            if (!self || !connection) {
                if (self && error) Log::line(std::string("Appearance: no session bus: ") + error->message);
                if (connection) g_object_unref(connection);
                if (error) g_error_free(error);
                return;
            }
            Bus& bus = *self->bus_;
            bus.connection = connection;
            bus.subscription = g_dbus_connection_signal_subscribe(
                connection, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                   gpointer data) {
                    auto* self = static_cast<Ref*>(data)->get();
                    // g_variant_get needs this exact shape; a signal of another shape is ignored.
                    if (!self || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return;
                    const gchar* ns = nullptr;
                    const gchar* key = nullptr;
                    GVariant* value = nullptr;
                    // The & forms borrow text from params, while value is a new reference to
                    // release.
                    g_variant_get(params, "(&s&sv)", &ns, &key, &value);
                    if (self->applySetting(ns, key, value)) self->recompute();
                    g_variant_unref(value);
                },
                new Ref{self->alive_, self}, freeRef);
            // Read everything whenever the portal (re)appears; it is never started for us.
            bus.watch = g_bus_watch_name_on_connection(
                connection, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                [](GDBusConnection* connection, const gchar*, const gchar*, gpointer data) {
                    auto* self = static_cast<Ref*>(data)->get();
                    if (!self) return;
                    GVariantBuilder namespaces;
                    g_variant_builder_init(&namespaces, G_VARIANT_TYPE("as"));
                    for (const char* ns : {kAppearanceNs, kInterfaceNs, kA11yNs})
                        g_variant_builder_add(&namespaces, "s", ns);
                    // NO_AUTO_START keeps the call from launching a portal that has just left
                    // again. The call gets its own Ref because the watcher's may be freed first.
                    g_dbus_connection_call(
                        connection, kPortalName, kPortalPath, kSettingsInterface, "ReadAll",
                        g_variant_new("(as)", &namespaces), G_VARIANT_TYPE("(a{sa{sv}})"),
                        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, self->bus_->cancellable,
                        [](GObject* source, GAsyncResult* result, gpointer data) {
                            std::unique_ptr<Ref> ref(static_cast<Ref*>(data));
                            GError* error = nullptr;
                            GVariant* reply =
                                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                            auto* self = ref->get();
                            if (!reply) {
                                if (self) Log::line(std::string("Appearance: settings portal: ") + error->message);
                                g_error_free(error);
                                return;
                            }
                            if (self) self->takeReadAll(reply);
                            g_variant_unref(reply);
                        },
                        new Ref{self->alive_, self});
                },
                nullptr, new Ref{self->alive_, self}, freeRef);
        };
        // A given address is used in place of the session bus. Either way the connection is
        // private to this object, not GLib's shared one.
        std::string address = options_.busAddress;
        if (address.empty()) {
            gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            if (session) {
                address = session;
                g_free(session);
            }
        }
        if (address.empty()) {
            bus_.reset();  // no session bus: the GNOME settings and the toolkit are all there is
        } else {
            g_dbus_connection_new_for_address(
                address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, bus_->cancellable, connected, new Ref{alive_, this});
        }
    }
    recompute();
}

SystemAppearance::~SystemAppearance() {
    *alive_ = false;
    preference_.reset();
    toolkit_.reset();
    schemas_.reset();
    bus_.reset();
}

void SystemAppearance::watchPreference() {
    // Dropped before the test below, so without a store no watch is left.
    preference_.reset();
    if (!options_.defaults) return;
    preference_ = std::make_unique<PreferenceWatch>();
    preference_->token = options_.defaults->observe(
        PlatformSettings::appearance.key(),
        [ref = Ref{alive_, this}](const std::string&, const std::optional<Defaults::Value>&) {
            // The observer may be called on another thread; Ref is tested inside apply, on the
            // main thread, because the appearance can go away before a posted apply runs.
            auto apply = [ref] {
                if (auto* self = ref.get()) {
                    self->readPreference();
                    self->recompute();
                }
            };
            if (MainQueue::isMainThread())
                apply();
            else
                MainQueue::post(apply);
        });
}

void SystemAppearance::followPreferences(Defaults& defaults) {
    if (options_.defaults == &defaults) return;
    options_.defaults = &defaults;
    // Watching before reading means a change made between the two is not missed.
    watchPreference();
    readPreference();
    recompute();
}

void SystemAppearance::readPreference() {
    std::optional<std::string> stored;
    if (options_.defaults) stored = PlatformSettings::appearance.stored(*options_.defaults);
    look_ = lookFrom(options_.verifyLook, stored);
}

void SystemAppearance::recompute() { publish(resolve(look_, desktop_)); }

void SystemAppearance::takeReadAll(void* replyPtr) {
    auto* reply = static_cast<GVariant*>(replyPtr);
    portalAnswered_ = true;
    GVariant* all = g_variant_get_child_value(reply, 0);
    GVariantIter namespaces;
    g_variant_iter_init(&namespaces, all);
    const gchar* ns = nullptr;
    GVariant* entries = nullptr;
    // The namespace text is borrowed from the reply; entries, like value below, is a new reference
    // and must be released in every pass.
    while (g_variant_iter_next(&namespaces, "{&s@a{sv}}", &ns, &entries)) {
        GVariantIter keys;
        g_variant_iter_init(&keys, entries);
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_next(&keys, "{&sv}", &key, &value)) {
            applySetting(ns, key, value);
            g_variant_unref(value);
        }
        g_variant_unref(entries);
    }
    g_variant_unref(all);
    // Once, after all keys, so that a half-read reply is not published.
    recompute();
}

bool SystemAppearance::applySetting(const std::string& ns, const std::string& key, void* variantPtr) {
    // The extra reference is the one unwrap consumes; the caller keeps its own.
    GVariant* v = unwrap(g_variant_ref(static_cast<GVariant*>(variantPtr)));
    bool taken = false;
    auto isA = [v](const char* type) { return v && g_variant_is_of_type(v, G_VARIANT_TYPE(type)); };
    // Each key is taken with its expected type alone; a mismatch leaves desktop_ as it was and
    // returns false, which spares the callers that test it a recompute.
    if (ns == kAppearanceNs && key == "color-scheme" && isA("u")) {
        desktop_.colorScheme = g_variant_get_uint32(v);
        taken = true;
    } else if (ns == kAppearanceNs && key == "contrast" && isA("u")) {
        desktop_.contrast = g_variant_get_uint32(v);
        taken = true;
    } else if (ns == kInterfaceNs && key == "color-scheme" && isA("s")) {
        // An unknown word clears the stored scheme and still counts as taken.
        desktop_.gnomeColorScheme = gnomeSchemeNumber(g_variant_get_string(v, nullptr));
        taken = true;
    } else if (ns == kInterfaceNs && key == "enable-animations" && isA("b")) {
        // The portal and GSettings share this field, so the later report wins.
        desktop_.enableAnimations = g_variant_get_boolean(v);
        taken = true;
    } else if (ns == kInterfaceNs && key == "text-scaling-factor" && isA("d")) {
        desktop_.textScalingFactor = g_variant_get_double(v);
        taken = true;
    } else if (ns == kA11yNs && key == "high-contrast" && isA("b")) {
        desktop_.highContrast = g_variant_get_boolean(v);
        taken = true;
    }
    if (v) g_variant_unref(v);
    return taken;
}

void SystemAppearance::readGSettings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return;
    schemas_ = std::make_unique<Schemas>();
    for (const char* id : {kInterfaceNs, kA11yNs}) {
        // g_settings_new aborts the process for a schema that is not installed, hence the lookup
        // first.
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
        if (!schema) continue;
        GSettings* settings = g_settings_new(id);
        auto readKey = [this, schema, settings, id](const char* key) {
            // g_settings_get_value likewise aborts on a key the schema lacks.
            if (!g_settings_schema_has_key(schema, key)) return;
            GVariant* value = g_settings_get_value(settings, key);
            applySetting(id, key, value);
            g_variant_unref(value);
        };
        // All four are tried on both schemas; the key check and applySetting discard those that do
        // not belong, such as high-contrast in the interface schema.
        for (const char* key : {"color-scheme", "enable-animations", "text-scaling-factor", "high-contrast"})
            readKey(key);
        g_settings_schema_unref(schema);
        gulong handler = g_signal_connect_data(
            settings, "changed",
            G_CALLBACK(+[](GSettings* settings, const gchar* key, gpointer data) {
                auto* self = static_cast<Ref*>(data)->get();
                if (!self) return;
                gchar* id = nullptr;
                g_object_get(settings, "schema-id", &id, nullptr);
                GVariant* value = g_settings_get_value(settings, key);
                bool taken = self->applySetting(id ? id : "", key, value);
                g_variant_unref(value);
                g_free(id);
                if (taken) self->recompute();
            }),
            new Ref{alive_, this}, freeRefClosure, GConnectFlags(0));
        schemas_->watched.emplace_back(settings, handler);
    }
}

void SystemAppearance::attachToolkitSettings(GObject* settings) {
    // Disconnects the former object first, so attaching again does not leave two sets of handlers.
    toolkit_.reset();
    if (!settings) return;
    toolkit_ = std::make_unique<Toolkit>();
    toolkit_->settings = G_OBJECT(g_object_ref(settings));
    for (const char* signal : {"notify::gtk-enable-animations", "notify::gtk-xft-dpi"}) {
        toolkit_->handlers.push_back(g_signal_connect_data(
            settings, signal, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                if (auto* self = static_cast<Ref*>(data)->get()) {
                    self->readToolkit();
                    self->recompute();
                }
            }),
            new Ref{alive_, this}, freeRefClosure, GConnectFlags(0)));
    }
    readToolkit();
    recompute();
}

void SystemAppearance::readToolkit() {
    if (!toolkit_) return;
    GObjectClass* klass = G_OBJECT_GET_CLASS(toolkit_->settings);
    // Asked first because g_object_get warns about a property the class lacks and leaves the
    // variable unset.
    if (g_object_class_find_property(klass, "gtk-enable-animations")) {
        gboolean enabled = TRUE;
        g_object_get(toolkit_->settings, "gtk-enable-animations", &enabled, nullptr);
        desktop_.toolkitEnableAnimations = enabled != FALSE;
    }
    if (g_object_class_find_property(klass, "gtk-xft-dpi")) {
        gint dpi = -1;
        g_object_get(toolkit_->settings, "gtk-xft-dpi", &dpi, nullptr);
        // Stored even when -1 (not set); resolve then falls back to the desktop's factor.
        desktop_.toolkitXftDpi = dpi;
    }
}

}  // namespace orlen
