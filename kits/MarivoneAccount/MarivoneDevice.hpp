#pragma once
// This computer as the account service knows it, and the report of this
// application's install on it.
//
// The identity: an anonymous device id, the computer's name, its model code
// and marketing name, the system's version and a device class. The id is
// the first 32 hex digits of the SHA-256 of a source: an id derived from
// /etc/machine-id for this kit alone (HMAC-SHA256 keyed with the machine
// id's 16 bytes over the kit's own 16-byte id, marked as a version-4 id),
// so no other program that hashes the machine id arrives at it; without a
// machine id, a random UUID made once and kept under "QXDeviceFallbackID".
// The machine id itself never leaves the process and is not kept.
//
// The report: one authorised POST of the identity and the install to
// "/api/devices/report", made at most once per 86,400 s for the same
// version, build, device class and computer name unless forced. The stamp
// of the last accepted report lives under "marivone.device.reported." plus
// the product key in the preferences the caller passes.
//
// The kit offers this to host programs; the application does not call it.
// current() and read(): any thread. reportThisApp: any thread; the request
// runs on one of the object's workers.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/thread_pool.hpp>

#include "Core/Bytes.hpp"

namespace orlen {
class Clock;
class Defaults;
class HttpClient;
}  // namespace orlen

namespace marivone {

class MarivonePro;

class MarivoneDevice {
public:
    enum class Kind { portableLight, portablePro, desktop, phone, tablet, tv, headset, pc, unknown };
    static constexpr std::array<Kind, 9> allKinds{Kind::portableLight, Kind::portablePro, Kind::desktop,
                                                  Kind::phone,         Kind::tablet,      Kind::tv,
                                                  Kind::headset,       Kind::pc,          Kind::unknown};
    static std::string rawValue(Kind kind);
    // Exact, case-sensitive; none for any other text.
    static std::optional<Kind> kindFromRawValue(std::string_view raw);
    static bool isPortable(Kind kind);
    static bool isDesktop(Kind kind);

    struct Identity {
        std::string deviceID;
        std::string name;
        std::string modelIdentifier;
        std::optional<std::string> productName;
        std::string osVersion;
        std::string platform;
        Kind kind = Kind::unknown;

        // The product name when there is one, else the model code.
        const std::string& displayModel() const { return productName ? *productName : modelIdentifier; }
        bool operator==(const Identity&) const = default;
    };

    struct Outcome {
        enum class Case { sent, refused, failed, notSignedIn, notDue };
        Case what = Case::failed;
        // refused: the status (0 when the answer was not HTTP).
        int status = 0;
        // sent: the device class sent; refused: the service's "error", at
        // most 200 characters, or empty; failed: why.
        std::string text;

        static Outcome sent(std::string kind) { return {Case::sent, 0, std::move(kind)}; }
        static Outcome refused(int status, std::string error) { return {Case::refused, status, std::move(error)}; }
        static Outcome failed(std::string why) { return {Case::failed, 0, std::move(why)}; }
        static Outcome notSignedIn() { return {Case::notSignedIn, 0, {}}; }
        static Outcome notDue() { return {Case::notDue, 0, {}}; }
        bool operator==(const Outcome&) const = default;
    };

    static constexpr const char* reportPath = "/api/devices/report";
    static constexpr const char* platformName = "linux";
    static constexpr const char* buildFailedLine = "could not build the report";
    static constexpr double reportPeriod = 86'400;
    // A stored report time further ahead than this is a clock that ran ahead
    // once, not a recent report.
    static constexpr double futureSlack = 300;
    static constexpr double reportLimit = 20;
    static constexpr std::size_t errorLimit = 200;
    // The kit's own id, the message the machine id keys.
    static constexpr std::array<std::uint8_t, 16> kitID{0x6d, 0x61, 0x72, 0x69, 0x76, 0x6f, 0x6e, 0x65,
                                                        0x2e, 0x64, 0x65, 0x76, 0x69, 0x63, 0x65, 0x31};

    struct Parts {
        // The account token and the service's base address.
        MarivonePro& kit;
        orlen::HttpClient& http;
        std::shared_ptr<orlen::Clock> clock;
        // The standard preferences: where the stand-by id lives.
        orlen::Defaults& standard;
        // The computer's name (the system's pretty name, else the host name).
        std::function<std::string()> computerName;
        // Where the install is: its folder (share/orlen-player/bundle.json
        // inside it gives the version and build), the user's home folder and
        // the program's bundle identifier.
        std::filesystem::path installFolder;
        std::filesystem::path homeFolder;
        std::string bundleIdentifier;
        std::filesystem::path sysfsRoot = "/sys";
        std::filesystem::path osRelease = "/etc/os-release";
        std::filesystem::path machineIDFile = "/etc/machine-id";
        std::filesystem::path kernelReleaseFile = "/proc/sys/kernel/osrelease";
    };

    explicit MarivoneDevice(Parts parts);
    // Waits for the reports still under way.
    ~MarivoneDevice();
    MarivoneDevice(const MarivoneDevice&) = delete;
    MarivoneDevice& operator=(const MarivoneDevice&) = delete;

    // This computer's identity, read on first use and kept for the object's
    // life, also when first asked from several threads at once.
    const Identity& current();
    // The identity as the system gives it now.
    Identity read() const;

    // The device class of a product name on a platform. Only tabs and
    // Unicode space separators are trimmed from the name: a line break is
    // part of it.
    static Kind classify(const std::optional<std::string>& productName, std::string_view platform);
    // The first 32 lower-case hex digits of the SHA-256 of `source`.
    static std::string hash(std::string_view source);
    // This kit's id of a machine id's 16 bytes: HMAC-SHA256 keyed with them
    // over kitID, the first 16 bytes with the version-4 bits set, as 32 hex.
    static std::string keyedID(orlen::ByteView machineID);
    // The stand-by id: the stored one, else a new one stored first.
    static std::string fallbackID(orlen::Defaults& defaults);
    // Major, minor and patch of an os-release text's VERSION_ID, else of the
    // kernel release; "0.0.0" when neither has a number.
    static std::string osVersion(std::string_view osRelease, std::string_view kernelRelease);
    // "applications" for an install below /opt/, "user_applications" below
    // <home>/.local/opt/, else "other".
    static std::string location(const std::filesystem::path& installFolder, const std::filesystem::path& home);
    // The stamp a report is throttled by.
    static std::string stamp(const std::optional<std::string>& version, const std::optional<std::string>& build,
                             Kind kind, const std::string& name);

    // The report, blocking on the exchange: never throws.
    Outcome reportThisAppNow(const std::string& productKey, const std::string& source, bool force,
                             orlen::Defaults& defaults);
    // The report on a worker; `done` runs there with the outcome.
    void reportThisApp(std::string productKey, std::string source, bool force, orlen::Defaults& defaults,
                       std::function<void(Outcome)> done);

private:
    std::string identitySource() const;
    std::optional<std::string> productName() const;
    std::string modelIdentifier() const;

    Parts parts_;
    std::once_flag once_;
    std::optional<Identity> current_;
    boost::asio::thread_pool workers_{2};
};

}  // namespace marivone
