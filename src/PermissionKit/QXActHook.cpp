/*
 * Takes one request file from the record's folder, runs its ids one after another and writes a
 * single receipt. Control goes from poll() through the bus reply to found() and advance(); an
 * action that must wait comes back through settle(), which posts advance() again until finish()
 * writes the receipt. The state of a run lives in tick_, and its presence also keeps a second
 * poll() out. Posted, timed and bus callbacks hold a weak pointer to alive_ and test it before
 * touching the hook, which may be gone by then.
 */
#include "PermissionKit/QXActHook.hpp"

#include <algorithm>
#include <cctype>

#include "PermissionKit/PermissionKitSettings.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXSurvivalCore.hpp"
#include "PermissionKit/QXWizardFacts.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/HidReportWatch.hpp"
#include "Platform/Log.hpp"
#include "Platform/PointerSink.hpp"
#include "Platform/SystemBus.hpp"
#include "Platform/UinputAccess.hpp"

namespace qx {

namespace {

using orlen::json::Value;

Value result(const char* verdict, const std::string& why) { return Value{{"result", verdict}, {"why", why}}; }
// `by` tells who said no: "os" for the system's own test, "gate" for the forced reading.
Value refused(const std::string& why, const char* by) {
    Value r = result("refused", why);
    r["by"] = by;
    return r;
}

// Several spellings name the same grant; the result is still stored under the spelling the request
// used.
bool isScreen(std::string_view id) { return id == "screen" || id == "screen-recording" || id == "screenRecording"; }
bool isInput(std::string_view id) { return id == "input" || id == "input-monitoring" || id == "inputMonitoring"; }
bool isFinder(std::string_view id) { return id == "findersync" || id == "finder-extension"; }

// The area of the act hook's pointer: any size will do, it never moves.
constexpr orlen::PointerSink::Area kPointerArea{0, 0, 1920, 1080};
// With appearSeconds at 1 this gives about 40 looks before the pointer counts as missing.
constexpr double kAppearPollSeconds = 0.025;
constexpr int kBusCallMs = 5000;

}  // namespace

// One request from acceptance to receipt. `next` indexes request.ids and is raised only after that
// id's result is stored, so an id listed twice runs twice and keeps its last result.
struct QXActHook::Tick {
    Request request;
    std::size_t next = 0;
    Value results = Value::object();
    // The running action's.
    std::unique_ptr<orlen::PointerSink> pointer;
    std::string pointerName;
    // On the monotonic clock, so setting the system time neither shortens nor stretches the wait.
    double appearBy = 0;
    std::unique_ptr<orlen::HidReportWatch> watch;
    std::vector<std::int64_t> seen;
    orlen::ScopedTimer timer;
};

QXActHook::QXActHook(Services services) : s_(std::move(services)) {}

// The monitor's signal carries a bare `this` with no alive_ test, so it must be disconnected
// before the members go.
QXActHook::~QXActHook() {
    if (monitor_) {
        g_signal_handlers_disconnect_by_data(monitor_.get(), this);
        g_file_monitor_cancel(monitor_.get());
    }
}

bool QXActHook::startIfTestMachine() {
    if (!s_.testMachine || s_.wizard.isCLIQuestion()) return false;
    if (running()) return true;
    const auto folder = requestPath().parent_path();
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) {
        orlen::GObjectOwner<GFile> dir(g_file_new_for_path(folder.c_str()));
        // WATCH_MOVES is what makes GLib send the RENAMED and MOVED_IN events folderChanged()
        // listens for. A monitor that could not be made leaves monitor_ empty, and the timer below
        // takes over just as for a missing folder.
        monitor_.reset(g_file_monitor_directory(dir.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    }
    if (monitor_) {
        g_signal_connect(monitor_.get(), "changed", G_CALLBACK(&QXActHook::folderChanged), this);
        pollSoon();  // a request left before the start
        return true;
    }
    std::weak_ptr<bool> alive = alive_;
    timer_ = orlen::MainQueue::everyAbout(pollSeconds, [this, alive] {
        if (alive.expired()) return false;
        poll();
        return true;
    });
    return true;
}

// A rename inside the folder carries the old name in `file` and the new one in `other`, so a
// request written under a temporary name and then renamed is matched by `other`. The receipt's own
// changes are ignored, since its name differs.
void QXActHook::folderChanged(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self) {
    auto named = [](GFile* f) {
        if (!f) return false;
        char* base = g_file_get_basename(f);
        const bool is = base && std::string_view(base) == requestName;
        g_free(base);
        return is;
    };
    switch (event) {
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
        if (named(file)) static_cast<QXActHook*>(self)->pollSoon();
        break;
    case G_FILE_MONITOR_EVENT_RENAMED:
        if (named(other)) static_cast<QXActHook*>(self)->pollSoon();
        break;
    default:
        break;
    }
}

// One write can raise several events and so several polls; the extra ones find a tick running or
// no file left and return.
void QXActHook::pollSoon() {
    std::weak_ptr<bool> alive = alive_;
    orlen::MainQueue::post([this, alive] {
        if (!alive.expired()) poll();
    });
}

std::filesystem::path QXActHook::requestPath() const { return s_.state.besideRecord(requestName); }

std::filesystem::path QXActHook::receiptPath() const { return s_.state.besideRecord(receiptName); }

// Entries that are not text or are empty are dropped, so a stored list of ["", 5] gives the
// default fixture alone.
std::set<std::string> QXActHook::fixtures(const orlen::Defaults& store) {
    std::set<std::string> out;
    if (auto listed = PermissionKitSettings::actHookFixtures.stored(store))
        for (const Value& id : *listed)
            if (id.is_string() && !id.get<std::string>().empty()) out.insert(id.get<std::string>());
    if (out.empty()) out.insert(QXSurvivalCore::defaultActFixture);
    return out;
}

// Rejects nothing itself: a field of the wrong type reads as absent, and the gate in poll() judges
// what is left.
QXActHook::Request QXActHook::parseRequest(const Value& object) {
    Request r;
    r.nonce = orlen::json::stringMember(object, "nonce");
    r.marker = orlen::json::stringMember(object, "marker").value_or("");
    r.fixture = orlen::json::stringMember(object, "fixture").value_or("");
    if (auto e = object.find("expires"); e != object.end() && e->is_number()) r.expires = e->get<double>();
    // All or nothing: ["input", 3] gives no ids at all. A request without ids that passes the gate
    // still gets a receipt, with empty results.
    if (auto ids = object.find("ids"); ids != object.end() && ids->is_array() &&
                                       std::all_of(ids->begin(), ids->end(), [](const Value& v) { return v.is_string(); }))
        for (const Value& id : *ids) r.ids.push_back(id.get<std::string>());
    // One code that is not an integer empties the whole list, so [4, "x", 5] is never matched as
    // the shorter 4, 5; the input action then answers "not-measured".
    if (auto codes = object.find("expect_keycodes"); codes != object.end() && codes->is_array()) {
        std::vector<std::int64_t> read;
        for (const Value& code : *codes) {
            auto n = orlen::json::strictInt(code);
            if (!n) {
                read.clear();
                break;
            }
            read.push_back(*n);
        }
        r.expectKeycodes = std::move(read);
    }
    return r;
}

// For expected 4, 5 the run is found in 4, 4, 5, 0 but not in 4, 0, 5. std::search finds an empty
// sequence anywhere, hence the test before it.
bool QXActHook::unbrokenRun(const std::vector<std::int64_t>& seen, const std::vector<std::int64_t>& expected) {
    if (expected.empty()) return false;
    return std::search(seen.begin(), seen.end(), expected.begin(), expected.end()) != seen.end();
}

// Characters left out do not count towards the 16: "a/b c-1" gives "orlen-act-abc-1". The cast
// matters because std::isalnum is undefined for a negative char.
std::string QXActHook::pointerName(std::string_view nonce) {
    std::string name = pointerPrefix;
    std::size_t taken = 0;
    for (char c : nonce) {
        if (taken == 16) break;
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') {
            name += c;
            ++taken;
        }
    }
    return name;
}

void QXActHook::poll() {
    if (tick_ || !s_.testMachine) return;
    const auto path = requestPath();
    const auto bytes = QXForcedWindowSwitch::trustedBytes(path);
    if (!bytes) return;
    const auto parsed = orlen::json::parse(*bytes);
    if (!parsed || !parsed->is_object()) return;
    // From here the request is used once, whatever its fate.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    Request request = parseRequest(*parsed);
    // The nonce is dereferenced later without a test, in pointerRoundTrip() and finish(), so the
    // gate must never pass a request that lacks one.
    if (!QXSurvivalCore::actHookAllowed(s_.testMachine, request.fixture, request.nonce, path.string(),
                                        s_.identity.installPrefix.string(), request.expires, s_.clock.wall(),
                                        s_.fixtures))
        return;
    if (!s_.sessionBus || !g_dbus_is_name(request.fixture.c_str())) return;
    // Set before the call goes out, so that polls during the wait for the bus, up to 5 s, return
    // at once. The returns above come earlier and leave the hook free.
    tick_ = std::make_unique<Tick>();
    tick_->request = std::move(request);
    std::weak_ptr<bool> alive = alive_;
    orlen::bus::call(s_.sessionBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", g_variant_new("(s)", tick_->request.fixture.c_str()), kBusCallMs,
                     [this, alive](GVariant* reply, const std::optional<orlen::bus::CallError>& error) {
                         if (alive.expired()) return;
                         std::optional<int> pid;
                         // An error or a reply of another type leaves `pid` empty, which found()
                         // treats as a fixture that does not run.
                         if (!error && reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) {
                             guint32 value = 0;
                             g_variant_get(reply, "(u)", &value);
                             pid = int(value);
                         }
                         found(pid);
                     });
}

void QXActHook::found(std::optional<int> fixturePID) {
    if (!tick_) return;
    if (!fixturePID || *fixturePID <= 0) {
        // The fixture does not run: the request goes without a receipt.
        tick_.reset();
        // poll() dropped whatever events came while the tick ran, so the folder is looked at once
        // more. Without a monitor the timer's next turn does this.
        if (monitor_) pollSoon();
        return;
    }
    advance();
}

// An empty answer lets the action go ahead. The system is tested first, so when both say no the
// receipt names "os".
std::optional<QXActHook::Result> QXActHook::refusal(const std::string& id, bool real, const std::string& api) {
    if (!real) return refused(api + " false", "os");
    if (!s_.forced.reading(true, id)) return refused("the gate reads " + id + " off", "gate");
    return std::nullopt;
}

// A value is the finished result; an empty answer means the action is waiting and will deliver its
// result through settle().
std::optional<QXActHook::Result> QXActHook::quickAction(const std::string& id) {
    if (id == "accessibility") {
        if (auto no = refusal(id, orlen::UinputAccess::probe(s_.uinput).writable, "open " + s_.uinput.string()))
            return no;
        pointerRoundTrip(id);
        return std::nullopt;
    }
    if (isInput(id)) {
        if (auto no = refusal(id, s_.hid.granted(), "read the remotes' hidraw nodes")) return no;
        // Tested after the grant, so a refused grant is reported as refused even when the request
        // lists no codes.
        if (tick_->request.expectKeycodes.empty())
            return result("not-measured", "no expected key sequence in the request");
        listenForReports(id);
        return std::nullopt;
    }
    if (isScreen(id)) return result("not-measured", "no screen-recording grant on Linux");
    if (isFinder(id)) return result("not-measured", "no Finder extension on Linux");
    return result("not-measured", "no action defined for " + id);
}

// Runs through ids that answer at once and leaves at the first that waits. For "screen", "input"
// with the grant held, the first is stored and `next` becomes 1; the second waits, settle() raises
// `next` to 2, and the posted advance() finishes.
void QXActHook::advance() {
    while (tick_ && tick_->next < tick_->request.ids.size()) {
        const std::string id = tick_->request.ids[tick_->next];
        auto done = quickAction(id);
        if (!tick_) return;
        if (!done) return;  // an action that waits: settle() comes back here
        tick_->results[id] = std::move(*done);
        ++tick_->next;
    }
    if (tick_) finish();
}

void QXActHook::pointerRoundTrip(const std::string&) {
    Tick& t = *tick_;
    t.pointerName = pointerName(*t.request.nonce);
    std::string error;
    t.pointer = orlen::PointerSink::uinput(kPointerArea, &error, t.pointerName);
    if (!t.pointer) {
        // Settled on the next turn, as every waiting action is.
        std::weak_ptr<bool> alive = alive_;
        orlen::MainQueue::post([this, alive, error] {
            if (!alive.expired()) settle(result("error", "no uinput pointer: " + error));
        });
        return;
    }
    t.appearBy = s_.clock.monotonic() + appearSeconds;
    std::weak_ptr<bool> alive = alive_;
    // Runs both from the timer and from the post below. settle() resets the pointer, so a look
    // still pending after that stops at the first test.
    auto look = [this, alive] {
        if (alive.expired() || !tick_ || !tick_->pointer) return false;
        const auto names = orlen::UinputAccess::deviceNames(s_.inputClass);
        if (std::find(names.begin(), names.end(), tick_->pointerName) != names.end()) {
            Value acted = result("acted", "created and removed a uinput pointer");
            acted["read"] = tick_->pointerName;
            settle(std::move(acted));
            return false;
        }
        // The deadline comes after the name test, so a device that shows up by the last look still
        // counts.
        if (s_.clock.monotonic() >= tick_->appearBy) {
            settle(result("error", "the uinput pointer did not show in " + s_.inputClass.string() + " within 1 s"));
            return false;
        }
        return true;
    };
    t.timer = orlen::MainQueue::every(kAppearPollSeconds, look);
    // Most kernels list the device before the creating call returns.
    orlen::MainQueue::post([look] { look(); });
}

void QXActHook::listenForReports(const std::string&) {
    Tick& t = *tick_;
    std::string node;
    for (const auto& name : orlen::HidRemoteIds::list(s_.hidPaths)) {
        std::string why;
        // A node that cannot be described is passed over; the first whose name equals the fixture
        // id is taken.
        if (auto described = orlen::HidRemoteIds::read(s_.hidPaths, name, &why);
            described && described->hidName == t.request.fixture) {
            node = name;
            break;
        }
    }
    std::weak_ptr<bool> alive = alive_;
    auto later = [this, alive](Value r) {
        orlen::MainQueue::post([this, alive, r = std::move(r)] {
            if (!alive.expired()) settle(r);
        });
    };
    if (node.empty()) {
        later(result("error", "no remote's hidraw node is named " + t.request.fixture));
        return;
    }
    // Asked only when the node ends or the time is up, so a sequence that has already arrived does
    // not shorten the wait.
    auto verdict = [this] {
        return unbrokenRun(tick_->seen, tick_->request.expectKeycodes)
                   ? result("acted", "the expected key sequence arrived")
                   : result("error", "the expected key sequence did not arrive");
    };
    std::string why;
    t.watch = orlen::HidReportWatch::open(
        s_.hidPaths, node,
        {.report =
             [this, alive](std::span<const std::uint8_t> report) {
                 // settle() empties tick_->watch, so a report that comes between settling and the
                 // watch's release is dropped.
                 if (alive.expired() || !tick_ || !tick_->watch || report.empty()) return;
                 // The code is one byte, so an expected code outside 0 to 255 can never match.
                 tick_->seen.push_back(report[0]);
             },
         .ended =
             [this, alive, verdict] {
                 if (!alive.expired() && tick_ && tick_->watch) settle(verdict());
             }},
        &why);
    if (!t.watch) {
        later(refused(why, "os"));
        return;
    }
    // If the node ends first, settle() cancels this timer, which keeps it from settling the next
    // id by mistake.
    t.timer = orlen::MainQueue::after(s_.listenSeconds, [this, alive, verdict] {
        if (!alive.expired() && tick_) settle(verdict());
    });
}

// Stores a waiting action's result and clears what that action held, so the next id starts with no
// timer, pointer, watch or codes of the last one.
void QXActHook::settle(Result r) {
    if (!tick_ || tick_->next >= tick_->request.ids.size()) return;
    Tick& t = *tick_;
    t.timer.cancel();
    t.pointer.reset();
    // The watch may be the caller: it is let go once its call has returned.
    std::shared_ptr<orlen::HidReportWatch> watch(std::move(t.watch));
    t.seen.clear();
    t.results[t.request.ids[t.next]] = std::move(r);
    ++t.next;
    std::weak_ptr<bool> alive = alive_;
    // The lambda's copy of `watch` keeps it alive until a later turn, when the callback that may
    // have led here has returned.
    orlen::MainQueue::post([this, alive, watch] {
        if (!alive.expired()) advance();
    });
}

void QXActHook::finish() {
    const Tick& t = *tick_;
    const Value receipt{{"at", QXPermissionState::internetTime(s_.clock.wall())},
                        {"marker", t.request.marker},
                        {"nonce", *t.request.nonce},
                        {"pid", s_.pid},
                        {"results", t.results}};
    // A failed write is only logged. An exception must not get past this block: tick_ would stay
    // set and poll() would turn away every later request.
    try {
        if (auto failed = orlen::AtomicFile::replace(receiptPath(), orlen::json::canonical(receipt),
                                                     {.mode = 0600, .durable = false}))
            orlen::Log::line("permissions: act receipt not written: " + failed->text());
    } catch (const std::exception& e) {
        orlen::Log::line(std::string("permissions: act receipt not written: ") + e.what());
    }
    // `t` refers into the tick, so nothing after this line may use it.
    tick_.reset();
    if (monitor_) pollSoon();
}

}  // namespace qx
