#pragma once
// A small BlueZ of the tests' own: owns "org.bluez" on the test session bus,
// answers GetManagedObjects, keeps adapters and devices with their properties,
// and logs every method call ("Pair /org/bluez/hci0/dev_…"). It runs on a
// thread and main context of its own, so the client under test may make
// blocking calls from the test's thread.
#include <gio/gio.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlen::test {

class FakeBluez {
public:
    FakeBluez();  // connects to the session bus and owns org.bluez
    ~FakeBluez();
    FakeBluez(const FakeBluez&) = delete;
    FakeBluez& operator=(const FakeBluez&) = delete;

    static std::string busAddress();

    void addAdapter(const std::string& path, bool powered);
    // Properties as GVariants (floating references are taken). "Adapter" is
    // set to `adapter`; Paired, Connected and Trusted default to false.
    void addDevice(const std::string& path, const std::string& adapter, std::map<std::string, GVariant*> properties);
    void removeDevice(const std::string& path);
    void setProperty(const std::string& path, const std::string& name, GVariant* value);

    // A method of the path fails with this D-Bus error name (method "" for all).
    void failWith(const std::string& method, const std::string& path, const std::string& errorName);
    std::vector<std::string> calls() const;
    bool called(const std::string& line) const;
    bool hasDevice(const std::string& path) const;
    std::optional<bool> boolProperty(const std::string& path, const std::string& name) const;
    // The last agent registered: {path, capability, sender}.
    std::vector<std::string> agent() const;

    // Calls the registered agent's `method` for `device` from BlueZ's side;
    // the answer (empty on success, else the error name) shows in
    // `agentAnswer` once the client's main loop has run it.
    void askAgent(const std::string& method, const std::string& device);
    std::optional<std::string> agentAnswer() const;
    // While pairing, ask the agent about this device instead (a stranger
    // trying to pair at the same moment).
    void pairAsksAgentAbout(const std::string& device);

    static void dispatch(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* iface,
                         const gchar* method, GVariant* params, GDBusMethodInvocation* inv, gpointer self);

private:
    struct Object {
        std::string iface;
        std::map<std::string, GVariant*> props;
        unsigned id = 0;
    };
    void inFake(std::function<void()> fn);
    void registerObject(const std::string& path, const std::string& iface);
    void emitAdded(const std::string& path);
    static GVariant* onGet(GDBusConnection*, const gchar*, const gchar* path, const gchar* iface, const gchar* name,
                           GError** error, gpointer self);
    static gboolean onSet(GDBusConnection*, const gchar*, const gchar* path, const gchar* iface, const gchar* name,
                          GVariant* value, GError** error, gpointer self);
    void changed(const std::string& path, const std::string& iface, const std::string& name, GVariant* value);
    GVariant* objectsLocked() const;

    bool owned_ = false;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    unsigned rootId_ = 0, agentManagerId_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Object> objects_;
    std::map<std::string, std::string> failures_;  // "method path" or " path" -> error
    std::vector<std::string> calls_;
    std::vector<std::string> agent_;
    std::optional<std::string> agentAnswer_;
    std::string pairAsks_;
};

// Object paths and property values of the fake BlueZ's tests.
namespace bluez {
inline const std::string kHci0 = "/org/bluez/hci0";
inline const std::string kKeyboard = "/org/bluez/hci0/dev_11_11_11_11_11_11";
inline const std::string kOther = "/org/bluez/hci0/dev_A4_83_E7_10_20_40";
inline GVariant* str(const std::string& s) { return g_variant_new_string(s.c_str()); }
inline GVariant* yes() { return g_variant_new_boolean(TRUE); }
}  // namespace bluez

}  // namespace orlen::test
