#include "SupportSelftest/SelftestFocusGuard.hpp"

#include <filesystem>
#include <iostream>

#include "Core/Json.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Process.hpp"
#include "Platform/WindowTracker.hpp"

namespace orlen {
namespace fs = std::filesystem;

SelftestFocusGuard::SelftestFocusGuard(NotificationCenter& center, WindowTracker& windows, Trip onTrip)
    : center_(center), windows_(windows), onTrip_(std::move(onTrip)) {}

SelftestFocusGuard::~SelftestFocusGuard() { disarm(); }

void SelftestFocusGuard::endRun(const std::string& report) {
    std::cerr << "FOCUS GRAB: " << report
              << ". A build selftest must never take the focus of whoever is at the computer (SelftestFocusGuard).\n";
    std::cerr.flush();
    Process::exitNow(grabStatus);
}

void SelftestFocusGuard::trip(const std::string& report) {
    if (onTrip_) onTrip_(report);
}

bool SelftestFocusGuard::requested() { return Environment::value(variable) == std::optional<std::string>("1"); }

std::string SelftestFocusGuard::product() {
    if (auto exe = Process::executablePath()) {
        fs::path file = fs::path(*exe).parent_path().parent_path() / "share/orlen-player/bundle.json";
        if (auto bytes = AtomicFile::read(file))
            if (auto v = json::parse(*bytes); v && v->is_object() && v->contains("name") && (*v)["name"].is_string())
                if (auto name = (*v)["name"].get<std::string>(); !name.empty()) return name;
    }
    return "the app";
}

void SelftestFocusGuard::armIfRequested(const Args& args) {
    if (!requested()) return;
    bool dashed = false;
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].rfind("--", 0) == 0) dashed = true;
    if (!dashed) return;
    std::string joined;
    for (size_t i = 1; i < args.size(); ++i) joined += (i > 1 ? " " : "") + args[i];
    arm(joined);
}

void SelftestFocusGuard::arm(const std::string& text) {
    disarm();
    detail_ = text;
    auto& center = center_;
    auto becameActive = [this](const Notification&) { trip(detail_ + " made " + product() + " the active app"); };
    tokens_.push_back(center.observe(WindowTracker::willBecomeActive, becameActive));
    tokens_.push_back(center.observe(WindowTracker::didBecomeActive, becameActive));
    tokens_.push_back(center.observe(WindowTracker::didBecomeKey, [this](const Notification& note) {
        if (note.userInfo.value("neverTakesFocus", false))
            trip(detail_ + " made a non-activating panel the key window (it takes typing without activating)");
    }));
    setIntercepting(true);
    // A tool run that opens the toolkit is followed too.
    windows_.start();
    if (windows_.isActive()) trip(detail_ + " was already the active app when the guard armed");
}

void SelftestFocusGuard::disarm() {
    tokens_.clear();
    setIntercepting(false);
}

void SelftestFocusGuard::setIntercepting(bool on) {
    if (on == intercepting_) return;
    intercepting_ = on;
    if (!on) {
        AppActivation::exchange(saved_);
        return;
    }
    saved_ = AppActivation::exchange({
        [this](GObject*) { trip(detail_ + " called NSApp.activate(ignoringOtherApps:)"); },
        [this](GObject*) { trip(detail_ + " called NSApp.activate()"); },
        [this](const RunningApplication& app) {
            trip(detail_ + " asked " + (app.localizedName.empty() ? std::string("an app") : app.localizedName) +
                 " to activate");
            return false;
        },
    });
}

}  // namespace orlen
