// The updater log of the application: every line goes through one serial
// queue, so lines reach the file in call order; each also goes to the system
// log (standard error).
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "Platform/Log.hpp"
#include "Platform/SerialQueue.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/UpdaterLog.hpp"
#include "Updater/QXUpdate.hpp"

namespace qx {

namespace {
// A log sink of the process, like the system log: the updater log is one
// file per process, written from the launch gate before any other object
// exists and from any thread after. Lives for the whole process; queued
// lines are flushed at exit.
orlen::SerialQueue& logQ() {
    static orlen::SerialQueue* queue = [] {
        auto* q = new orlen::SerialQueue("qx.update.log");
        std::atexit([] { logQ().sync([] {}); });
        return q;
    }();
    return *queue;
}
}  // namespace

const std::string& QXUpdate::logPath() {
    static const std::string path = [] {
        std::string bundle = mainBundlePath();
        auto identity = BundleIdentity::read(bundle);
        std::string name = identity && !identity->name.empty() ? identity->name
                                                               : std::filesystem::path(bundle).stem().string();
        if (name.empty()) name = "Orlen Player";
        return UpdaterLog::pathFor(name);
    }();
    return path;
}

void QXUpdate::appendLogLine(const std::string& line) { UpdaterLog::append(logPath(), line); }

void QXUpdate::trace(const std::string& text) {
    orlen::Log::line("[QXUpdate] " + text);
    logQ().post([text] { appendLogLine(UpdaterLog::line(std::time(nullptr), UpdaterLog::kApp, text)); });
}

void QXUpdate::traceSync(const std::string& text) {
    orlen::Log::line("[QXUpdate] " + text);
    std::string line = UpdaterLog::line(std::time(nullptr), UpdaterLog::kApp, text);
    logQ().sync([&line] { appendLogLine(line); });
}

QXUpdate::Error QXUpdate::err(const std::string& text) { return Error{"QXUpdate", 1, text}; }

std::string QXUpdate::timeStamp(int hour, int minute) {
    int h12 = hour % 12 == 0 ? 12 : hour % 12;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d%s", h12, minute, hour < 12 ? "am" : "pm");
    return buf;
}

std::string QXUpdate::timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    return timeStamp(local.tm_hour, local.tm_min);
}

}  // namespace qx
