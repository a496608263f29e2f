/*
 * Feeds a non-blocking hidraw descriptor into the GLib main loop and hands what each read returns
 * to the caller's report handler. open checks the name and opens the node, the constructor
 * registers the source, and readable then runs on each wake-up until the device ends or the watch
 * is destroyed.
 */
#include "Platform/HidReportWatch.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

namespace orlen {

std::unique_ptr<HidReportWatch> HidReportWatch::open(const HidPaths& paths, const std::string& name,
                                                     Handlers handlers, std::string* why) {
    // The node stays a direct child of paths.dev: hidraw3 passes, a name with a slash does not.
    if (name.rfind("hidraw", 0) != 0 || name.find('/') != std::string::npos) {
        if (why) *why = "not a hidraw node name: " + name;
        return nullptr;
    }
    FileDescriptor fd(::open((paths.dev / name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        // Saved first, since building the message may change errno.
        const int e = errno;
        if (why) *why = "could not open " + name + " (" + HidRemoteIds::errorName(e) + ")";
        return nullptr;
    }
    return std::unique_ptr<HidReportWatch>(new HidReportWatch(std::move(fd), std::move(handlers)));
}

HidReportWatch::HidReportWatch(FileDescriptor fd, Handlers handlers)
    : fd_(std::move(fd)), handlers_(std::move(handlers)) {
    source_ = g_unix_fd_add(fd_.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                            [](gint, GIOCondition, gpointer self) -> gboolean {
                                return static_cast<HidReportWatch*>(self)->readable() ? G_SOURCE_CONTINUE
                                                                                      : G_SOURCE_REMOVE;
                            },
                            this);
}

HidReportWatch::~HidReportWatch() {
    *alive_ = false;
    if (source_) g_source_remove(source_);
}

bool HidReportWatch::readable() {
    std::uint8_t buf[4096];
    const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
    if (n > 0) {
        // The handler may destroy this watch, so the answer comes from this local, not from a
        // member.
        const std::weak_ptr<bool> alive = alive_;
        if (handlers_.report) handlers_.report(std::span<const std::uint8_t>(buf, std::size_t(n)));
        return !alive.expired() && *alive.lock();
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    // End of file, ENODEV or EIO: the device is gone. The source goes with
    // this answer, so the destructor must not remove it again.
    source_ = 0;
    // Moved to a local because ended may destroy the watch and its handlers; no member is touched
    // afterwards.
    auto ended = std::move(handlers_.ended);
    if (ended) ended();
    return false;
}

}  // namespace orlen
