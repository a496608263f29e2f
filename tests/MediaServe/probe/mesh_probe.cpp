// mesh_probe: a library server or a household browse in one process, for the
// tests that run Avahi in network namespaces of their own.
//   mesh_probe serve NAME [loopback] [discover=SECONDS] [key=value...]
//       serve an empty library (and browse through its own advertisement),
//       print "port <n>" and "registered <name>" once advertised, stop at
//       SIGTERM and print "stopped"
//   mesh_probe discover SECONDS   print "found <name> <host> <port> own=<0|1>
//       txt=<k=v,...>" per instance, then "done"
//   mesh_probe host [NAME]   print "host <name>": the name the household
//       reaches this machine by, from a server that serves unadvertised, or
//       with NAME through its own advertisement once established
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <thread>

#include "MediaServe/MeshNode.hpp"

using namespace orlen;
namespace fs = std::filesystem;

static void print(const std::vector<MeshNode::Found>& found) {
    for (const auto& f : found) {
        std::string txt;
        for (const auto& [k, v] : f.txt) txt += (txt.empty() ? "" : ",") + k + "=" + v;
        std::printf("found %s %s %u own=%d txt=%s\n", f.name.c_str(), f.host.c_str(), f.port, f.own ? 1 : 0, txt.c_str());
    }
    std::printf("done\n");
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (a.size() >= 2 && a[0] == "serve") {
        fs::path dir = fs::temp_directory_path() / ("mesh-probe-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        auto store = LibraryStore::open(dir / "library.sqlite");
        if (!store) return 1;
        MeshNode node(**store, a[1], dir, std::make_shared<MeshRoutes>(), std::make_shared<MeshStreamClock>(Clock::system()));
        bool loopback = false;
        double browse = -1;
        for (std::size_t i = 2; i < a.size(); ++i) {
            if (a[i] == "loopback") {
                loopback = true;
            } else if (a[i].starts_with("discover=")) {
                browse = std::stod(a[i].substr(9));
            } else if (auto eq = a[i].find('='); eq != std::string::npos) {
                node.txtRecord[a[i].substr(0, eq)] = a[i].substr(eq + 1);
            }
        }
        if (!node.start(0, loopback, true)) return 1;
        std::printf("port %u\n", node.port());
        std::fflush(stdout);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!loopback && !node.advertised() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a tool's wait for the daemon, not a test's
        std::printf("registered %s\n", node.advertised() ? node.registeredName().c_str() : "-");
        std::fflush(stdout);
        if (browse >= 0) {
            std::promise<std::vector<MeshNode::Found>> result;
            node.discoverResolvedHere(browse, [&](std::vector<MeshNode::Found> found) { result.set_value(found); });
            print(result.get_future().get());
        }
        // Serves until told to stop (SIGTERM, blocked before any thread began).
        int signal = 0;
        sigwait(&stopSignals, &signal);
        node.stop();
        std::printf("stopped\n");
        fs::remove_all(dir);
        return 0;
    }
    if (a.size() == 2 && a[0] == "discover") {
        std::promise<std::vector<MeshNode::Found>> result;
        MeshNode::discoverResolved(std::stod(a[1]), [&](std::vector<MeshNode::Found> found) { result.set_value(found); });
        print(result.get_future().get());
        return 0;
    }
    if (!a.empty() && a.size() <= 2 && a[0] == "host") {
        fs::path dir = fs::temp_directory_path() / ("mesh-probe-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        auto store = LibraryStore::open(dir / "library.sqlite");
        if (!store) return 1;
        const bool advertise = a.size() == 2;
        MeshNode node(**store, advertise ? a[1] : "Unadvertised", dir, std::make_shared<MeshRoutes>(),
                      std::make_shared<MeshStreamClock>(Clock::system()));
        if (!node.start(0, false, advertise)) return 1;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (advertise && !node.advertised() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a tool's wait for the daemon, not a test's
        std::printf("host %s\n", node.homeNetworkName().c_str());
        node.stop();
        fs::remove_all(dir);
        return 0;
    }
    std::fprintf(stderr, "usage: mesh_probe serve NAME [loopback] [k=v...] | discover SECONDS | host [NAME]\n");
    return 2;
}
