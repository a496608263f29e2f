#pragma once
// One raw HID node read as its reports come, on the main loop and never
// waiting: the node is opened read-only and non-blocking, each read is one
// report (the kernel hands a hidraw reader one report a read), and the watch
// ends at end of file or when the device is gone, saying so once. The caller
// keeps its own deadline and ends the watch by destroying it.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "Platform/FileDescriptor.hpp"
#include "Platform/HidRemoteSource.hpp"

namespace orlen {

class HidReportWatch {
public:
    struct Handlers {
        std::function<void(std::span<const std::uint8_t> report)> report;
        // Once, at end of file or when the device went; the watch may be
        // destroyed inside it.
        std::function<void()> ended;
    };

    // Opens `paths.dev / name` (a "hidraw…" name, no folder); none, with the
    // reason in `why`, when it cannot be opened.
    static std::unique_ptr<HidReportWatch> open(const HidPaths& paths, const std::string& name, Handlers handlers,
                                                std::string* why);
    ~HidReportWatch();
    HidReportWatch(const HidReportWatch&) = delete;
    HidReportWatch& operator=(const HidReportWatch&) = delete;

private:
    HidReportWatch(FileDescriptor fd, Handlers handlers);
    bool readable();

    FileDescriptor fd_;
    Handlers handlers_;
    unsigned source_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
