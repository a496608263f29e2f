// The uinput back end read back through libevdev from the device it made.
// Only where /dev/uinput is writable; elsewhere the test says so and skips.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Platform/PointerSink.hpp"
#include "Platform/UinputAccess.hpp"

using namespace orlen;

namespace {
// Makes a virtual pointer for an area of 1280 by 800, opens its device node as a reader and
// compares what arrives with a written list, in order. The reader has to be open before anything
// is posted, because evdev gives a client just the events that come after its open. Event leaves
// out the time stamp, so that events can be compared exactly. The remaining tests cover the access
// probe and the refusal of an empty area.
struct Event {
    unsigned type, code;
    int value;
    bool operator==(const Event&) const = default;
};
}  // namespace

TEST(UinputSink, ReadBackThroughLibevdev) {
    if (!UinputAccess::probe().writable) GTEST_SKIP() << "NOT MEASURED: no writable /dev/uinput";
    std::string error;
    auto sink = PointerSink::uinput({0, 0, 1280, 800}, &error);
    ASSERT_TRUE(sink) << error;
    EXPECT_EQ(sink->kind(), "uinput");
    // This sink can post but cannot tell where the pointer is, so it answers with no position.
    EXPECT_FALSE(sink->position());
    const std::string node = sink->devnode();
    ASSERT_FALSE(node.empty());
    int fd = -1;
    // udev may take a moment to give the node its permissions.
    auto permitted = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fd < 0 && std::chrono::steady_clock::now() < permitted) {
        // O_NONBLOCK lets a read return when nothing is queued, so the loop below gets back to its
        // deadline.
        fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) GTEST_SKIP() << "NOT MEASURED: the virtual device " << node << " cannot be read here";
    libevdev* dev = nullptr;
    ASSERT_EQ(libevdev_new_from_fd(fd, &dev), 0);
    // The axes count from 0, so a width of 1280 ends at 1279 and a height of 800 at 799.
    EXPECT_EQ(libevdev_get_abs_maximum(dev, ABS_X), 1279);
    EXPECT_EQ(libevdev_get_abs_maximum(dev, ABS_Y), 799);
    for (unsigned code : {BTN_LEFT, BTN_RIGHT}) EXPECT_TRUE(libevdev_has_event_code(dev, EV_KEY, code));
    for (unsigned code : {REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES})
        EXPECT_TRUE(libevdev_has_event_code(dev, EV_REL, code));

    ASSERT_TRUE(sink->moveTo({100, 200}));
    ASSERT_TRUE(sink->button(PointerSink::Button::right, true));
    ASSERT_TRUE(sink->button(PointerSink::Button::right, false));
    ASSERT_TRUE(sink->scroll(40, 60));  // one step left (negative HWHEEL), one step up, 20 px carried

    std::vector<Event> got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < 13 && std::chrono::steady_clock::now() < deadline) {
        input_event ev{};
        int rc = libevdev_next_event(dev, LIBEVDEV_READ_FLAG_NORMAL, &ev);
        if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
            got.push_back({ev.type, ev.code, ev.value});
        } else {
            // Nothing queued: wait for the device to have more to read.
            pollfd ready{libevdev_get_fd(dev), POLLIN, 0};
            ::poll(&ready, 1, 100);
        }
    }
    // A high resolution step is 120 units and 40 pixels here, so 60 pixels up give 180 units but
    // one whole REL_WHEEL step, with 20 pixels carried. The 40 sideways give exactly -120 and -1.
    // Both wheels share one SYN_REPORT, while press and release have one each.
    const std::vector<Event> want{
        {EV_ABS, ABS_X, 100},           {EV_ABS, ABS_Y, 200},        {EV_SYN, SYN_REPORT, 0},
        {EV_KEY, BTN_RIGHT, 1},         {EV_SYN, SYN_REPORT, 0},     {EV_KEY, BTN_RIGHT, 0},
        {EV_SYN, SYN_REPORT, 0},        {EV_REL, REL_WHEEL_HI_RES, 180}, {EV_REL, REL_WHEEL, 1},
        {EV_REL, REL_HWHEEL_HI_RES, -120}, {EV_REL, REL_HWHEEL, -1}, {EV_SYN, SYN_REPORT, 0},
    };
    got.resize(std::min(got.size(), want.size()));
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    libevdev_free(dev);
    close(fd);
}

TEST(UinputSink, AccessIsTheOpenForWriting) {
    auto missing = UinputAccess::probe("/nonexistent/uinput");
    EXPECT_FALSE(missing.writable);
    EXPECT_FALSE(missing.groupPending);
    char path[] = "/tmp/orlen-uinput-XXXXXX";
    // mkstemp writes the final name into path, which is why it is an array and not a pointer to a
    // literal.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // A plain file passes too: the probe goes by whether the path opens for writing, not by what
    // kind of file it is.
    EXPECT_TRUE(UinputAccess::probe(path).writable);
    unlink(path);
}

TEST(UinputSink, AnEmptyAreaMakesNoDevice) {
    std::string error;
    EXPECT_FALSE(PointerSink::uinput({0, 0, 0, 0}, &error));
    // The caller gets a null sink and the reason in error.
    EXPECT_EQ(error, "no screen area for the virtual pointer");
}
