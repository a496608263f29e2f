/*
 * Sends the search and gathers the distinct IPv4 addresses that answer until a monotonic deadline
 * passes or the caller abandons it. Failed sends are not reported: they look the same as nobody
 * answering.
 */
#include "Platform/SsdpSearch.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

// Catches an accidental edit of the request text at compile time.
static_assert(SsdpSearch::request.size() == 126);

std::vector<std::string> SsdpSearch::run(const Destination& to, double timeout, const std::atomic<bool>* abandon) {
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_port = htons(to.port);
    if (::inet_pton(AF_INET, to.address.c_str(), &dest.sin_addr) != 1) return {};

    FileDescriptor sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock) return {};
    int on = 1;
    ::setsockopt(sock.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Without a receive time-out a silent network would block the loop for good, and neither the
    // deadline nor abandon would be looked at again.
    timeval wait{1, 0};
    ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    // UDP may drop a datagram, so a second copy raises the chance that one arrives; the set below
    // absorbs the double answers.
    for (int i = 0; i < 2; ++i)
        ::sendto(sock.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&dest), sizeof dest);

    using Clock = std::chrono::steady_clock;
    // The deadline is tested only between receives, so a receive begun just before it can run up
    // to 1 s over: a time-out of 2.5 may take about 3.5 s.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(timeout, 0.0)));
    std::set<std::string> senders;
    char buffer[2048];
    while (timeout > 0 && Clock::now() < deadline) {
        if (abandon && abandon->load()) break;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = ::recvfrom(sock.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // A time-out, an error and an empty datagram all come here and go back to the loop's
        // checks.
        if (n <= 0 || from.sin_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text)) senders.insert(text);
    }
    // std::set's order is plain byte order: "192.168.1.10" before "192.168.1.9".
    return {senders.begin(), senders.end()};
}

}  // namespace orlen
