#pragma once
// The act hook of a test machine: a test driver outside the application drops
// a short-lived, single-use request, "permission-act.json", beside the
// permission record, naming a fixture application and the grants to prove;
// the running application does, for each, the one thing only a process
// holding that grant can do, and writes "permission-act-receipt.json" (one
// compact object, keys sorted, replaced atomically, 0600: it may carry the
// fixture's secret) with one result per grant. A test fleet of virtual
// machines with /dev/uinput and /dev/uhid proves the udev rules end to end
// with it.
//
// A tick runs whenever the request's name is made, written, replaced or
// changes hands in its folder (a file monitor on that folder), once at the
// start and once after each tick, never two at once; where the folder is
// missing at the start the ticks come every 2 s instead. The request is read
// only when it is a regular file of this user (not a link, at most 64 KiB,
// tested on the descriptor it is read from) holding a JSON object; anything
// else stays for the next tick. A read request is deleted at once, whatever
// its fate, then must pass the act gate (`QXSurvivalCore::actHookAllowed`),
// and its fixture must own its id's name on the session bus; otherwise no
// receipt is written.
//
// The actions on this system:
// - "accessibility": with /dev/uinput writable, a uinput pointer named
//   "orlen-act-" and the nonce's first 16 safe characters is made, seen among
//   the kernel's input devices within 1 s and removed;
// - "input", "input-monitoring", "inputMonitoring": with the remotes' hidraw
//   nodes readable, the node whose HID_NAME is the fixture id (a remote's
//   HID_ID) is read for 8 s, or until the node ends, without holding the
//   main loop; a report's code is its first byte, and the expected codes
//   must arrive as one unbroken run;
// - the screen-recording and Finder-extension ids are not measured here;
// - any other id names no action.
// Each first asks the system, then the forced reading of its id (so a window
// that holds a grant off refuses the action, "by" "gate").
//
// Main loop only; the hook may be destroyed in the middle of a tick.
#include <gio/gio.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Json.hpp"
#include "Platform/GObjectOwner.hpp"
#include "Platform/HidRemoteSource.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {
struct AppIdentity;
class Clock;
class Defaults;
class HidAccess;
class HidReportWatch;
class PointerSink;
}  // namespace orlen

namespace qx {

class QXForcedWindowSwitch;
class QXPermissionState;
class QXWizardFacts;

class QXActHook {
public:
    static constexpr const char* requestName = "permission-act.json";
    static constexpr const char* receiptName = "permission-act-receipt.json";
    // The wizard's setting that lists the fixture applications (a list of ids).
    static constexpr const char* pointerPrefix = "orlen-act-";
    static constexpr double pollSeconds = 2;
    static constexpr double appearSeconds = 1;
    static constexpr double defaultListenSeconds = 8;

    struct Services {
        // The test-machine verdict, read once per process.
        bool testMachine = false;
        const QXWizardFacts& wizard;
        // Where the request and the receipt sit: beside the record.
        const QXPermissionState& state;
        QXForcedWindowSwitch& forced;
        // This copy's install prefix, where no request is honoured.
        const orlen::AppIdentity& identity;
        orlen::Clock& clock;
        // Where the fixtures own their names; none: no fixture is ever found.
        GDBusConnection* sessionBus = nullptr;
        // The applications the hook may act on.
        std::set<std::string> fixtures;
        const orlen::HidAccess& hid;
        orlen::HidPaths hidPaths;
        std::filesystem::path uinput = "/dev/uinput";
        std::filesystem::path inputClass = "/sys/class/input";
        double listenSeconds = defaultListenSeconds;
        // This process's id, written in the receipt.
        int pid = 0;
    };

    // The fields of a request, each of its own JSON type or taken as absent.
    struct Request {
        std::optional<std::string> nonce;
        std::string marker;
        std::string fixture;
        std::optional<double> expires;
        std::vector<std::string> ids;
        std::vector<std::int64_t> expectKeycodes;
    };

    explicit QXActHook(Services services);
    ~QXActHook();
    QXActHook(const QXActHook&) = delete;
    QXActHook& operator=(const QXActHook&) = delete;

    // Starts watching for requests on a test machine, unless this process
    // runs one of the wizard's tools or it watches already; answers whether
    // it watches.
    bool startIfTestMachine();
    bool running() const { return monitor_ || timer_.active(); }
    // Requests are heard through the folder's monitor (not every 2 s).
    bool monitored() const { return bool(monitor_); }
    // One tick; nothing when one is still running.
    void poll();
    // A tick is running (waiting on the bus or on an action).
    bool busy() const { return tick_ != nullptr; }

    std::filesystem::path requestPath() const;
    std::filesystem::path receiptPath() const;

    // The fixture applications the wizard's setting lists, else the default one.
    static std::set<std::string> fixtures(const orlen::Defaults& store);
    static Request parseRequest(const orlen::json::Value& object);
    // Whether `expected` occurs in `seen` as one unbroken run (not when empty).
    static bool unbrokenRun(const std::vector<std::int64_t>& seen, const std::vector<std::int64_t>& expected);
    // "orlen-act-" and the first 16 of the nonce's letters, digits, "-", "_" and ".".
    static std::string pointerName(std::string_view nonce);

private:
    struct Tick;
    using Result = orlen::json::Value;

    static void folderChanged(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);
    // A tick on a later turn (a request may have come while one ran).
    void pollSoon();
    void found(std::optional<int> fixturePID);
    void advance();
    std::optional<Result> refusal(const std::string& id, bool real, const std::string& api);
    std::optional<Result> quickAction(const std::string& id);
    void pointerRoundTrip(const std::string& id);
    void listenForReports(const std::string& id);
    void settle(Result result);
    void finish();

    Services s_;
    orlen::GObjectOwner<GFileMonitor> monitor_;
    orlen::ScopedTimer timer_;
    std::unique_ptr<Tick> tick_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
