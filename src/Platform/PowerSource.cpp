#include "Platform/PowerSource.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "Platform/SystemBus.hpp"

namespace orlen {

namespace {

constexpr const char* kUPower = "org.freedesktop.UPower";
constexpr const char* kUPowerPath = "/org/freedesktop/UPower";
constexpr const char* kDevice = "org.freedesktop.UPower.Device";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr int kCallTimeoutMs = 10000;
constexpr std::uint32_t kBatteryType = 2;  // UP_DEVICE_KIND_BATTERY

// What a device says of itself, as far as the reading needs it.
struct Device {
    std::optional<std::uint32_t> type;
    bool powerSupply = false;
    bool present = false;
    std::optional<double> percentage;
    std::optional<double> energyRate, energyFull;  // W and Wh
};

void apply(Device& d, GVariant* props) {
    if (auto v = bus::lookup(props, "Type"); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32))
        d.type = g_variant_get_uint32(v.get());
    if (auto v = bus::lookup(props, "PowerSupply"); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN))
        d.powerSupply = g_variant_get_boolean(v.get());
    if (auto v = bus::lookup(props, "IsPresent"); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN))
        d.present = g_variant_get_boolean(v.get());
    if (auto v = bus::lookup(props, "Percentage"); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_DOUBLE))
        d.percentage = g_variant_get_double(v.get());
    if (auto v = bus::lookup(props, "EnergyRate"); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_DOUBLE))
        d.energyRate = g_variant_get_double(v.get());
    if (auto v = bus::lookup(props, "EnergyFull"); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_DOUBLE))
        d.energyFull = g_variant_get_double(v.get());
}

}  // namespace

struct PowerSource::Impl : std::enable_shared_from_this<Impl> {
    bus::GPtr<GDBusConnection> connection;
    std::function<void()> changed;
    std::string error;
    std::optional<bool> onBattery;
    std::vector<std::string> order;  // device paths in UPower's order, then as added
    std::map<std::string, Device> devices;
    std::optional<Reading> last;
    std::vector<guint> subscriptions;
    guint watch = 0;

    ~Impl() {
        if (watch) g_bus_unwatch_name(watch);
        for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(connection.get(), id);
    }

    // UPower came or went (a restart included): what it said before is void.
    void forget() {
        onBattery.reset();
        order.clear();
        devices.clear();
    }

    void watchService() {
        auto* box = new std::weak_ptr<Impl>(weak_from_this());
        watch = g_bus_watch_name_on_connection(
            connection.get(), kUPower, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                if (auto self = static_cast<std::weak_ptr<Impl>*>(data)->lock()) {
                    self->forget();
                    self->loadAll();
                }
            },
            [](GDBusConnection*, const gchar*, gpointer data) {
                if (auto self = static_cast<std::weak_ptr<Impl>*>(data)->lock()) {
                    self->forget();
                    self->announce();
                }
            },
            box, [](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); });
    }

    // The first present battery that powers the computer with a sound charge.
    const Device* battery() const {
        for (const auto& path : order) {
            const auto it = devices.find(path);
            if (it == devices.end()) continue;
            const Device& d = it->second;
            if (d.type != kBatteryType || !d.powerSupply || !d.present || !d.percentage) continue;
            const double p = *d.percentage;
            if (!std::isfinite(p) || p < 0 || p > 100) continue;  // a battery that reports nonsense is passed over
            return &d;
        }
        return nullptr;
    }

    std::optional<Reading> reading() const {
        if (!onBattery) return std::nullopt;
        const Device* d = battery();
        if (!d) return std::nullopt;
        return Reading{static_cast<int>(std::lround(*d->percentage)), *onBattery};
    }

    void announce() {
        const auto now = reading();
        if (now == last) return;
        last = now;
        if (changed) changed();
    }

    void fail(const bus::CallError& e) { error = e.name + ": " + e.message; }

    void loadDevice(const std::string& path) {
        std::weak_ptr<Impl> weak = weak_from_this();
        bus::call(connection.get(), kUPower, path, kProperties, "GetAll", g_variant_new("(s)", kDevice), kCallTimeoutMs,
                  [weak, path](GVariant* reply, const std::optional<bus::CallError>& e) {
                      auto self = weak.lock();
                      if (!self) return;
                      if (e) return self->fail(*e);
                      if (std::ranges::find(self->order, path) == self->order.end()) return;  // removed meanwhile
                      bus::VariantPtr props(g_variant_get_child_value(reply, 0));
                      apply(self->devices[path], props.get());
                      self->announce();
                  });
    }

    void addDevice(const std::string& path) {
        if (std::ranges::find(order, path) == order.end()) order.push_back(path);
        loadDevice(path);
    }

    void removeDevice(const std::string& path) {
        std::erase(order, path);
        devices.erase(path);
        announce();
    }

    void loadAll() {
        std::weak_ptr<Impl> weak = weak_from_this();
        bus::call(connection.get(), kUPower, kUPowerPath, kProperties, "Get", g_variant_new("(ss)", kUPower, "OnBattery"),
                  kCallTimeoutMs, [weak](GVariant* reply, const std::optional<bus::CallError>& e) {
                      auto self = weak.lock();
                      if (!self) return;
                      if (e) return self->fail(*e);
                      GVariant* inner = nullptr;
                      g_variant_get(reply, "(v)", &inner);
                      bus::VariantPtr value(inner);
                      if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN))
                          self->onBattery = g_variant_get_boolean(value.get());
                      self->announce();
                  });
        bus::call(connection.get(), kUPower, kUPowerPath, kUPower, "EnumerateDevices", nullptr, kCallTimeoutMs,
                  [weak](GVariant* reply, const std::optional<bus::CallError>& e) {
                      auto self = weak.lock();
                      if (!self) return;
                      if (e) return self->fail(*e);
                      GVariantIter* iter = nullptr;
                      g_variant_get(reply, "(ao)", &iter);
                      const gchar* path = nullptr;
                      while (g_variant_iter_next(iter, "&o", &path)) self->addDevice(path);
                      g_variant_iter_free(iter);
                  });
    }

    void propertiesChanged(const std::string& path, GVariant* params) {
        const gchar* interface = nullptr;
        GVariant* changedProps = nullptr;
        GVariant* invalidated = nullptr;
        g_variant_get(params, "(&s@a{sv}@as)", &interface, &changedProps, &invalidated);
        bus::VariantPtr changedOwned(changedProps), invalidatedOwned(invalidated);
        const std::string iface = interface;
        if (iface == kUPower && path == kUPowerPath) {
            if (auto v = bus::lookup(changedProps, "OnBattery"); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN))
                onBattery = g_variant_get_boolean(v.get());
            announce();
        } else if (iface == kDevice && devices.contains(path)) {
            apply(devices[path], changedProps);
            // A property named without its value is read again.
            if (g_variant_n_children(invalidated) > 0) loadDevice(path);
            announce();
        }
    }

    void subscribe() {
        std::weak_ptr<Impl> weak = weak_from_this();
        auto* box = new std::weak_ptr<Impl>(weak);
        auto handler = [](GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* member,
                          GVariant* params, gpointer data) {
            auto self = static_cast<std::weak_ptr<Impl>*>(data)->lock();
            if (!self) return;
            const std::string signal = member;
            if (signal == "PropertiesChanged" && g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
                self->propertiesChanged(path, params);
            } else if ((signal == "DeviceAdded" || signal == "DeviceRemoved") &&
                       g_variant_is_of_type(params, G_VARIANT_TYPE("(o)"))) {
                const gchar* device = nullptr;
                g_variant_get(params, "(&o)", &device);
                if (signal == "DeviceAdded") self->addDevice(device);
                else self->removeDevice(device);
            }
        };
        auto drop = [](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); };
        subscriptions.push_back(g_dbus_connection_signal_subscribe(connection.get(), kUPower, kProperties,
                                                                   "PropertiesChanged", nullptr, nullptr,
                                                                   G_DBUS_SIGNAL_FLAGS_NONE, handler, box, drop));
        subscriptions.push_back(g_dbus_connection_signal_subscribe(
            connection.get(), kUPower, kUPower, nullptr, kUPowerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, handler,
            new std::weak_ptr<Impl>(weak), drop));
    }
};

PowerSource::PowerSource(std::string busAddress, std::function<void()> changed) : impl_(std::make_shared<Impl>()) {
    impl_->changed = std::move(changed);
    impl_->connection = bus::connect(busAddress, impl_->error);
    if (!impl_->connection) return;
    // Subscribed before UPower is first asked (when its name is seen), so no change between the two is lost.
    impl_->subscribe();
    impl_->watchService();
}

PowerSource::~PowerSource() = default;

std::optional<PowerSource::Reading> PowerSource::reading() const { return impl_->reading(); }

std::optional<double> PowerSource::drainPerHour() const {
    if (!impl_->onBattery || !*impl_->onBattery) return std::nullopt;
    const auto* d = impl_->battery();
    if (!d || !d->energyRate || !d->energyFull) return std::nullopt;
    const double rate = *d->energyRate, full = *d->energyFull;
    if (!std::isfinite(rate) || !std::isfinite(full) || rate <= 0 || full <= 0) return std::nullopt;
    return rate / full * 100;
}

std::string PowerSource::error() const { return impl_->error; }

}  // namespace orlen
