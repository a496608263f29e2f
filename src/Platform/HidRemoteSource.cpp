/*
 * Turns hidraw nodes into listener calls on the GLib main loop. A device watch, over libudev or
 * inotify, hands node names to add() and remove(); add() checks the identity in sysfs, parses the
 * report descriptor, opens the node and hooks its descriptor to readable(), which reads, decodes
 * and forwards changes. Open nodes are kept in a map by name, and callbacks look them up there
 * again instead of holding pointers. A listener may stop the source from inside a call, so a
 * shared token, dropped by stop(), tells running code and late notices that the source has ended.
 */
#include "Platform/HidRemoteSource.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <libudev.h>
#include <sys/inotify.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

namespace {

// None means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Up to eight digits are taken, so `v` cannot wrap, but the value must fit 16 bits: "0000004C"
// gives 0x4C, while "00010000" is refused.
bool hexNumber(const std::string& s, int& out) {
    if (s.empty() || s.size() > 8) return false;
    unsigned v = 0;
    for (char c : s) {
        const int d = g_ascii_xdigit_value(c);
        if (d < 0) return false;
        v = v * 16 + unsigned(d);
    }
    if (v > 0xFFFF) return false;
    out = int(v);
    return true;
}

// strerrorname_np answers null for a number it does not know, which is then printed in decimal.
std::string errnoText(int e) {
    const char* name = strerrorname_np(e);
    return name ? name : std::to_string(e);
}

// Removes a main-loop source when it goes.
struct Source {
    // 0 means no source is attached, so a fresh or moved-in Source removes nothing.
    guint id = 0;
    ~Source() {
        if (id) g_source_remove(id);
    }
};

}  // namespace

std::string HidNode::transport() const {
    if (bus == 0x05) return "Bluetooth";
    if (bus == 0x03) return "USB";
    return "?";
}

std::optional<HidRemoteIds::Id> HidRemoteIds::parse(const std::string& text) {
    const auto a = text.find(':');
    // Without a first colon the second is not searched for and `b` is npos as well, so one test
    // covers both.
    const auto b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos) return std::nullopt;
    Id id;
    if (!hexNumber(text.substr(0, a), id.bus) || !hexNumber(text.substr(a + 1, b - a - 1), id.vendorID) ||
        !hexNumber(text.substr(b + 1), id.productID))
        return std::nullopt;
    return id;
}

// The three parts are tested independently: 0005:004C:0266 passes, and so does the same product
// under vendor 0x05AC or on bus 0003.
bool HidRemoteIds::isRemote(const Id& id) {
    const bool bus = id.bus == 0x03 || id.bus == 0x05;
    const bool vendor = id.vendorID == 0x004C || id.vendorID == 0x05AC;
    const bool product =
        id.productID == 0x0266 || id.productID == 0x026D || id.productID == 0x0314 || id.productID == 0x0315;
    return bus && vendor && product;
}

namespace {

// Reads `name`/device/uevent beside `sysClass` into `buffer` (descriptions are a
// few hundred bytes); false when it cannot be opened or read.
bool readDescription(int sysClass, const char* name, std::string_view* text, char (&buffer)[4096]) {
    char relative[256];
    const int length = std::snprintf(relative, sizeof relative, "%s/device/uevent", name);
    // snprintf returns the length it wanted, so a name too long for the buffer is refused here,
    // not opened as a shortened path.
    if (length <= 0 || size_t(length) >= sizeof relative) return false;
    FileDescriptor fd(::openat(sysClass, relative, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return false;
    size_t filled = 0;
    // Reads on until end of file or a full buffer, since a single read may return less than the
    // whole text.
    while (filled < sizeof buffer) {
        const ssize_t n = ::read(fd.get(), buffer + filled, sizeof buffer - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += size_t(n);
    }
    *text = std::string_view(buffer, filled);
    return true;
}

}  // namespace

std::optional<HidRemoteIds::Id> HidRemoteIds::identify(int sysClass, const char* name, HidNode* node,
                                                      std::string* why) {
    // Cleared first because callers read an empty `why` as nothing to report.
    why->clear();
    // `text` and the lines cut from it are views into this buffer, so it has to live as long as
    // the loop below; what is kept is copied into strings.
    char buffer[4096];
    std::string_view text;
    if (!readDescription(sysClass, name, &text, buffer)) {
        *why = std::string(name) + ": no device description";
        return std::nullopt;
    }
    std::optional<Id> id;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline ends the loop: `end` is npos, the line takes the rest and
        // `text` becomes empty.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with("HID_ID=")) {
            id = parse(std::string(line.substr(7)));
            if (!id) {
                *why = std::string(name) + ": unreadable HID_ID \"" + std::string(line.substr(7)) + "\"";
                return std::nullopt;
            }
        } else if (node && line.starts_with("HID_UNIQ=")) {
            node->uniq = line.substr(9);
        } else if (node && line.starts_with("HID_NAME=")) {
            node->hidName = line.substr(9);
        }
    }
    if (!id) *why = std::string(name) + ": no HID_ID";
    return id;
}

std::optional<HidNode> HidRemoteIds::read(const HidPaths& paths, const std::string& name, std::string* why) {
    why->clear();
    // A slash is refused because the name is joined to the sysfs and /dev paths and has to stay a
    // single component there.
    if (name.rfind("hidraw", 0) != 0 || name.find('/') != std::string::npos) return std::nullopt;
    FileDescriptor sysClass(::open(paths.sysClass.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sysClass) {
        *why = name + ": no device description";
        return std::nullopt;
    }
    HidNode node;
    node.name = name;
    const auto id = identify(sysClass.get(), name.c_str(), &node, why);
    // For a readable node that is no remote, `why` is still empty here, so add() passes it over in
    // silence.
    if (!id || !isRemote(*id)) return std::nullopt;
    node.bus = id->bus;
    node.vendorID = id->vendorID;
    node.productID = id->productID;
    // The file holds "major:minor", so "241:3" becomes makedev(241, 3). If it is missing or
    // malformed, the node is still accepted with interfaceId 0.
    if (auto dev = slurp(paths.sysClass / name / "dev")) {
        unsigned major = 0, minor = 0;
        if (std::sscanf(dev->c_str(), "%u:%u", &major, &minor) == 2) node.interfaceId = makedev(major, minor);
    }
    return node;
}

std::string HidRemoteIds::errorName(int error) { return errnoText(error); }

std::vector<std::string> HidRemoteIds::list(const HidPaths& paths) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code given, a missing class folder yields an empty list and no exception.
    for (const auto& entry : std::filesystem::directory_iterator(paths.sysClass, ec)) {
        const auto name = entry.path().filename().string();
        if (name.rfind("hidraw", 0) == 0) out.push_back(name);
    }
    // Folder order is unspecified. This sorts as text, so "hidraw10" comes before "hidraw2".
    std::sort(out.begin(), out.end());
    return out;
}

// ---- device watches -------------------------------------------------------

namespace {

// Follows hidraw nodes through libudev; the main loop calls ready() when the monitor's socket has
// an event.
class UdevWatch final : public HidDeviceWatch {
public:
    ~UdevWatch() override {
        // The main-loop source goes first, as it polls the monitor's descriptor and its callback
        // uses `monitor_`.
        source_.reset();
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
    }
    int start(Notice notice) override {
        notice_ = std::move(notice);
        if (!udev_) udev_ = udev_new();
        // Falls back to a fixed code when errno is 0, since returning 0 would tell the caller that
        // the watch had started.
        if (!udev_) return errno ? errno : ENOMEM;
        // The "udev" group delivers events after udev has handled them, so its rules have been
        // applied to the node by the time add() opens it; the "kernel" group would be earlier.
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_) return errno ? errno : EPERM;
        // libudev answers with negative errno values, while start() promises positive ones.
        if (int r = udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr); r < 0) return -r;
        if (int r = udev_monitor_enable_receiving(monitor_); r < 0) return -r;
        source_ = std::make_unique<Source>();
        source_->id = g_unix_fd_add(udev_monitor_get_fd(monitor_), G_IO_IN, &UdevWatch::ready, this);
        return 0;
    }
    std::vector<std::string> enumerate() override {
        std::vector<std::string> out;
        if (!udev_) udev_ = udev_new();
        if (!udev_) return out;
        struct udev_enumerate* e = udev_enumerate_new(udev_);
        if (!e) return out;
        udev_enumerate_add_match_subsystem(e, "hidraw");
        udev_enumerate_scan_devices(e);
        struct udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
            const std::string path = udev_list_entry_get_name(entry);
            // The entry's name is a full sysfs path; its last component is the node name, such as
            // "hidraw3".
            out.push_back(path.substr(path.find_last_of('/') + 1));
        }
        udev_enumerate_unref(e);
        return out;
    }

private:
    static gboolean ready(gint, GIOCondition, gpointer self) {
        auto* w = static_cast<UdevWatch*>(self);
        struct udev_device* d = udev_monitor_receive_device(w->monitor_);
        if (!d) return G_SOURCE_CONTINUE;
        const char* action = udev_device_get_action(d);
        const char* sysname = udev_device_get_sysname(d);
        // Copied before the unref, because both strings belong to the device object.
        const std::string a = action ? action : "";
        const std::string n = sysname ? sysname : "";
        udev_device_unref(d);
        // Other actions, such as "change", leave the set of nodes as it is.
        if (a == "add") w->notice_(true, n);
        else if (a == "remove") w->notice_(false, n);
        return G_SOURCE_CONTINUE;
    }

    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    std::unique_ptr<Source> source_;
    Notice notice_;
};

// Follows the class folder through inotify, treating entries that appear or vanish in it as nodes.
class FolderWatch final : public HidDeviceWatch {
public:
    explicit FolderWatch(HidPaths paths) : paths_(std::move(paths)) {}
    ~FolderWatch() override { source_.reset(); }
    int start(Notice notice) override {
        notice_ = std::move(notice);
        fd_.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!fd_) return errno;
        if (inotify_add_watch(fd_.get(), paths_.sysClass.c_str(),
                              IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR) < 0)
            return errno;
        source_ = std::make_unique<Source>();
        source_->id = g_unix_fd_add(fd_.get(), G_IO_IN, &FolderWatch::ready, this);
        return 0;
    }
    std::vector<std::string> enumerate() override { return HidRemoteIds::list(paths_); }

private:
    static gboolean ready(gint fd, GIOCondition, gpointer self) {
        auto* w = static_cast<FolderWatch*>(self);
        // The kernel writes inotify_event records straight into this buffer, so it needs their
        // alignment for the cast below.
        alignas(inotify_event) char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        for (ssize_t off = 0; n > 0 && off < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            // An event about the watched folder itself carries no name and says nothing of a node.
            if (ev->len > 0) {
                const std::string name = ev->name;
                if (ev->mask & (IN_CREATE | IN_MOVED_TO)) w->notice_(true, name);
                if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) w->notice_(false, name);
            }
            // Records vary in length: a fixed header is followed by `len` bytes of name, padding
            // included. One read can deliver several.
            off += ssize_t(sizeof(inotify_event) + ev->len);
        }
        return G_SOURCE_CONTINUE;
    }

    HidPaths paths_;
    FileDescriptor fd_;
    std::unique_ptr<Source> source_;
    Notice notice_;
};

}  // namespace

std::unique_ptr<HidDeviceWatch> HidDeviceWatch::udev() { return std::make_unique<UdevWatch>(); }
std::unique_ptr<HidDeviceWatch> HidDeviceWatch::folder(HidPaths paths) {
    return std::make_unique<FolderWatch>(std::move(paths));
}

// ---- the source -----------------------------------------------------------

struct HidRemoteSource::Open {
    HidNode node;
    FileDescriptor fd;
    HidReportDecoder decoder;
    // Declared after `fd` and so destroyed before it: the main loop stops polling the descriptor
    // before it is closed.
    Source source;
    bool reportedBadRead = false;
};

HidRemoteSource::HidRemoteSource(HidPaths paths, std::unique_ptr<HidDeviceWatch> watch,
                                 std::shared_ptr<Clock> clock, Listener& listener)
    : paths_(std::move(paths)), watch_(std::move(watch)), clock_(std::move(clock)), listener_(listener) {}

HidRemoteSource::~HidRemoteSource() { stop(); }

int HidRemoteSource::start() {
    // The token doubles as the started flag, so a second start() changes nothing.
    if (alive_) return 0;
    alive_ = std::make_shared<bool>(true);
    std::weak_ptr<bool> alive = alive_;
    if (int e = watch_->start([this, alive](bool added, const std::string& name) {
            // The watch is not stopped by stop(), so a notice can still arrive afterwards; the
            // expired token drops it before `this` is used.
            if (alive.expired()) return;
            added ? add(name) : remove(name);
        })) {
        alive_.reset();
        return e;
    }
    // Enumerated after the watch has started, so a node that appears in between is not missed. One
    // seen both ways is dropped by the name check in add().
    for (const auto& name : watch_->enumerate()) add(name);
    return 0;
}

void HidRemoteSource::stop() {
    // Dropped before the nodes, so a readable() further up the stack sees that the source has
    // ended and touches nothing more.
    alive_.reset();
    nodes_.clear();
}

void HidRemoteSource::add(const std::string& name) {
    if (nodes_.contains(name)) return;
    std::string why;
    auto node = HidRemoteIds::read(paths_, name, &why);
    if (!node) {
        if (!why.empty()) listener_.problem("ignoring " + why);
        return;
    }
    // Identity and descriptor are both settled from sysfs before the node itself is opened.
    const auto descriptor = slurp(paths_.sysClass / name / "device" / "report_descriptor");
    if (!descriptor) {
        listener_.problem("ignoring " + name + ": no report descriptor");
        return;
    }
    auto parsed = HidReportDecoder::parse(
        std::span(reinterpret_cast<const std::uint8_t*>(descriptor->data()), descriptor->size()));
    if (!parsed.decoder) {
        listener_.problem("ignoring " + name + ": report descriptor refused (" + parsed.error + ")");
        return;
    }
    // Non-blocking, because reads happen on the main loop, which a read without a waiting report
    // would stall.
    FileDescriptor fd(::open((paths_.dev / name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        // Saved at once, as building the message could change errno.
        const int e = errno;
        listener_.problem("could not open " + name + " (" + errnoText(e) + ", errno " + std::to_string(e) + ")");
        return;
    }
    auto open = std::make_unique<Open>(Open{*node, std::move(fd), std::move(*parsed.decoder), {}, false});
    struct Ctx {
        HidRemoteSource* self;
        std::string name;
    };
    // Carries the node's name, not a pointer to its Open, so a callback for a node that has gone
    // finds nothing in the map. GLib deletes it through the destroy function below.
    auto* ctx = new Ctx{this, name};
    open->source.id = g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, open->fd.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer data) -> gboolean {
            auto* c = static_cast<Ctx*>(data);
            c->self->readable(c->name);
            return G_SOURCE_CONTINUE;  // a node that left had its source removed already
        },
        ctx, [](gpointer data) { delete static_cast<Ctx*>(data); });
    // Copied because attached() may stop the source, which would destroy the Open while the
    // listener still holds the reference.
    const HidNode copy = open->node;
    nodes_[name] = std::move(open);
    listener_.attached(copy);
}

void HidRemoteSource::remove(const std::string& name) {
    auto it = nodes_.find(name);
    if (it == nodes_.end()) return;
    // Taken before the erase, which destroys the original. The listener is told last, when
    // openCount() no longer includes the node.
    const HidNode node = it->second->node;
    // The source is removed here; GLib keeps its closure until the dispatch ends.
    nodes_.erase(it);
    listener_.detached(node);
}

void HidRemoteSource::readable(const std::string& name) {
    auto it = nodes_.find(name);
    if (it == nodes_.end()) return;
    Open& open = *it->second;  // valid until a listener call: it may stop the source
    std::uint8_t buf[4096];
    const ssize_t n = ::read(open.fd.get(), buf, sizeof buf);
    // End of file, ENODEV and EIO mean the device is gone; without the removal the hang-up
    // condition would wake the loop again and again.
    if (n == 0 || (n < 0 && (errno == ENODEV || errno == EIO))) {
        remove(name);
        return;
    }
    if (n < 0) return;  // EAGAIN, EINTR: wait for the next turn
    // Taken once, so the changes decoded from one read share the same time.
    const double t = clock_->monotonic();
    auto decoded = open.decoder.decode(std::span(buf, std::size_t(n)));
    const HidNode node = open.node;
    std::weak_ptr<bool> alive = alive_;
    for (const auto& change : decoded.changes) {
        // The token is tested first: if the listener destroyed the source, `nodes_` is gone too
        // and may not be touched. The name is then looked up in case just this node was removed.
        if (alive.expired() || !nodes_.contains(name)) return;  // the listener stopped us
        listener_.input(node, change, t);
    }
    if (alive.expired()) return;
    // Looked up afresh, since the `open` reference may have gone stale during the calls above.
    auto again = nodes_.find(name);
    if (decoded.error && again != nodes_.end() && !again->second->reportedBadRead) {
        again->second->reportedBadRead = true;  // once per node: a remote cannot flood the log
        listener_.problem(name + ": " + *decoded.error);
    }
}

}  // namespace orlen
