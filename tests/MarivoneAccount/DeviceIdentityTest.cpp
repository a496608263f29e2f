// This computer's identity: the device classes, the id kept for this kit
// alone (the same in every process, never the machine id's plain digest),
// the stand-by id, the product and model names read from a sysfs of the
// test's own, the system version, the install's location, and the name
// asked of a hostname1 service of the test's own on a private bus.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "KitFixture.hpp"
#include "MarivoneAccount/MarivoneDevice.hpp"
#include "Core/Hex.hpp"
#include "Core/Sha256.hpp"
#include "Core/Uuid.hpp"
#include "Platform/ComputerName.hpp"
#include "support/LoopWaits.hpp"
#include "support/PrivateBus.hpp"

namespace marivone {
inline void PrintTo(const MarivoneDevice::Outcome& o, std::ostream* os) {
    *os << "{case " << static_cast<int>(o.what) << ", status " << o.status << ", \"" << o.text << "\"}";
}
}  // namespace marivone

namespace orlen::accounttest {
namespace {

using marivone::MarivoneDevice;
using Kind = MarivoneDevice::Kind;
using namespace std::literals;

constexpr const char* kMachineID = "0123456789abcdef0123456789abcdef";

void put(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A computer of the test's own: a sysfs root, os-release, machine id and
// kernel release in a fresh folder, and the standard preferences.
struct Computer {
    explicit Computer(std::string hub = "https://127.0.0.1:9") : kit(true, nullptr, std::move(hub)) {
        put(root / "etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12\"\nVERSION_ID=\"12\"\n");
        put(root / "etc/machine-id", std::string(kMachineID) + "\n");
        put(root / "proc/osrelease", "6.1.0-18-amd64\n");
    }
    MarivoneDevice::Parts parts(std::function<std::string()> name = [] { return std::string("Den"); }) {
        return {kit.kit,           kit.account.http,    kit.clock,
                standard,          std::move(name),     root / "opt/orlen-player",
                root / "home",     "com.marivone.orlen", root / "sys",
                root / "etc/os-release", root / "etc/machine-id", root / "proc/osrelease"};
    }
    void dmi(const char* field, std::string_view value) { put(root / "sys/class/dmi/id" / field, value); }
    void deviceTree(const char* field, std::string_view value) {
        put(root / "sys/firmware/devicetree/base" / field, value);
    }

    std::filesystem::path root = test::freshFolder("device");
    KitParts kit;
    Defaults standard{"device-standard", test::freshFolder("device-prefs"), Defaults::Mode::Memory};
};

TEST(DeviceKind, RawValuesAndGroups) {
    const struct {
        Kind kind;
        const char* raw;
        bool portable, desktop;
    } rows[] = {{Kind::portableLight, "portable-light", true, false}, {Kind::portablePro, "portable-pro", true, false},
                {Kind::desktop, "desktop", false, true},               {Kind::phone, "phone", false, false},
                {Kind::tablet, "tablet", false, false},                {Kind::tv, "tv", false, false},
                {Kind::headset, "headset", false, false},              {Kind::pc, "pc", false, false},
                {Kind::unknown, "unknown", false, false}};
    ASSERT_EQ(std::size(rows), MarivoneDevice::allKinds.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(MarivoneDevice::allKinds[i], rows[i].kind);
        EXPECT_EQ(MarivoneDevice::rawValue(rows[i].kind), rows[i].raw);
        EXPECT_EQ(MarivoneDevice::kindFromRawValue(rows[i].raw), rows[i].kind);
        EXPECT_EQ(MarivoneDevice::isPortable(rows[i].kind), rows[i].portable);
        EXPECT_EQ(MarivoneDevice::isDesktop(rows[i].kind), rows[i].desktop);
    }
    for (const char* other : {"PC", "Desktop", " pc", "", "portable_light"})
        EXPECT_FALSE(MarivoneDevice::kindFromRawValue(other)) << other;
}

TEST(DeviceKind, ClassifyRules) {
    const struct {
        std::optional<std::string> name;
        const char* platform;
        Kind want;
    } rows[] = {
        {"MacBook Air (M2, 2022)", "mac", Kind::portableLight},
        {"MacBook Air", "mac", Kind::portableLight},
        {"MacBook Air M2", "mac", Kind::unknown},
        {"MacBook", "mac", Kind::portablePro},
        {"MacBook (Retina, 12-inch)", "mac", Kind::portablePro},
        {"MacBook Pro (16-inch, 2021)", "mac", Kind::portablePro},
        {"Mac Studio", "mac", Kind::desktop},
        {"Mac mini (2023)", "mac", Kind::desktop},
        {"Mac minis", "mac", Kind::unknown},
        {" \tiMac\t ", "mac", Kind::desktop},
        {"\u00a0iMac\u2003", "mac", Kind::desktop},
        // A line break is not trimmed: the name misses the desktop rule.
        {"iMac\n", "mac", Kind::unknown},
        {std::nullopt, "ios", Kind::phone},
        {std::nullopt, "ipados", Kind::tablet},
        {std::nullopt, "tvos", Kind::tv},
        {std::nullopt, "visionos", Kind::headset},
        {std::nullopt, "windows", Kind::pc},
        {std::nullopt, "linux", Kind::pc},
        {"ThinkPad X1 Carbon Gen 11", "linux", Kind::pc},
        {"iPhone 15", "IOS", Kind::phone},
        {"iPad Pro", "mac", Kind::tablet},
        {std::nullopt, "Linux", Kind::unknown},
        {std::nullopt, "mac", Kind::unknown},
        {"MacBook Pro", "linux", Kind::portablePro},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.value_or("(none)") + " / " + row.platform);
        EXPECT_EQ(MarivoneDevice::classify(row.name, row.platform), row.want);
    }
}

TEST(DeviceIdentity, HashAndKeyedID) {
    const std::string h = MarivoneDevice::hash("C02XYZ");
    EXPECT_EQ(h, Sha256::hex(std::string_view("C02XYZ")).substr(0, 32));
    EXPECT_EQ(h.size(), 32u);
    EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos);

    const auto machine = *Hex::decode(kMachineID);
    const std::string keyed = MarivoneDevice::keyedID(machine);
    ASSERT_EQ(keyed.size(), 32u);
    EXPECT_EQ(keyed[12], '4') << "a version-4 id";
    EXPECT_NE(std::string("89ab").find(keyed[16]), std::string::npos) << "the variant bits";
    EXPECT_NE(keyed, kMachineID);
    // Another machine id gives another id.
    auto other = machine;
    other[0] ^= 1;
    EXPECT_NE(MarivoneDevice::keyedID(other), keyed);
}

TEST(DeviceIdentity, OneIDInEveryProcessAndNotTheMachineIDsDigest) {
    Computer c;
    MarivoneDevice device(c.parts());
    const std::string id = device.current().deviceID;
    EXPECT_NE(id, MarivoneDevice::hash(kMachineID));
    EXPECT_NE(id, MarivoneDevice::hash(std::string(kMachineID) + "\n"));
    EXPECT_EQ(id, MarivoneDevice::hash(MarivoneDevice::keyedID(*Hex::decode(kMachineID))));
    EXPECT_FALSE(c.standard.has("QXDeviceFallbackID")) << "no stand-by id with a machine id";

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        MarivoneDevice other(c.parts());
        const std::string theirs = other.read().deviceID;
        const bool ok = write(pipeFds[1], theirs.data(), theirs.size()) == static_cast<ssize_t>(theirs.size());
        _exit(ok ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string theirs;
    char buffer[64];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) theirs.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(theirs, id);
}

TEST(DeviceIdentity, WithoutAMachineIDTheStandByIDIsMadeOnceThenReused) {
    for (const char* content : {"", "not hex at all\n", "00000000000000000000000000000000\n"}) {
        SCOPED_TRACE(content);
        Computer c;
        if (*content) put(c.root / "etc/machine-id", content);
        else std::filesystem::remove(c.root / "etc/machine-id");
        const std::string first = MarivoneDevice(c.parts()).read().deviceID;
        auto stored = c.standard.string("QXDeviceFallbackID");
        ASSERT_TRUE(stored);
        ASSERT_TRUE(Uuid::parse(*stored));
        EXPECT_EQ(*stored, Uuid::parse(*stored)->text()) << "upper-case, hyphenated";
        EXPECT_EQ(first, MarivoneDevice::hash(*stored));
        EXPECT_EQ(MarivoneDevice(c.parts()).read().deviceID, first);
        EXPECT_EQ(c.standard.string("QXDeviceFallbackID"), stored);
    }
}

TEST(DeviceIdentity, NamesFromTheDeviceTreeAndDMI) {
    {
        SCOPED_TRACE("device tree: invalid UTF-8, then a NUL");
        Computer c;
        c.deviceTree("model", "  Raspberry Pi 4\xff Model B\n\0ignored"sv);
        c.deviceTree("compatible", "raspberrypi,4-model-b\0brcm,bcm2711\0"sv);
        const auto identity = MarivoneDevice(c.parts()).read();
        EXPECT_EQ(identity.productName, "Raspberry Pi 4\uFFFD Model B");
        EXPECT_EQ(identity.modelIdentifier, "raspberrypi,4-model-b");
        EXPECT_EQ(identity.displayModel(), "Raspberry Pi 4\uFFFD Model B");
        EXPECT_EQ(identity.kind, Kind::pc);
    }
    const struct {
        const char* vendor;
        const char* product;
        const char* version;
        std::optional<std::string> productName;
        const char* model;
    } rows[] = {
        {"Dell Inc.\n", "XPS 13 9310\n", "", "XPS 13 9310", "Dell Inc. XPS 13 9310"},
        {"ASUS\n", "System Product Name\n", "", std::nullopt, "ASUS System Product Name"},
        {"Micro-Star\n", "To Be Filled By O.E.M.\n", "", std::nullopt, "Micro-Star To Be Filled By O.E.M."},
        {"Gigabyte\n", "Default string\n", "", std::nullopt, "Gigabyte Default string"},
        {"LENOVO\n", "21HMCTO1WW\n", "ThinkPad X1 Carbon Gen 11\n", "ThinkPad X1 Carbon Gen 11",
         "LENOVO 21HMCTO1WW"},
        {"LENOVO\n", "21HMCTO1WW\n", "Default string\n", "21HMCTO1WW", "LENOVO 21HMCTO1WW"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.vendor) + row.product);
        Computer c;
        c.dmi("sys_vendor", row.vendor);
        c.dmi("product_name", row.product);
        if (*row.version) c.dmi("product_version", row.version);
        const auto identity = MarivoneDevice(c.parts()).read();
        EXPECT_EQ(identity.productName, row.productName);
        EXPECT_EQ(identity.modelIdentifier, row.model);
        EXPECT_EQ(identity.displayModel(), row.productName.value_or(row.model));
    }
    {
        SCOPED_TRACE("nothing to read");
        Computer c;
        const auto identity = MarivoneDevice(c.parts()).read();
        EXPECT_FALSE(identity.productName);
        EXPECT_EQ(identity.modelIdentifier, "PC");
        EXPECT_EQ(identity.displayModel(), "PC");
        EXPECT_EQ(identity.platform, "linux");
        EXPECT_EQ(identity.osVersion, "12.0.0");
        EXPECT_EQ(identity.name, "Den");
    }
}

TEST(DeviceIdentity, SystemVersionAndLocation) {
    const struct {
        const char* osRelease;
        const char* kernel;
        const char* want;
    } versions[] = {
        {"VERSION_ID=\"12\"\n", "6.1.0-18-amd64", "12.0.0"},
        {"NAME=Ubuntu\nVERSION_ID=\"22.04\"\n", "6.5.0", "22.4.0"},
        {"VERSION_ID=1.2.3.4\n", "", "1.2.3"},
        {"VERSION_ID='39'\n", "", "39.0.0"},
        {"PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\n", "6.1.0-18-amd64\n", "6.1.0"},
        {"VERSION_ID=rolling\n", "6.7.4-arch1-1", "6.7.4"},
        {"", "", "0.0.0"},
    };
    for (const auto& row : versions) {
        SCOPED_TRACE(row.osRelease);
        EXPECT_EQ(MarivoneDevice::osVersion(row.osRelease, row.kernel), row.want);
    }
    const std::filesystem::path home = "/home/ada";
    const struct {
        const char* folder;
        const char* want;
    } places[] = {{"/opt/orlen-player", "applications"},
                  {"/opt/vendor/orlen-player", "applications"},
                  {"/opt", "other"},
                  {"/optional/orlen-player", "other"},
                  {"/home/ada/.local/opt/orlen-player", "user_applications"},
                  {"/home/bob/.local/opt/orlen-player", "other"},
                  {"/usr/lib/orlen-player", "other"}};
    for (const auto& row : places) {
        SCOPED_TRACE(row.folder);
        EXPECT_EQ(MarivoneDevice::location(row.folder, home), row.want);
    }
}

TEST(DeviceIdentity, ReadOnceEvenFromSeveralThreads) {
    Computer c;
    std::atomic<int> reads{0};
    MarivoneDevice device(c.parts([&] {
        ++reads;
        return std::string("Den");
    }));
    std::vector<std::future<std::string>> readers;
    for (int i = 0; i < 6; ++i)
        readers.push_back(std::async(std::launch::async, [&] { return device.current().deviceID; }));
    for (auto& r : readers) EXPECT_EQ(r.get(), device.current().deviceID);
    EXPECT_EQ(reads.load(), 1);
}

// org.freedesktop.hostname1 of the test's own: its PrettyHostname only.
struct FakeHostname {
    explicit FakeHostname(test::PrivateBus& bus, std::string pretty) : bus(bus), pretty(std::move(pretty)) {
        info = g_dbus_node_info_new_for_xml("<node><interface name='org.freedesktop.hostname1'>"
                                            "<property name='PrettyHostname' type='s' access='read'/>"
                                            "</interface></node>",
                                            nullptr);
        static const GDBusInterfaceVTable vtable{
            nullptr,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
               gpointer data) -> GVariant* {
                return g_variant_new_string(static_cast<FakeHostname*>(data)->pretty.c_str());
            },
            nullptr,
            {}};
        registration = g_dbus_connection_register_object(bus.connection(), "/org/freedesktop/hostname1",
                                                         info->interfaces[0], &vtable, this, nullptr, nullptr);
        owned = bus.own("org.freedesktop.hostname1");
    }
    ~FakeHostname() {
        g_dbus_connection_unregister_object(bus.connection(), registration);
        g_dbus_node_info_unref(info);
    }
    test::PrivateBus& bus;
    std::string pretty;
    GDBusNodeInfo* info = nullptr;
    guint registration = 0;
    bool owned = false;
};

TEST(DeviceIdentity, NameFromHostnameService) {
    test::PrivateBus bus;
    FakeHostname hostname(bus, "Living Room PC");
    ASSERT_TRUE(hostname.owned);
    Computer c;
    const std::string address = bus.address();
    MarivoneDevice device(c.parts([address] { return computerName(address); }));
    // The service answers on this thread's loop: the read runs beside it.
    auto name = std::async(std::launch::async, [&] { return device.current().name; });
    ASSERT_TRUE(test::waitFor([&] { return name.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(name.get(), "Living Room PC");
}

// The install report against the fake account service.
struct Reporting {
    Reporting() {
        fake.addAccount(kMember, "sync");
        c.kit.kit.configure("orlen-player", "orlen-player");
        c.kit.account.signIn(fake.tokenFor(kMember, kNow + kTokenLife, kNow), kMember, "sync");
        put(c.root / "opt/orlen-player/share/orlen-player/bundle.json",
            R"({"identifier": "com.marivone.orlen", "version": "3.1.0", "build": "310"})");
    }
    MarivoneDevice::Outcome report(bool force = false, std::string name = "Den") {
        MarivoneDevice device(c.parts([name] { return name; }));
        return device.reportThisAppNow("orlen-player", "test", force, prefs);
    }
    std::vector<test::FakeRequest> reports() const {
        std::vector<test::FakeRequest> out;
        for (auto& r : fake.requests())
            if (r.path == MarivoneDevice::reportPath) out.push_back(r);
        return out;
    }
    std::optional<double> storedAt() const {
        auto entry = prefs.value("marivone.device.reported.orlen-player");
        if (!entry || !entry->contains("at")) return std::nullopt;
        return (*entry)["at"].get<double>();
    }

    static constexpr const char* kMember = "ada@example.com";
    static constexpr double kTokenLife = 10 * 86'400.0;
    test::FakeAccountService fake;
    Computer c{fake.origin()};
    Defaults prefs{"device-report", test::freshFolder("device-report"), Defaults::Mode::Memory};
};

TEST(DeviceReport, SentWithItsBodyThenNotDueThenForced) {
    Reporting r;
    r.fake.service().route(MarivoneDevice::reportPath, test::FakeReply::json("{}"));
    MarivoneDevice device(r.c.parts());
    std::optional<MarivoneDevice::Outcome> first;
    std::atomic<bool> done{false};
    device.reportThisApp("orlen-player", "test", false, r.prefs, [&](MarivoneDevice::Outcome o) {
        first = o;
        done = true;
    });
    ASSERT_TRUE(test::waitFor([&] { return done.load(); }));
    EXPECT_EQ(*first, MarivoneDevice::Outcome::sent("pc"));

    auto sent = r.reports();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer " + r.fake.tokenFor(Reporting::kMember, kNow + Reporting::kTokenLife, kNow));
    auto body = nlohmann::json::parse(sent[0].body);
    const auto& identity = device.current();
    EXPECT_EQ(body, (nlohmann::json{{"kind", "app"},
                                    {"device",
                                     {{"device_id", identity.deviceID},
                                      {"name", "Den"},
                                      {"model_identifier", "PC"},
                                      {"os_version", "12.0.0"},
                                      {"platform", "linux"},
                                      {"device_class", "pc"}}},
                                    {"installs",
                                     {{{"product_key", "orlen-player"},
                                       {"bundle_id", "com.marivone.orlen"},
                                       {"location", "other"},
                                       {"source", "test"},
                                       {"version", "3.1.0"},
                                       {"build", "310"}}}}}));
    EXPECT_EQ(r.prefs.value("marivone.device.reported.orlen-player"),
              (nlohmann::json{{"stamp", "3.1.0|310|pc|Den"}, {"at", kNow}}));

    r.c.kit.clock->advance(86'399);
    EXPECT_EQ(device.reportThisAppNow("orlen-player", "test", false, r.prefs), MarivoneDevice::Outcome::notDue());
    EXPECT_EQ(r.reports().size(), 1u);
    EXPECT_EQ(device.reportThisAppNow("orlen-player", "test", true, r.prefs), MarivoneDevice::Outcome::sent("pc"));
    EXPECT_EQ(r.reports().size(), 2u);
    EXPECT_EQ(r.storedAt(), kNow + 86'399) << "force refreshes the time";
    r.c.kit.clock->advance(86'400);
    EXPECT_EQ(device.reportThisAppNow("orlen-player", "test", false, r.prefs), MarivoneDevice::Outcome::sent("pc"));
}

TEST(DeviceReport, ARenamedComputerOrAnotherVersionReportsAgain) {
    Reporting r;
    r.fake.service().route(MarivoneDevice::reportPath, test::FakeReply::json("{}"));
    EXPECT_EQ(r.report(false, "Den"), MarivoneDevice::Outcome::sent("pc"));
    EXPECT_EQ(r.report(false, "Den"), MarivoneDevice::Outcome::notDue());
    EXPECT_EQ(r.report(false, "Study"), MarivoneDevice::Outcome::sent("pc"));
    put(r.c.root / "opt/orlen-player/share/orlen-player/bundle.json", R"({"identifier": "x", "build": "311"})");
    EXPECT_EQ(r.report(false, "Study"), MarivoneDevice::Outcome::sent("pc"));
    EXPECT_EQ(r.prefs.value("marivone.device.reported.orlen-player")->at("stamp"), "|311|pc|Study");
    auto last = nlohmann::json::parse(r.reports().back().body);
    EXPECT_FALSE(last["installs"][0].contains("version"));
    EXPECT_EQ(r.reports().size(), 3u);
}

TEST(DeviceReport, StoredTimesThatProveNothing) {
    const struct {
        const char* what;
        nlohmann::json entry;
        bool due;
    } rows[] = {
        {"a year ahead", {{"stamp", "3.1.0|310|pc|Den"}, {"at", kNow + 365 * 86'400.0}}, true},
        {"301 s ahead", {{"stamp", "3.1.0|310|pc|Den"}, {"at", kNow + 301}}, true},
        {"299 s ahead", {{"stamp", "3.1.0|310|pc|Den"}, {"at", kNow + 299}}, false},
        {"a day ago", {{"stamp", "3.1.0|310|pc|Den"}, {"at", kNow - 86'400}}, true},
        {"just under a day ago", {{"stamp", "3.1.0|310|pc|Den"}, {"at", kNow - 86'399}}, false},
        {"another stamp", {{"stamp", "3.0.0|300|pc|Den"}, {"at", kNow}}, true},
        {"at as text", {{"stamp", "3.1.0|310|pc|Den"}, {"at", "1800000000"}}, true},
        {"not an object", "3.1.0|310|pc|Den", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reporting r;
        r.fake.service().route(MarivoneDevice::reportPath, test::FakeReply::json("{}"));
        r.prefs.set("marivone.device.reported.orlen-player", row.entry);
        EXPECT_EQ(r.report(), row.due ? MarivoneDevice::Outcome::sent("pc") : MarivoneDevice::Outcome::notDue());
        EXPECT_EQ(r.reports().size(), row.due ? 1u : 0u);
    }
}

TEST(DeviceReport, RefusalsKeepTheEntry) {
    const std::string long300(300, 'e');
    const struct {
        const char* what;
        test::FakeReply reply;
        MarivoneDevice::Outcome want;
    } rows[] = {
        {"201", test::FakeReply::json("{}", 201), MarivoneDevice::Outcome::refused(201, "")},
        {"204", test::FakeReply::withStatus(204), MarivoneDevice::Outcome::refused(204, "")},
        {"a long error", test::FakeReply::json(nlohmann::json{{"error", long300}}.dump(), 400),
         MarivoneDevice::Outcome::refused(400, std::string(200, 'e'))},
        {"an error of 201 letters of two bytes",
         test::FakeReply::json(nlohmann::json{{"error", [] {
                                                   std::string s;
                                                   for (int i = 0; i < 201; ++i) s += "\u00e9";
                                                   return s;
                                               }()}}.dump(),
                               422),
         MarivoneDevice::Outcome::refused(422, [] {
             std::string s;
             for (int i = 0; i < 200; ++i) s += "\u00e9";
             return s;
         }())},
        {"an HTML body", {502, {{"Content-Type", "text/html"}}, "<html><body>Bad gateway</body></html>"},
         MarivoneDevice::Outcome::refused(502, "")},
        {"an error that is no text", test::FakeReply::json(R"({"error": 7})", 400),
         MarivoneDevice::Outcome::refused(400, "")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reporting r;
        r.fake.service().route(MarivoneDevice::reportPath, row.reply);
        const nlohmann::json before = {{"stamp", "old"}, {"at", kNow - 10}};
        r.prefs.set("marivone.device.reported.orlen-player", before);
        EXPECT_EQ(r.report(), row.want);
        EXPECT_EQ(r.prefs.value("marivone.device.reported.orlen-player"), before);
    }
}

TEST(DeviceReport, NothingSentWithoutATokenOrAnAddress) {
    {
        SCOPED_TRACE("a token 30 s from its expiry");
        Reporting r;
        r.c.kit.account.signIn(r.fake.tokenFor(Reporting::kMember, kNow + 30, kNow - 3000), Reporting::kMember, "sync");
        EXPECT_EQ(r.report(), MarivoneDevice::Outcome::notSignedIn());
        EXPECT_TRUE(r.fake.requests().empty());
        EXPECT_FALSE(r.prefs.has("marivone.device.reported.orlen-player"));
    }
    for (const char* hub : {"not a url", "http://192.0.2.7"}) {
        SCOPED_TRACE(hub);
        Reporting r;
        r.c.kit.kit.setHub(hub);
        EXPECT_EQ(r.report(), MarivoneDevice::Outcome::failed("could not build the report"));
        EXPECT_TRUE(r.fake.requests().empty());
    }
    {
        SCOPED_TRACE("nobody listening");
        Reporting r;
        r.fake.service().stop();
        auto outcome = r.report();
        EXPECT_EQ(outcome.what, MarivoneDevice::Outcome::Case::failed);
        EXPECT_FALSE(outcome.text.empty());
    }
}

}  // namespace
}  // namespace orlen::accounttest
