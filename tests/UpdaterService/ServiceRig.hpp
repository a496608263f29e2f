#pragma once
// One updater service over parts of the test's own: an install folder in a
// home of its own, a lock folder, a preference file, a manual time line, a
// recording update flow and recording dialogs. Log lines and the flow's
// calls land in one list, in the order they happened.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "UpdaterService/QXUpdateService.hpp"
#include "support/FileBytes.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace updaterservicetest {
namespace fs = std::filesystem;
namespace test = orlen::test;

// What happened, in order: "log: <line>", "restore", "check: true|false",
// "notice: <title>", "status: <line>", "just updated: <v>".
class Events {
public:
    void add(std::string event) {
        std::lock_guard guard(lock_);
        list_.push_back(std::move(event));
        changed_.notify_all();
    }
    std::vector<std::string> all() const {
        std::lock_guard guard(lock_);
        return list_;
    }
    int count(const std::string& needle) const {
        int n = 0;
        for (auto& e : all()) n += e.find(needle) != std::string::npos;
        return n;
    }
    void clear() {
        std::lock_guard guard(lock_);
        list_.clear();
    }
    // The index of the first event holding `needle`, or -1.
    int indexOf(const std::string& needle) const {
        auto events = all();
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i].find(needle) != std::string::npos) return int(i);
        return -1;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> list_;
};

// Every log line of the process while it lives.
class LogInto {
public:
    explicit LogInto(Events& events) {
        orlen::Log::setSink([](std::string_view line, void* e) { static_cast<Events*>(e)->add("log: " + std::string(line)); },
                            &events);
    }
    ~LogInto() { orlen::Log::setSink(nullptr, nullptr); }
};

// The update flow's calls; a check may be held until released.
class RecordingFlow final : public qx::UpdateFlow {
public:
    explicit RecordingFlow(Events& events) : events_(events) {}
    void restoreCutOffSwapAtLaunch() override { events_.add("restore"); }
    void runCheck(bool interactive) override {
        events_.add(std::string("check: ") + (interactive ? "true" : "false"));
        std::unique_lock guard(lock_);
        released_.wait(guard, [this] { return !holding_; });
    }
    void hold() {
        std::lock_guard guard(lock_);
        holding_ = true;
    }
    void release() {
        std::lock_guard guard(lock_);
        holding_ = false;
        released_.notify_all();
    }

private:
    Events& events_;
    std::mutex lock_;
    std::condition_variable released_;
    bool holding_ = false;
};

class RecordingPrompts final : public qx::QXUpdatePrompts {
public:
    explicit RecordingPrompts(Events& events) : events_(events) {}
    void notice(const std::string& title, const std::string& message) override {
        events_.add("notice: " + title);
        last = message;
    }
    bool confirm(const std::string& title, const std::string&, const std::string&, const std::string&) override {
        events_.add("confirm: " + title);
        return false;
    }
    std::string last;

private:
    Events& events_;
};

// An install folder of version `version` and build `build` at `bundle`.
inline fs::path layInstallation(const fs::path& bundle, const std::string& version, const std::string& build) {
    test::writeFile(bundle / qx::BundleIdentity::kExecutable, "#!/bin/sh\n", fs::perms(0755));
    test::writeFile(bundle / qx::BundleIdentity::kRelativePath,
                    qx::BundleIdentity{"com.marivone.orlen", "Orlen Player", version, build}.json());
    return bundle;
}

struct Rig {
    fs::path folder = test::freshFolder("updater-service");
    fs::path home = folder / "home";
    fs::path bundle = home / ".local/opt/Orlen Player";
    fs::path locks = folder / "shared/locks";
    fs::path prefsFolder = folder / "prefs";
    Events events;
    RecordingFlow flow{events};
    RecordingPrompts prompts{events};
    orlen::ManualTimeline clock;
    orlen::SerialQueue q{"qx.update"};
    std::unique_ptr<orlen::HttpClient> http = std::make_unique<orlen::HttpClient>();
    orlen::EnvMap environment;
    std::string feedBase = "https://127.0.0.1:9";
    GDBusConnection* bus = nullptr;

    Rig() { layInstallation(bundle, "1.3.9", "139"); }

    // A store of its own over the rig's preference file (a launch's).
    std::unique_ptr<orlen::Defaults> openStore() const {
        return std::make_unique<orlen::Defaults>("com.marivone.orlen", prefsFolder, orlen::Defaults::Mode::File);
    }

    qx::QXUpdateService::Config config() const {
        qx::QXUpdateService::Config c;
        c.feedBase = feedBase;
        c.bundlePath = bundle.string();
        c.home = home.string();
        c.lockRoot = locks.string();
        return c;
    }

    // A service over `store`, connected as the application does and with the
    // recording dialogs and status line.
    std::unique_ptr<qx::QXUpdateService> make(orlen::Defaults& store, const std::string& appKey = "orlen-player") {
        auto service = std::make_unique<qx::QXUpdateService>(qx::QXUpdateService::Parts{
            .config = config(),
            .http = *http,
            .store = store,
            .q = q,
            .environment = environment,
            .clock = clock,
            .sessionBus = bus,
            .flow = flow,
        });
        service->connect(appKey, [] { return false; });
        service->installDialogs(prompts);
        service->adopt(nullptr, nullptr, [this](const std::string& v) { events.add("just updated: " + v); });
        service->wrapOnStatus([this](std::function<void(const std::string&)> before) {
            return [this, before](const std::string& line) {
                before(line);
                events.add("status: " + line);
            };
        });
        return service;
    }
};

}  // namespace updaterservicetest
