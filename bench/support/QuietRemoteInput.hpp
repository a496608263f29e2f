#pragma once
// The Apple TV remote's input as the wizard benchmarks use it: hidraw folders
// of its own under `root` with no remote in them, access granted, a manual
// timeline, no navigation and no access wizard, its posts on the main loop.
// Users link orlen_app_siriremote.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "OrlenApp/SiriRemote/SiriRemotePairing.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HidRemoteSource.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"

namespace orlen::bench {

struct QuietRemoteInput {
    struct Granted : HidAccess {
        bool granted() const override { return true; }
        bool hwdbInstalled() const override { return true; }
    };
    struct NoNav : SiriRemoteNavTarget {
        void performLocal(const std::string&) override {}
    };
    struct NoWizard : RemoteAccessWizard {
        void configure(bool) override {}
        void present(bool) override {}
    };

    QuietRemoteInput(const std::filesystem::path& root, const std::string& domain)
        : nodes(folders(root)), defaults(domain, root, Defaults::Mode::Memory),
          input(SiriRemoteInput::Dependencies{
              defaults, timeline, access,
              [this](HidRemoteSource::Listener& l) {
                  return std::make_unique<HidRemoteSource>(nodes, HidDeviceWatch::folder(nodes), timeline, l);
              },
              nav, wizard, {}, [](std::function<void()> fn) { MainQueue::post(std::move(fn)); }}) {}

    static HidPaths folders(const std::filesystem::path& root) {
        HidPaths paths;
        paths.sysClass = root / "sys";
        paths.dev = root / "dev";
        std::filesystem::create_directories(paths.sysClass);
        std::filesystem::create_directories(paths.dev);
        return paths;
    }

    HidPaths nodes;
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::shared_ptr<Granted> access = std::make_shared<Granted>();
    Defaults defaults;
    NoNav nav;
    NoWizard wizard;
    SiriRemoteInput input;
};

}  // namespace orlen::bench
