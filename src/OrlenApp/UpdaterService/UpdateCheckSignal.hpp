#pragma once
// The session-bus signal that asks a running copy for a background check:
// com.marivone.QXUpdate.CheckForUpdates on /com/marivone/QXUpdate, its first
// argument the app key, from any sender, e.g. (one command)
//   gdbus emit --session --object-path /com/marivone/QXUpdate
//     --signal com.marivone.QXUpdate.CheckForUpdates orlen-player
// Heard on the main loop while this object lives.
#include <gio/gio.h>

#include <functional>
#include <string>

namespace qx {

class UpdateCheckSignal {
public:
    static constexpr const char* kPath = "/com/marivone/QXUpdate";
    static constexpr const char* kInterface = "com.marivone.QXUpdate";
    static constexpr const char* kMember = "CheckForUpdates";

    // Subscribes on `bus` (held for the object's life) to the signal carrying
    // `appKey`; `heard` runs on the main loop each time. A null bus hears nothing.
    UpdateCheckSignal(GDBusConnection* bus, const std::string& appKey, std::function<void()> heard);
    ~UpdateCheckSignal();
    UpdateCheckSignal(const UpdateCheckSignal&) = delete;
    UpdateCheckSignal& operator=(const UpdateCheckSignal&) = delete;

    bool subscribed() const { return id_ != 0; }

private:
    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                         gpointer self);
    GDBusConnection* bus_ = nullptr;
    guint id_ = 0;
    std::function<void()> heard_;
};

}  // namespace qx
