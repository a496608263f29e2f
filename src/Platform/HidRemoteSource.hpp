#pragma once
// The kernel's raw HID nodes (hidraw) of Apple TV remotes: found at start and
// followed as they come and go, opened read-only on the main loop, and their
// reports decoded into element changes.
//
// Only a node whose HID_ID names one of the remotes' bus, vendor and product
// forms is ever opened, so a keyboard or a security key is never read. A node
// leaves at end of file, when the kernel says the device is gone, or when the
// device watch reports its removal.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Clock.hpp"
#include "Platform/HidReportDecoder.hpp"

namespace orlen {

// Where the nodes are: "/sys/class/hidraw" and "/dev" on a running system; a
// fixture tree in tests.
struct HidPaths {
    std::filesystem::path sysClass = "/sys/class/hidraw";
    std::filesystem::path dev = "/dev";
};

// One hidraw node as sysfs describes it.
struct HidNode {
    std::string name;              // "hidraw3"
    std::uint64_t interfaceId = 0; // the node's device number (dev_t)
    int bus = 0;
    int vendorID = 0;
    int productID = 0;
    std::string uniq;              // HID_UNIQ: a Bluetooth address, a serial, or empty
    std::string hidName;           // HID_NAME
    // "Bluetooth" (bus 0005), "USB" (bus 0003), else "?".
    std::string transport() const;
    bool operator==(const HidNode&) const = default;
};

struct HidRemoteIds {
    struct Id {
        int bus = 0;
        int vendorID = 0;
        int productID = 0;
    };
    // "0005:0000004C:00000266" (bus:vendor:product, hexadecimal); none when malformed.
    static std::optional<Id> parse(const std::string& hidId);
    // Bus 0003 or 0005, vendor 0x004C or 0x05AC, product 0x0266, 0x026D, 0x0314 or 0x0315.
    static bool isRemote(const Id& id);
    // The node's description, or none with `why` set when it cannot be read
    // or is not a remote (`why` is then empty).
    static std::optional<HidNode> read(const HidPaths& paths, const std::string& name, std::string* why);
    // The identity in node `name`'s description under the open class folder
    // `sysClass`, filling `node`'s name and serial when given; none with `why`
    // set when the description is missing or unreadable.
    static std::optional<Id> identify(int sysClass, const char* name, HidNode* node, std::string* why);
    // The symbolic name of an errno value ("EACCES"), or its number.
    static std::string errorName(int error);
    // The hidraw node names present under `paths.sysClass`.
    static std::vector<std::string> list(const HidPaths& paths);
};

// What tells the source that nodes came or went: libudev's monitor on a running
// system, inotify on a fixture folder in tests.
class HidDeviceWatch {
public:
    using Notice = std::function<void(bool added, const std::string& name)>;
    virtual ~HidDeviceWatch() = default;
    // Starts watching (on the main loop); answers 0 or an errno value.
    virtual int start(Notice notice) = 0;
    // The node names present now.
    virtual std::vector<std::string> enumerate() = 0;

    // libudev: a monitor of subsystem "hidraw" and an enumeration of it.
    static std::unique_ptr<HidDeviceWatch> udev();
    // inotify on `paths.sysClass`: a node folder created or moved in is added,
    // one deleted or moved out is removed.
    static std::unique_ptr<HidDeviceWatch> folder(HidPaths paths);
};

class HidRemoteSource {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void attached(const HidNode& node) = 0;
        virtual void detached(const HidNode& node) = 0;
        // One element change of a node, at `t` seconds of monotonic time.
        virtual void input(const HidNode& node, const HidReportDecoder::Change& change, double t) = 0;
        // A node that is left alone, or a report that could not be used.
        virtual void problem(const std::string& line) = 0;
    };

    HidRemoteSource(HidPaths paths, std::unique_ptr<HidDeviceWatch> watch, std::shared_ptr<Clock> clock,
                    Listener& listener);
    ~HidRemoteSource();
    HidRemoteSource(const HidRemoteSource&) = delete;
    HidRemoteSource& operator=(const HidRemoteSource&) = delete;

    // Starts the watch and opens the remotes present; 0 or the errno value
    // of the failure (nothing is then open).
    int start();
    // Closes every node; no detach is reported.
    void stop();
    std::size_t openCount() const { return nodes_.size(); }

private:
    struct Open;
    void add(const std::string& name);
    void remove(const std::string& name);
    void readable(const std::string& name);

    HidPaths paths_;
    std::unique_ptr<HidDeviceWatch> watch_;
    std::shared_ptr<Clock> clock_;
    Listener& listener_;
    std::map<std::string, std::unique_ptr<Open>> nodes_;
    std::shared_ptr<bool> alive_;
};

}  // namespace orlen
