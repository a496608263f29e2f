#pragma once
// A fake sysfs/dev tree for the raw HID nodes: each node is a folder with
// "dev" and "device/uevent" and "device/report_descriptor" under sys/, and a
// FIFO under dev/ that the test keeps open for writing reports.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <map>
#include <string>
#include <vector>

#include "Platform/HidAccess.hpp"

#include "Platform/HidRemoteSource.hpp"
#include "Platform/MainQueue.hpp"
#include "support/TestEnv.hpp"

namespace orlen::test {

// A remote: Consumer array in report 1 (two 16-bit slots), Generic Desktop
// 0x80/0x86 in report 2, a Digitizer byte in report 3.
inline const std::vector<std::uint8_t>& remoteDescriptor() {
    static const std::vector<std::uint8_t> d = {
        0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, 0xFF, 0x03,
        0x75, 0x10, 0x95, 0x02, 0x81, 0x00, 0xC0,
        0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, 0x02, 0x15, 0x00, 0x25, 0x01, 0x09, 0x80, 0x09, 0x86,
        0x75, 0x01, 0x95, 0x02, 0x81, 0x02, 0x95, 0x06, 0x81, 0x03, 0xC0,
        0x05, 0x0D, 0x85, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
    };
    return d;
}

class HidTree {
public:
    HidTree() : base_(freshFolder("hid")) {
        paths.sysClass = base_ / "sys";
        paths.dev = base_ / "dev";
        std::filesystem::create_directories(paths.sysClass);
        std::filesystem::create_directories(paths.dev);
        std::filesystem::create_directories(base_ / "staging");
    }
    ~HidTree() {
        for (auto& [name, fd] : writers_) ::close(fd);
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

    // Adds node `name` at once (moved in whole, as the kernel's appear).
    // `fifo` false leaves the dev node out, so opening it fails.
    void add(const std::string& name, const std::string& hidId, const std::string& uniq = "",
             const std::vector<std::uint8_t>& descriptor = remoteDescriptor(), unsigned minor = 0, bool fifo = true,
             const std::string& hidName = "Remote") {
        const auto staged = base_ / "staging" / name;
        std::filesystem::create_directories(staged / "device");
        std::ofstream(staged / "dev") << "241:" << minor << "\n";
        std::ofstream(staged / "device" / "uevent")
            << "DRIVER=apple\nHID_ID=" << hidId << "\nHID_NAME=" << hidName << "\nHID_UNIQ=" << uniq << "\n";
        std::ofstream(staged / "device" / "report_descriptor", std::ios::binary)
            .write(reinterpret_cast<const char*>(descriptor.data()), std::streamsize(descriptor.size()));
        if (fifo) {
            const auto node = paths.dev / name;
            ::mkfifo(node.c_str(), 0600);
            writers_[name] = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        }
        std::filesystem::rename(staged, paths.sysClass / name);
    }
    void remove(const std::string& name) { std::filesystem::remove_all(paths.sysClass / name); }
    // Ends the node's stream: the reader sees end of file.
    void hangUp(const std::string& name) {
        ::close(writers_.at(name));
        writers_.erase(name);
    }
    // Writes one report and waits until the reader took it, so that two
    // writes never reach the reader as one read (a FIFO would join them).
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const int fd = writers_.at(name);
        (void)!::write(fd, bytes.data(), bytes.size());
        if (!MainQueue::runUntil([fd] {
                int left = 0;
                return ::ioctl(fd, FIONREAD, &left) == 0 && left == 0;
            }, 30))
            throw std::runtime_error("the remote's report to " + name + " was not read within 30 s");
    }

    HidPaths paths;

private:
    std::filesystem::path base_;
    std::map<std::string, int> writers_;
};

// Device access as a test sets it: granted and the hardware database installed
// unless the test says otherwise.
struct FakeAccess : HidAccess {
    bool grant = true;
    bool hwdb = true;
    bool granted() const override { return grant; }
    bool hwdbInstalled() const override { return hwdb; }
};

}  // namespace orlen::test
