// The end-to-end tests' application: the updater's service and its flow with
// no GTK, run from an install folder as the real program would be. It starts
// the service, runs one background check, and ends when the check is over or
// the hand-over asks it to quit. What it sees goes, one line each, to the file
// QXU_E2E_RECORD: its start ("start <pid> background=<QX_BACKGROUND_LAUNCH>"),
// status lines, "just updated <v>", "will terminate" and "quit". With
// QXU_E2E_REFUSE_QUIT=1 it refuses the quit ("quit refused") as a delegate
// with unsaved work would.
//
// QXU_E2E_FEED the feed origin, QXU_E2E_CA the feed's CA file, QXU_E2E_KEY
// the publisher key (base64), QXU_E2E_HELPER the swap helper to copy.
#include <cstdlib>
#include <fstream>

#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Process.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "UpdaterService/QXUpdateFlow.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "UpdaterService/StagingFolder.hpp"

extern char** environ;

namespace {

orlen::EnvMap environment() {
    orlen::EnvMap env;
    for (char** e = environ; e && *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    return env;
}

class Record {
public:
    explicit Record(std::string path) : path_(std::move(path)) {}
    void operator()(const std::string& line) const {
        std::ofstream out(path_, std::ios::app);
        out << line << "\n";
    }

private:
    std::string path_;
};

class Shell final : public qx::UpdateShell {
public:
    Shell(const Record& record, bool refuse) : record_(record), refuse_(refuse) {}
    void endModalSessions() override {}
    void quit() override {
        if (refuse_)
            record_("quit refused");
        else
            quitAsked = true;
    }
    void willTerminate() override { record_("will terminate"); }
    void exit(int status) override { std::exit(status); }
    bool quitAsked = false;

private:
    const Record& record_;
    bool refuse_;
};

}  // namespace

int main() {
    const orlen::EnvMap env = environment();
    auto get = [&](const char* name) { return orlen::lookup(env, name).value_or(""); };
    const Record record(get("QXU_E2E_RECORD"));
    record("start " + std::to_string(orlen::Process::id()) + " background=" + get("QX_BACKGROUND_LAUNCH"));

    orlen::HttpClient::Options options;
    options.extraCAFile = get("QXU_E2E_CA");
    orlen::HttpClient http(options);
    orlen::Defaults store("com.example.orlen", get("HOME") + "/prefs", orlen::Defaults::Mode::File);
    orlen::SerialQueue q("qx.update");
    auto clock = orlen::Timeline::system();
    Shell shell(record, get("QXU_E2E_REFUSE_QUIT") == "1");

    qx::QXUpdateService::Config config;
    config.feedBase = get("QXU_E2E_FEED");
    auto key = qx::Seal::parseKey(get("QXU_E2E_KEY"));
    if (!key) return 2;
    config.teamID = qx::Seal::keyID(*key);
    config.publisherKeys = {*key};
    config.stagingRoot = qx::StagingFolder::defaultRoot();
    config.bundlePath = qx::QXUpdate::mainBundlePath();
    config.home = get("HOME");
    config.firstCheckAfter = 1e6;
    config.checkEvery = 1e6;

    // The flow keeps the service's reference until the service is made next.
    struct Updater {
        qx::QXUpdateFlow flow;
        qx::QXUpdateService service;
    };
    Updater updater{qx::QXUpdateFlow{qx::QXUpdateFlow::Parts{.service = updater.service,
                                                            .shell = shell,
                                                            .clock = *clock,
                                                            .environment = env,
                                                            .options = {.swapHelper = get("QXU_E2E_HELPER")}}},
                    qx::QXUpdateService{qx::QXUpdateService::Parts{.config = config, .http = http, .store = store,
                                                                  .q = q, .environment = env, .clock = *clock,
                                                                  .sessionBus = nullptr, .flow = updater.flow}}};
    auto& flow = updater.flow;
    auto& service = updater.service;
    service.connect("orlen-player", [] { return false; });
    service.adopt(nullptr, nullptr, [&](const std::string& v) { record("just updated " + v); });
    service.wrapOnStatus([&](std::function<void(const std::string&)> before) {
        return [&record, before](const std::string& line) {
            before(line);
            record("status: " + line);
        };
    });
    service.start();
    service.checkNow(false);
    // A refused quit keeps it running until the hand-over's grace ends it.
    orlen::MainQueue::runUntil([&] { return shell.quitAsked || (!service.inFlight() && !flow.swapScheduled()); }, 120);
    // Whatever the check posted last has its turn.
    bool drained = false;
    orlen::MainQueue::post([&] { drained = true; });
    orlen::MainQueue::runUntil([&] { return drained; }, 30);
    record(shell.quitAsked ? "quit" : "done");
    return 0;
}
