/*
 * Acts as a D-Bus client of one named media player. Every request goes out through bus::call on a
 * private connection, opened at first use, with a time limit and a callback for the reply. Each
 * callback captures alive_, which the destructor sets to false, so a reply that arrives after the
 * object is gone is dropped and done is not called. read turns the player's properties into four
 * text lines, while call and setVolume report only an outcome.
 */
#include "Platform/MprisPlayer.hpp"

#include <cmath>

#include "Platform/Log.hpp"

namespace orlen {
namespace {

constexpr const char* playerPath = "/org/mpris/MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

// A refusal is kept apart from the other errors; a time-out or a player that has gone ends as
// failed.
MprisPlayer::Outcome outcomeOf(const std::optional<bus::CallError>& error) {
    if (!error) return MprisPlayer::Outcome::ok;
    if (error->name == "org.freedesktop.DBus.Error.AccessDenied") return MprisPlayer::Outcome::denied;
    return MprisPlayer::Outcome::failed;
}

// Changes ASCII letters only, whatever the locale, so "Playing" becomes "playing" and the bytes of
// other UTF-8 characters pass through.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The other side chooses the type it sends, so null or anything but a string gives an empty text.
std::string textOf(GVariant* value) {
    if (!value) return {};
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return g_variant_get_string(value, nullptr);
    return {};
}

}  // namespace

MprisPlayer::MprisPlayer(std::string busName, std::string busAddress, double limit)
    : busName_(std::move(busName)), busAddress_(std::move(busAddress)), limit_(limit) {}

MprisPlayer::~MprisPlayer() { *alive_ = false; }

int MprisPlayer::limitMs() const { return static_cast<int>(std::lround(limit_ * 1000)); }

// Connects synchronously on first use and then reuses the connection. A failed attempt stores
// nothing, so the next request tries again.
GDBusConnection* MprisPlayer::connection() {
    if (connection_) return connection_.get();
    GError* raw = nullptr;
    std::string address = busAddress_;
    if (address.empty()) {
        // A connection of our own: the shared one would end the process when the bus goes.
        gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
        if (found) address = found;
        g_free(found);
    }
    GDBusConnection* made = nullptr;
    // When the lookup found no address, raw still holds the reason, which the log line below
    // reports.
    if (!address.empty()) {
        g_clear_error(&raw);
        made = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &raw);
    }
    bus::ErrorPtr error(raw);
    if (!made) {
        Log::line("mpris: no session bus for " + busName_ + ": " + (error ? error->message : "unknown"));
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(made, FALSE);
    connection_.reset(made);
    return made;
}

// Asks the bus itself, not the player. An error, a time-out or a reply of another type counts as
// not running.
void MprisPlayer::running(std::function<void(bool)> done) {
    bus::call(connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
              g_variant_new("(s)", busName_.c_str()), limitMs(),
              [alive = alive_, done = std::move(done)](GVariant* reply, const std::optional<bus::CallError>& error) {
                  if (!*alive) return;
                  gboolean owned = FALSE;
                  if (!error && reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)")))
                      g_variant_get(reply, "(b)", &owned);
                  done(owned == TRUE);
              });
}

// Missing or mistyped values leave their line empty, but the three separators stay. Status
// Playing, title "Song", artists "A" and "B" and volume 0.5 give the lines "playing", "Song", "A,
// B" and "50".
std::string MprisPlayer::fourLines(GVariant* properties) {
    std::string status, title, artist, volume;
    if (bus::VariantPtr s = bus::lookup(properties, "PlaybackStatus")) status = lowered(textOf(s.get()));
    if (bus::VariantPtr metadata = bus::lookup(properties, "Metadata")) {
        if (g_variant_is_of_type(metadata.get(), G_VARIANT_TYPE_VARDICT)) {
            if (bus::VariantPtr t = bus::lookup(metadata.get(), "xesam:title")) title = textOf(t.get());
            if (bus::VariantPtr a = bus::lookup(metadata.get(), "xesam:artist")) {
                if (g_variant_is_of_type(a.get(), G_VARIANT_TYPE_STRING_ARRAY)) {
                    gsize n = 0;
                    const gchar** names = g_variant_get_strv(a.get(), &n);
                    for (gsize i = 0; i < n; ++i) artist += (i ? ", " : "") + std::string(names[i]);
                    // Frees only the array; the strings belong to the variant.
                    g_free(names);
                } else {
                    artist = textOf(a.get());
                }
            }
        }
    }
    if (bus::VariantPtr v = bus::lookup(properties, "Volume")) {
        if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_DOUBLE)) {
            const double level = g_variant_get_double(v.get());
            // lround has no defined result for infinity or NaN, so such a level leaves the line
            // empty.
            if (std::isfinite(level)) volume = std::to_string(std::lround(level * 100));
        }
    }
    // A line break inside a title would shift the lines the reader expects.
    for (std::string* line : {&title, &artist})
        for (char& c : *line)
            if (c == '\n' || c == '\r') c = ' ';
    return status + "\n" + title + "\n" + artist + "\n" + volume;
}

void MprisPlayer::read(std::function<void(Reading)> done) {
    bus::call(connection(), busName_.c_str(), playerPath, propertiesInterface, "GetAll",
              g_variant_new("(s)", playerInterface), limitMs(),
              [alive = alive_, done = std::move(done)](GVariant* reply, const std::optional<bus::CallError>& error) {
                  if (!*alive) return;
                  Reading reading;
                  reading.outcome = outcomeOf(error);
                  if (reading.outcome == Outcome::ok) {
                      // An answer of another shape is turned into failed, so ok means that reply
                      // was filled in.
                      if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(a{sv})"))) {
                          bus::VariantPtr properties(g_variant_get_child_value(reply, 0));
                          reading.reply = fourLines(properties.get());
                      } else {
                          reading.outcome = Outcome::failed;
                      }
                  }
                  done(std::move(reading));
              });
}

// The method is sent without arguments, and the body of its reply is ignored.
void MprisPlayer::call(const std::string& method, std::function<void(Outcome)> done) {
    bus::call(connection(), busName_.c_str(), playerPath, playerInterface, method.c_str(), nullptr, limitMs(),
              [alive = alive_, done = std::move(done)](GVariant*, const std::optional<bus::CallError>& error) {
                  if (*alive) done(outcomeOf(error));
              });
}

// Goes through the standard Set call, whose value must be wrapped in a variant, hence the v in the
// format. The level is sent as given, on the scale where fourLines shows 1.0 as 100.
void MprisPlayer::setVolume(double volume, std::function<void(Outcome)> done) {
    bus::call(connection(), busName_.c_str(), playerPath, propertiesInterface, "Set",
              g_variant_new("(ssv)", playerInterface, "Volume", g_variant_new_double(volume)), limitMs(),
              [alive = alive_, done = std::move(done)](GVariant*, const std::optional<bus::CallError>& error) {
                  if (*alive) done(outcomeOf(error));
              });
}

}  // namespace orlen
