/*
 * Exports a media player on a D-Bus connection and answers its peers. The constructor connects,
 * registers both interfaces under one object path and then requests the bus name; the destructor
 * undoes this in reverse order. Incoming calls and property reads reach the instance through the
 * static callbacks of Glue. Reads are answered from constants, the setup and the last published
 * state, except Position, which is asked of the player. publish compares the new state with the
 * stored one to build its signal.
 */
#include "Platform/Mpris.hpp"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Core/Hex.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {

constexpr const char* rootInterface = "org.mpris.MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";

// GDBus checks incoming calls against this XML before the callbacks run, so a method missing here
// does not reach Glue, and each property listed needs a fitting answer in Mpris::property.
constexpr const char* introspection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

GDBusNodeInfo* nodeInfo() {
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, nullptr);
    return info;
}

const char* statusText(Mpris::Status status) {
    switch (status) {
        case Mpris::Status::playing: return "Playing";
        case Mpris::Status::paused: return "Paused";
        case Mpris::Status::stopped: break;
    }
    return "Stopped";
}

// g_variant_new_string demands valid UTF-8, so the value is repaired first.
GVariant* text(const std::string& value) { return g_variant_new_string(Mpris::validUtf8(value).c_str()); }

// An absent optional leaves its key out instead of sending an empty value: a track with only a
// title gives two entries, mpris:trackid and xesam:title.
GVariant* metadata(const Mpris::Track& track) {
    GVariantBuilder dict;
    g_variant_builder_init(&dict, G_VARIANT_TYPE_VARDICT);
    // g_variant_new_object_path accepts only valid paths, so an id such as "song 1", with no
    // leading slash and with a space, is replaced by noTrack.
    const char* id = g_variant_is_object_path(track.trackId.c_str()) ? track.trackId.c_str() : Mpris::noTrack;
    g_variant_builder_add(&dict, "{sv}", "mpris:trackid", g_variant_new_object_path(id));
    if (track.title) g_variant_builder_add(&dict, "{sv}", "xesam:title", text(*track.title));
    if (track.artist) {
        GVariant* one = text(*track.artist);
        g_variant_builder_add(&dict, "{sv}", "xesam:artist", g_variant_new_array(G_VARIANT_TYPE_STRING, &one, 1));
    }
    if (track.album) g_variant_builder_add(&dict, "{sv}", "xesam:album", text(*track.album));
    if (track.lengthUs) g_variant_builder_add(&dict, "{sv}", "mpris:length", g_variant_new_int64(*track.lengthUs));
    if (track.artUrl)
        g_variant_builder_add(&dict, "{sv}", "mpris:artUrl", text(Mpris::uriEncoded(*track.artUrl)));
    return g_variant_builder_end(&dict);
}

GVariant* noStrings() { return g_variant_new_strv(nullptr, 0); }

}  // namespace

// The GDBus callbacks, with the service as their user data.
struct Mpris::Glue {
    // Runs for calls on both interfaces. Returning the value consumes the invocation, so it must
    // not be touched afterwards; nullptr stands for an empty reply, which fits because no method
    // in the XML has an out argument.
    static void method(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                       GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
        auto& self = *static_cast<Mpris*>(data);
        // Answer first: what the application does may take the rest of this turn.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (std::strcmp(interface, rootInterface) == 0) {
            if (std::strcmp(name, "Raise") == 0) self.player_.raise();
            return;  // Quit: CanQuit is false
        }
        // A further method that should reach the application needs a row here as well as entries
        // in the XML and the Method enum.
        static const std::pair<const char*, Method> routed[] = {{"Play", Method::play},
                                                                {"Pause", Method::pause},
                                                                {"PlayPause", Method::playPause},
                                                                {"Next", Method::next},
                                                                {"Previous", Method::previous}};
        for (const auto& [called, method] : routed)
            if (std::strcmp(name, called) == 0) return self.player_.call(method);
    }

    static GVariant* get(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                         GError**, gpointer data) {
        return static_cast<Mpris*>(data)->property(interface, name);
    }

    // Rate and Volume are writable by the interface's contract; this player
    // keeps its own speed and volume, so a write changes nothing.
    static gboolean set(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, GError**,
                        gpointer) {
        return TRUE;
    }

    static constexpr GDBusInterfaceVTable vtable{method, get, set, {}};
};

Mpris::Mpris(Player& player, Setup setup) : player_(player), setup_(std::move(setup)) {
    std::string address = setup_.address;
    if (address.empty()) {
        GError* raw = nullptr;
        gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
        bus::ErrorPtr error(raw);
        if (!session) {
            problem_ = error ? error->message : "no session bus";
            Log::tagged("MPRIS: ", problem_);
            return;
        }
        address = session;
        g_free(session);
    }
    connection_ = bus::connect(address, problem_);
    if (!connection_) {
        Log::tagged("MPRIS: ", problem_);
        return;
    }
    GError* raw = nullptr;
    rootId_ = g_dbus_connection_register_object(connection_.get(), objectPath,
                                                g_dbus_node_info_lookup_interface(nodeInfo(), rootInterface),
                                                &Glue::vtable, this, nullptr, &raw);
    // The Player interface is registered only once the root one has succeeded, so raw carries at
    // most one error. If the second fails, rootId_ stays set and the destructor removes the first.
    if (rootId_)
        playerId_ = g_dbus_connection_register_object(connection_.get(), objectPath,
                                                      g_dbus_node_info_lookup_interface(nodeInfo(), playerInterface),
                                                      &Glue::vtable, this, nullptr, &raw);
    bus::ErrorPtr error(raw);
    if (error) {
        problem_ = error->message;
        Log::tagged("MPRIS: ", problem_);
        return;
    }
    // The name is requested last, so a peer that sees it appear finds both interfaces exported.
    // GDBus also runs the second callback when the name could not be obtained at first; owned_ is
    // still false then, so only the loss of a name once held is logged.
    ownerId_ = g_bus_own_name_on_connection(
        connection_.get(), setup_.busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<Mpris*>(data)->owned_ = true; },
        [](GDBusConnection*, const gchar* name, gpointer data) {
            auto& self = *static_cast<Mpris*>(data);
            if (self.owned_) Log::tagged("MPRIS: ", std::string("lost the name ") + name);
            self.owned_ = false;
        },
        this, nullptr);
}

// The name goes first so that peers stop finding the service, then the objects, whose callbacks
// hold this as user data, and last the connection, which the earlier steps still use. A zero id
// marks a step the constructor did not reach.
Mpris::~Mpris() {
    if (ownerId_) g_bus_unown_name(ownerId_);
    if (playerId_) g_dbus_connection_unregister_object(connection_.get(), playerId_);
    if (rootId_) g_dbus_connection_unregister_object(connection_.get(), rootId_);
    if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
}

// The names come from the XML, so the last return of each interface stands for the remaining
// listed properties. One added to the XML without a branch here would be answered with a string
// list or a boolean, whatever its declared type.
GVariant* Mpris::property(const char* interface, const char* name) {
    auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    if (std::strcmp(interface, rootInterface) == 0) {
        if (is("CanQuit") || is("HasTrackList")) return g_variant_new_boolean(FALSE);
        if (is("CanRaise")) return g_variant_new_boolean(TRUE);
        if (is("Identity")) return text(setup_.identity);
        if (is("DesktopEntry")) return text(setup_.desktopEntry);
        return noStrings();  // SupportedUriSchemes, SupportedMimeTypes
    }
    if (is("PlaybackStatus")) return g_variant_new_string(statusText(state_.status));
    if (is("Rate")) return g_variant_new_double(state_.rate);
    if (is("Metadata")) return metadata(state_.track);
    if (is("Volume")) return g_variant_new_double(1.0);
    // The position is not part of State, so playback moving on does not by itself make publish
    // send a signal.
    if (is("Position")) return g_variant_new_int64(player_.positionUs());
    if (is("MinimumRate")) return g_variant_new_double(setup_.minimumRate);
    if (is("MaximumRate")) return g_variant_new_double(setup_.maximumRate);
    return g_variant_new_boolean(!is("CanSeek"));  // CanSeek false, every other Can… true
}

// Going from playing to paused on the same track sends only PlaybackStatus. The track counts as
// one unit: a new title alone resends the whole Metadata dictionary.
bool Mpris::publish(const State& state) {
    if (state == state_) return false;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
    if (state.status != state_.status)
        g_variant_builder_add(&changed, "{sv}", "PlaybackStatus", g_variant_new_string(statusText(state.status)));
    if (state.rate != state_.rate) g_variant_builder_add(&changed, "{sv}", "Rate", g_variant_new_double(state.rate));
    if (state.track != state_.track) g_variant_builder_add(&changed, "{sv}", "Metadata", metadata(state.track));
    // Stored even without a connection, so that later reads and the next comparison see the new
    // state.
    state_ = state;
    GVariant* params = g_variant_new("(s@a{sv}@as)", playerInterface, g_variant_builder_end(&changed), noStrings());
    // Emitting the signal would consume the floating params; here nothing takes it, so it is sunk
    // and released to avoid a leak.
    if (!connection_) {
        g_variant_unref(g_variant_ref_sink(params));
        return true;
    }
    g_dbus_connection_emit_signal(connection_.get(), nullptr, objectPath, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged", params, nullptr);
    return true;
}

void Mpris::seeked(std::int64_t positionUs) {
    if (!connection_) return;
    g_dbus_connection_emit_signal(connection_.get(), nullptr, objectPath, playerInterface, "Seeked",
                                  g_variant_new("(x)", positionUs), nullptr);
}

// Player "demo" with process id 4242 gives "org.mpris.MediaPlayer2.demo.instance4242" for a test
// instance. The word before the id is needed because a part of a bus name may not begin with a
// digit.
std::string Mpris::busNameFor(const std::string& player, bool testInstance) {
    std::string name = "org.mpris.MediaPlayer2." + player;
    if (testInstance) name += ".instance" + std::to_string(::getpid());
    return name;
}

std::string Mpris::uriEncoded(std::string_view address) {
    static constexpr std::string_view kept =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size());
    for (std::size_t i = 0; i < address.size(); ++i) {
        char c = address[i];
        // Without this test an encoded address would be encoded again, "%20" turning into "%2520".
        // The bound asks for two more bytes after the sign, so the last character of "100%" is no
        // escape and the result is "100%25".
        bool escape = c == '%' && i + 2 < address.size() && Hex::digit(address[i + 1]) >= 0 &&
                      Hex::digit(address[i + 2]) >= 0;
        if (escape || kept.find(c) != std::string_view::npos) {
            out += c;
            continue;
        }
        // The unsigned cast keeps bytes from 0x80 up from giving negative indexes into digits. A
        // space, 0x20, splits into 2 and 0 and comes out as %20.
        auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

// A NUL byte counts as invalid too, because callers pass the result on as a C string, which would
// end there.
std::string Mpris::validUtf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) &&
        text.find('\0') == std::string_view::npos)
        return std::string(text);
    gchar* made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = made;
    g_free(made);
    return out;
}

}  // namespace orlen
