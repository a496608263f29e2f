/*
 * Plays the speakers' side of discovery and control for tests. A worker thread receives search
 * datagrams, logs each one under a lock and asks the script which addresses answer it; the
 * destructor stops and joins that thread. Separately, a set of HTTP services is brought up on one
 * common port, and static builders make the SOAP text their routes can return. A topology answer
 * is built from the inside out: member tags go into the state text, which is escaped and then
 * wrapped in the envelope.
 */
#include "support/FakeSonos.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace orlen::test {

namespace {
// Works character by character, so the ampersands it writes are not escaped again: <a b="1">
// becomes &lt;a b=&quot;1&quot;&gt;.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}
}  // namespace

SsdpResponder::SsdpResponder(Script script) : SsdpResponder(std::move(script), false) {}

std::unique_ptr<SsdpResponder> SsdpResponder::inGroup(Script script) {
    return std::unique_ptr<SsdpResponder>(new SsdpResponder(std::move(script), true));
}

SsdpResponder::SsdpResponder(Script script, bool group) : script_(std::move(script)), group_(group) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = group ? htonl(INADDR_ANY) : htonl(INADDR_LOOPBACK);
    addr.sin_port = group ? htons(1900) : 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("the SSDP responder could not bind");
    // Outside group mode the bind asked for port 0, so the port the kernel picked has to be read
    // back.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (group) {
        ip_mreq join{};
        ::inet_pton(AF_INET, "239.255.255.250", &join.imr_multiaddr);
        join.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        if (::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
            throw std::runtime_error("the SSDP responder could not join the group");
    }
    // Receiving gives up after 100 ms, so the loop gets to look at the stop flag even when no
    // datagram comes.
    timeval wait{0, 100000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // Started last, since the loop uses the socket and its timeout at once.
    worker_ = std::thread([this] { loop(); });
}

SsdpResponder::~SsdpResponder() {
    stopping_ = true;
    // The socket is closed only after the join, so the loop never receives on a closed descriptor.
    worker_.join();
    ::close(fd_);
}

std::vector<std::string> SsdpResponder::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

void SsdpResponder::loop() {
    char buffer[4096];
    const std::string reply = "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
    while (!stopping_) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) continue;
        std::size_t number;
        {
            // The lock ends before the script runs, so a script may call received(). The log's new
            // size is the datagram's number: the first gives script_(1).
            std::lock_guard guard(lock_);
            received_.emplace_back(buffer, static_cast<std::size_t>(n));
            number = received_.size();
        }
        for (const std::string& ip : script_(number)) {
            // Here only the number of entries counts: two addresses send two equal replies from
            // the shared socket.
            if (group_) {
                ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
                continue;
            }
            int out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in self{};
            self.sin_family = AF_INET;
            ::inet_pton(AF_INET, ip.c_str(), &self.sin_addr);
            // The bind sets the source address the searcher sees, with any free port; an address
            // that cannot be bound sends nothing.
            if (::bind(out, reinterpret_cast<sockaddr*>(&self), sizeof self) == 0)
                ::sendto(out, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
            ::close(out);
        }
    }
}

FakeSpeakers::FakeSpeakers(std::vector<std::string> ips, int port) {
    for (int tries = 0; tries < 20 && speakers_.empty(); ++tries) {
        try {
            int at = port;
            // Services collect here first, so a failed try destroys those already started before
            // the next one begins.
            std::map<std::string, std::unique_ptr<FakeService>> made;
            for (const auto& ip : ips) {
                made[ip] = std::make_unique<FakeService>(ip, at);
                // With port 0 the first service's port becomes the one asked of the rest.
                at = made[ip]->port();
            }
            port_ = at;
            speakers_ = std::move(made);
        } catch (const std::runtime_error&) {
            // A fixed port fails at once; otherwise another is tried, up to 20 times.
            if (port != 0) throw;
        }
    }
    if (speakers_.empty()) throw std::runtime_error("no port free on every speaker address");
}

// Inserts `inner` unescaped, so text holding markup must be escaped beforehand.
std::string FakeSpeakers::answer(const std::string& action, const std::string& service, const std::string& inner) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
           action + "Response xmlns:u=\"" + service + "\">" + inner + "</u:" + action +
           "Response></s:Body></s:Envelope>";
}

std::string FakeSpeakers::topology(const std::string& state) {
    return answer("GetZoneGroupState", "urn:schemas-upnp-org:service:ZoneGroupTopology:1",
                  "<ZoneGroupState>" + escaped(state) + "</ZoneGroupState>");
}

// `rest` follows the last quote directly, so further attributes need a leading space.
std::string FakeSpeakers::member(const std::string& uuid, const std::string& location, const std::string& zoneName,
                                 const std::string& rest) {
    return "<ZoneGroupMember UUID=\"" + uuid + "\" Location=\"" + location + "\" ZoneName=\"" + zoneName + "\"" +
           rest + "/>";
}

}  // namespace orlen::test
