// A reply held in a pipe and sent to sockets by reference: whole and unchanged
// every time, a short send leaving the sender ready for the next reply from
// its first byte, and a peer that has gone an error, not a signal.
#include <gtest/gtest.h>

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "Platform/PipedReply.hpp"
#include "Platform/ServedFile.hpp"
#include "Platform/SocketPair.hpp"

using namespace orlen;

namespace {

std::string pattern(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return out;
}

// A socket pair whose sending end is non-blocking with a small buffer.
SocketPair smallPair() {
    auto pair = SocketPair::make();
    EXPECT_TRUE(pair);
    int small = 4096;
    ::setsockopt(pair->ours.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(pair->theirs.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    int one = 1;
    ::ioctl(pair->ours.get(), FIONBIO, &one);
    return std::move(*pair);
}

// Everything that has arrived at `fd`, without waiting.
std::string readWaiting(int fd) {
    std::string out;
    char buffer[65536];
    while (true) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

TEST(PipedReply, SendsTheWholeReplyEveryTime) {
    const std::string bytes = pattern(100'000);
    auto reply = PipedReply::holding(bytes);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 100'000);
    PipedReply::Sender sender;
    for (int round = 0; round < 3; ++round) {
        auto pair = SocketPair::make();
        ASSERT_TRUE(pair);
        int big = 1 << 20;
        ::setsockopt(pair->ours.get(), SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        std::string got;
        std::thread reader([&] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::recv(pair->theirs.get(), buffer, sizeof buffer, 0)) > 0)
                got.append(buffer, static_cast<std::size_t>(n));
        });
        std::int64_t sent = 0;
        while (sent == 0) sent = sender.send(*reply, pair->ours.get());
        ASSERT_EQ(sent, 100'000) << "round " << round;
        pair->ours.reset();
        reader.join();
        EXPECT_EQ(got, bytes) << "round " << round;
    }
}

TEST(PipedReply, AShortSendLeavesTheSenderReadyForTheNextReply) {
    const std::string bytes = pattern(300'000);
    auto reply = PipedReply::holding(bytes);
    ASSERT_TRUE(reply);
    PipedReply::Sender sender;

    auto slow = smallPair();
    const std::int64_t first = sender.send(*reply, slow.ours.get());
    ASSERT_GT(first, 0);
    ASSERT_LT(first, reply->size());
    // The slow peer has exactly the reply's first bytes.
    slow.ours.reset();
    std::string got = readWaiting(slow.theirs.get());
    EXPECT_EQ(got, bytes.substr(0, got.size()));
    EXPECT_EQ(static_cast<std::int64_t>(got.size()), first);

    // What the slow socket did not take is gone from the sender: the next
    // peer gets the reply from its first byte.
    auto next = smallPair();
    std::string second;
    std::int64_t sentNow = sender.send(*reply, next.ours.get());
    ASSERT_GT(sentNow, 0);
    second = readWaiting(next.theirs.get());
    EXPECT_EQ(second, bytes.substr(0, second.size()));
}

TEST(PipedReply, APeerThatHasGoneIsAnErrorNotASignal) {
    auto reply = PipedReply::holding(pattern(50'000));
    ASSERT_TRUE(reply);
    // On a thread of its own, which holds SIGPIPE as the server's threads do.
    std::int64_t result = 0;
    std::thread sender([&] {
        ServedFile::holdBrokenPipes();
        auto pair = SocketPair::make();
        if (!pair) return;
        pair->theirs.reset();
        PipedReply::Sender s;
        result = s.send(*reply, pair->ours.get());
    });
    sender.join();
    EXPECT_EQ(result, -EPIPE);
}
