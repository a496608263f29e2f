/*
 * Turns one reading of the Bluetooth devices into titled rows with button labels, lets the pane
 * rules choose among them, and maps the chosen row back to a device's object path. Connecting runs
 * in steps: check the device's identity, pair, trust and connect, then poll until its input node
 * appears, and remove the device if none does. Forgetting looks the device up by its enrolled
 * address, or by name when there is no address. Callbacks that use this object hold a weak
 * reference to its alive flag and do nothing once it is gone.
 */
#include "OrlenApp/SiriRemote/BluetoothPaneAutomation.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "ChannelKeys/SiriRemotePairingPolicy.hpp"
#include "I18n/Graphemes.hpp"
#include "OrlenApp/SiriRemote/RemoteInputNodes.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"
#include "Platform/ProcessStart.hpp"

namespace orlen {

namespace {

// The wait is counted in steps of this length, not read from a clock: 10 s is used up at the 40th
// check (40 x 0.25).
constexpr double kNodePollSeconds = 0.25;

// The desktop tools that open a Bluetooth settings window, in order of preference.
const std::vector<std::vector<std::string>>& desktopTools() {
    static const std::vector<std::vector<std::string>> tools{
        {"gnome-control-center", "bluetooth"}, {"systemsettings", "kcm_bluetooth"}, {"blueman-manager"}};
    return tools;
}

// A name with a slash is tested as it stands and the search path is ignored. Otherwise the folders
// are tried in order, so "/usr/bin:/bin" tries /usr/bin first. Empty entries are skipped, where a
// shell would take them for the current folder, and a folder that bears the program's name does
// not count.
std::optional<std::string> findProgram(const std::string& name, const std::string& searchPath) {
    if (name.find('/') != std::string::npos)
        return g_file_test(name.c_str(), G_FILE_TEST_IS_EXECUTABLE) ? std::optional(name) : std::nullopt;
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos) end = searchPath.size();
        const std::string folder = searchPath.substr(start, end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            if (g_file_test(candidate.c_str(), G_FILE_TEST_IS_EXECUTABLE) && !g_file_test(candidate.c_str(), G_FILE_TEST_IS_DIR))
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

BluetoothPaneAutomation::BluetoothPaneAutomation(BluetoothControl& control, Options options)
    : control_(control), options_(std::move(options)) {
    // Filled in only when the caller gave none, so a caller can supply its own check in place of
    // the kernel's nodes.
    if (!options_.hasRemoteNode)
        options_.hasRemoteNode = [nodes = RemoteInputNodes()](const std::string& address) { return nodes.has(address); };
}

// Callbacks may still be pending in the Bluetooth control. The false covers the time while the
// members are being destroyed; after that the weak references no longer lock.
BluetoothPaneAutomation::~BluetoothPaneAutomation() { *alive_ = false; }

// Device names and error texts come from outside, so the whole line is escaped here and callers
// can join them in as they are.
void BluetoothPaneAutomation::note(const std::string& line) const {
    if (options_.note) options_.note(Log::escape(line));
}

std::string BluetoothPaneAutomation::title(const BluetoothDevice& device) const {
    // BlueZ names an unnamed device by its dashed address, which the rules take
    // for a possible remote.
    const std::string& t = device.alias.empty() ? device.address : device.alias;
    // Cut by graphemes, so a long name does not end in the middle of a character. The rows and the
    // start snapshot both use this title, which keeps their texts comparable.
    return std::string(unicode::graphemePrefix(t, BluetoothControl::kMaxAlias));
}

std::optional<std::set<std::string>> BluetoothPaneAutomation::snapshotTexts() const {
    auto devices = control_.devices();
    if (!devices) return std::nullopt;
    std::set<std::string> texts;
    for (const auto& d : *devices) {
        const std::string t = title(d);
        // Blank titles are left out, and devices with the same title share one entry. The title is
        // stored untrimmed, just as the rows carry it.
        if (!BluetoothPaneTarget::trimmed(t).empty()) texts.insert(t);
    }
    return texts;
}

std::optional<std::vector<BluetoothPaneSight::DeviceRow>> BluetoothPaneAutomation::deviceRows() const {
    return rowsOf(control_.devices());
}

// Gives exactly one row per device, in the same order; connectDecision and rows() rely on this
// when they use a row's index for the device list. A device that is paired but not connected gets
// both buttons, one that is connected but not paired gets neither.
std::optional<std::vector<BluetoothPaneSight::DeviceRow>> BluetoothPaneAutomation::rowsOf(
    const std::optional<std::vector<BluetoothDevice>>& devices) const {
    if (!devices) return std::nullopt;
    std::vector<BluetoothPaneSight::DeviceRow> rows;
    for (const auto& d : *devices) {
        BluetoothPaneSight::DeviceRow row{title(d), d.connected ? kConnectedStatus : kNotConnectedStatus, {}};
        if (!d.connected) row.buttons.emplace_back(kConnectLabel);
        if (d.paired) row.buttons.emplace_back(kForgetLabel);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The result is filtered, so its indexes no longer match the device list; that is why each row
// carries its device's path. An empty list means that no device has the button, none that the
// devices could not be read.
std::optional<std::vector<BluetoothPaneAutomation::ConnectRow>> BluetoothPaneAutomation::rows(const std::string& label) const {
    const auto devices = control_.devices();
    const auto all = rowsOf(devices);
    if (!all) return std::nullopt;
    std::vector<ConnectRow> out;
    for (std::size_t i = 0; i < devices->size(); ++i) {
        const auto& buttons = (*all)[i].buttons;
        if (std::find(buttons.begin(), buttons.end(), label) != buttons.end())
            out.push_back({{(*all)[i].title, {label}}, (*devices)[i].path});
    }
    return out;
}

BluetoothPaneTarget::Decision BluetoothPaneAutomation::connectDecision(const std::vector<std::string>& presentAtStart) const {
    // One look serves both the rows and the device behind the chosen one.
    const auto devices = control_.devices();
    const auto look = rowsOf(devices);
    if (!look) return BluetoothPaneTarget::Guided{"no new remote in Bluetooth Settings yet"};
    std::vector<BluetoothPaneTarget::Row> rows;
    for (const auto& r : *look) rows.push_back(r.row());
    auto decision = BluetoothPaneTarget::connect(rows, presentAtStart, kConnectLabel);
    if (const auto* press = std::get_if<BluetoothPaneTarget::Press>(&decision)) {
        // The row index holds for this list because both came from the same reading. With a second
        // reading, a device that came or went in between could shift the rows and put another
        // device behind the index.
        const auto& d = (*devices)[static_cast<std::size_t>(press->row)];
        if (!BluetoothPaneTarget::identifiesAsAppleRemote(d.manufacturerCompanies, d.modalias))
            return BluetoothPaneTarget::Guided{BluetoothPaneTarget::notAppleReason};
    }
    return decision;
}

bool BluetoothPaneAutomation::saysAppleRemote(const std::string& handle) const {
    const auto device = control_.device(handle);
    return device && BluetoothPaneTarget::identifiesAsAppleRemote(device->manufacturerCompanies, device->modalias);
}

// The device is read again by its path, since it may have vanished or changed after the decision
// was made. In both refusals `done` runs before this method returns, so the caller must be ready
// for that.
void BluetoothPaneAutomation::pressConnect(const std::string& handle, Done done) {
    auto device = control_.device(handle);
    if (!device) {
        note("siri remote pairing: could not press: the device went away");
        return done(std::string("org.bluez.Error.DoesNotExist"));
    }
    if (!BluetoothPaneTarget::identifiesAsAppleRemote(device->manufacturerCompanies, device->modalias)) {
        note(std::string("siri remote pairing: ") + BluetoothPaneTarget::notAppleReason + " (" + title(*device) + ")");
        return done(std::string(BluetoothPaneTarget::notAppleReason));
    }
    note("siri remote pairing: connecting " + title(*device));
    std::weak_ptr<bool> alive = alive_;
    // The callback keeps its own copy of the device, because the local one is gone by the time the
    // answer comes. A failed attempt ends here, and nothing is removed.
    control_.pairTrustConnect(handle, [this, alive, device = *device, done](std::optional<std::string> error) {
        if (!alive.lock() || !*alive.lock()) return;
        if (error) {
            note("siri remote pairing: could not connect " + title(device) + " (" + *error + ")");
            return done(error);
        }
        watchForNode(device, done);
    });
}

// A successful connection is not enough, as the device counts as a remote only once its input node
// shows. The elapsed time is shared because the check is copied into the timer. Each check returns
// true to be called again and false after it has called `done`.
void BluetoothPaneAutomation::watchForNode(const BluetoothDevice& device, Done done) {
    const auto address = SiriRemotePairingPolicy::canonicalAddress(device.address);
    auto waited = std::make_shared<double>(0.0);
    std::weak_ptr<bool> alive = alive_;
    auto check = [this, alive, address, device, waited, done]() -> bool {
        if (!alive.lock() || !*alive.lock()) return false;
        // An address that has no canonical form can match no node, so such a device runs through
        // the whole wait and is then removed.
        if (address && options_.hasRemoteNode && options_.hasRemoteNode(*address)) {
            note("siri remote pairing: connected " + title(device));
            done(std::nullopt);
            return false;
        }
        *waited += kNodePollSeconds;
        if (*waited < options_.nodeWaitSeconds) return true;
        note("siri remote pairing: " + title(device) + " connected but no remote input appeared within " +
             std::to_string(static_cast<int>(options_.nodeWaitSeconds)) + " s; removing it");
        // The failure is reported without waiting for the removal to be answered. An error in the
        // removal is therefore only logged and does not reach `done`.
        control_.remove(device.path, [this, alive, device](std::optional<std::string> error) {
            if (!alive.lock() || !*alive.lock()) return;
            if (error) note("siri remote pairing: could not remove " + title(device) + " (" + *error + ")");
        });
        done(std::string("no remote input appeared, so Orlen removed the device"));
        return false;
    };
    watches_.emplace_back(MainQueue::every(kNodePollSeconds, check));
}

// Every way out reports through `done`, and most refusals do so before this method returns. An
// enrolled address that is not found ends the attempt; it does not fall back to the names, which
// could belong to another device.
void BluetoothPaneAutomation::releaseRemote(const std::string& enrolledKey, const std::vector<std::string>& names,
                                            std::function<void(std::string)> done) {
    if (!control_.canDrive()) return done("Bluetooth is off or missing");
    const auto address = SiriRemotePairingPolicy::canonicalAddress(enrolledKey);
    std::string handle;
    if (address) {
        auto devices = control_.devices();
        if (!devices) return done("could not read the Bluetooth devices");
        // Both sides are compared in canonical form, so differences in how the address is written
        // do not matter. A device whose address cannot be read yields none and cannot match, since
        // the enrolled one is known to be present here.
        for (const auto& d : *devices)
            if (d.paired && SiriRemotePairingPolicy::canonicalAddress(d.address) == address) handle = d.path;
        if (handle.empty()) return done(std::string("the enrolled remote is not listed with ") + kForgetLabel);
    } else {
        // An enrollment without an address is known only by its names.
        if (names.empty()) return done("no remote is enrolled, so there is nothing to forget");
        // Only paired devices carry this label, so the search by name is limited to them as the
        // search by address is.
        auto found = rows(kForgetLabel);
        if (!found) return done("could not read the Bluetooth devices");
        std::vector<BluetoothPaneTarget::Row> plain;
        for (const auto& r : *found) plain.push_back(r.row);
        const auto decision = BluetoothPaneTarget::forget(plain, names, kForgetLabel);
        if (const auto* guided = std::get_if<BluetoothPaneTarget::Guided>(&decision)) return done(guided->reason);
        // The rule judged `plain`, which has the same order as `found`, so its row number leads to
        // the right path.
        handle = (*found)[static_cast<std::size_t>(std::get<BluetoothPaneTarget::Press>(decision).row)].handle;
    }
    control_.remove(handle, [done](std::optional<std::string> error) {
        if (error) return done("Bluetooth did not forget the remote (" + *error + ")");
        done("forgot the remote on this computer");
    });
}

// A command set by the user is final: if it cannot be parsed or found, the result is none and the
// desktop tools are not tried.
std::optional<std::vector<std::string>> BluetoothPaneAutomation::settingsCommand() const {
    if (options_.settingsCommand && !options_.settingsCommand->empty()) {
        // Split like a shell would, but nothing is run through a shell.
        gchar** argv = nullptr;
        // Quotes group words, so "my tool" --pane written with its quotes gives two arguments. A
        // text without any word fails here too, which is why out[0] exists below.
        if (!g_shell_parse_argv(options_.settingsCommand->c_str(), nullptr, &argv, nullptr)) {
            note("siri remote pairing: the Bluetooth settings command could not be read");
            return std::nullopt;
        }
        std::vector<std::string> out;
        for (gchar** a = argv; *a; ++a) out.emplace_back(*a);
        g_strfreev(argv);
        if (auto program = findProgram(out[0], options_.searchPath)) {
            out[0] = *program;
            return out;
        }
        note("siri remote pairing: the Bluetooth settings command was not found: " + out[0]);
        return std::nullopt;
    }
    for (const auto& tool : desktopTools()) {
        if (auto program = findProgram(tool[0], options_.searchPath)) {
            // The list of tools is shared and static, so the full path goes into a copy.
            auto argv = tool;
            argv[0] = *program;
            return argv;
        }
    }
    return std::nullopt;
}

bool BluetoothPaneAutomation::openSettings() const {
    auto argv = settingsCommand();
    if (!argv) return false;
    return ProcessStart::inNewSession(*argv, Environment::entries()) > 0;
}

}  // namespace orlen
