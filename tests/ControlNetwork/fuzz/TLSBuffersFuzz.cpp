// libFuzzer target: the control server's TLS receive and send buffers, driven
// by a script. One connection's buffers are worked through OpenSSL's BIO
// calls directly: bytes received in chunks of any size must be read back
// whole and in order, a read with nothing held must ask to be retried (or
// read the end once the peer has closed), and what is written must reach the
// other end of a socket with a small send buffer whole and in order, however
// the flushes and the sends that would block fall. A second connection's
// buffers carry the script's bytes into OpenSSL's own handshake, reads,
// writes and close, which must not crash whatever arrives.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "ControlNetwork/TLSReceiveBuffer.hpp"
#include "ControlNetwork/TLSSendBuffer.hpp"
#include "Platform/SocketPair.hpp"
#include "../../support/FuzzScript.hpp"

using namespace orlen;

namespace {

struct SSLFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

SSL_CTX* serverContext() {
    static SSL_CTX* const context = SSL_CTX_new(TLS_server_method());
    return context;
}

// A connection's buffers on one end of a socket pair whose other end this
// target reads. The buffers outlive the SSL object that points at them.
struct Connection {
    TLSReceiveBuffer receiving;
    TLSSendBuffer sending;
    SocketPair sockets;
    std::unique_ptr<SSL, SSLFree> ssl;

    explicit Connection(SocketPair pair) : sockets(std::move(pair)), ssl(SSL_new(serverContext())) {
        int small = 4096;
        ::setsockopt(sockets.ours.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::fcntl(sockets.ours.get(), F_SETFL, ::fcntl(sockets.ours.get(), F_GETFL) | O_NONBLOCK);
        ::fcntl(sockets.theirs.get(), F_SETFL, ::fcntl(sockets.theirs.get(), F_GETFL) | O_NONBLOCK);
        if (!ssl || !receiving.attach(ssl.get()) || !sending.attach(ssl.get(), sockets.ours.get())) __builtin_trap();
        SSL_set_accept_state(ssl.get());
    }
    ~Connection() { ssl.reset(); }

    // What the other end can read now, at most `limit` bytes (of 64 KiB).
    std::string_view drain(std::size_t limit) {
        static char scratch[65536];
        ssize_t n = ::recv(sockets.theirs.get(), scratch, std::min(limit, sizeof scratch), MSG_DONTWAIT);
        return {scratch, n > 0 ? static_cast<std::size_t>(n) : 0};
    }
};

char patternAt(std::size_t i) { return static_cast<char>((i * 31 + i / 251) & 0xFF); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first = SocketPair::make();
    auto second = SocketPair::make();
    if (!first || !second) return 0;
    Connection direct(std::move(*first));
    Connection engine(std::move(*second));
    BIO* reader = SSL_get_rbio(direct.ssl.get());
    BIO* writer = SSL_get_wbio(direct.ssl.get());

    test::FuzzScript script{data, size};
    std::string held;           // received and not yet read
    bool ended = false;
    std::size_t written = 0;    // bytes written through the writer so far (the pattern's length)
    std::size_t unsent = 0;     // of those, still in the send buffer
    std::size_t arrived = 0;    // of those, read at the other end
    std::size_t engineTaken = 0;

    auto checkArrived = [&](std::string_view got) {
        for (char c : got)
            if (c != patternAt(arrived++)) __builtin_trap();
        if (arrived + unsent > written) __builtin_trap();
    };

    while (!script.done()) {
        const std::uint8_t op = script.next();
        const std::uint8_t arg = script.next();
        switch (op % 10) {
        case 0: {  // bytes arrive: room asked for, some of it filled
            const std::size_t room = static_cast<std::size_t>(arg) * 67 + 1;
            char* space = direct.receiving.space(room);
            const std::size_t count = std::min<std::size_t>(room, script.next() * 33u);
            for (std::size_t i = 0; i < count; ++i) space[i] = static_cast<char>(script.next());
            direct.receiving.received(count);
            held.append(space, count);
            break;
        }
        case 1: {  // OpenSSL reads
            char out[512];
            const int asked = arg * 2;
            const int n = BIO_read(reader, out, asked);
            if (asked == 0) {
                if (n > 0) __builtin_trap();
            } else if (held.empty()) {
                if (ended ? n != 0 || !BIO_eof(reader) : n != -1 || !BIO_should_read(reader)) __builtin_trap();
            } else {
                if (n != static_cast<int>(std::min<std::size_t>(held.size(), static_cast<std::size_t>(asked))))
                    __builtin_trap();
                if (std::memcmp(out, held.data(), static_cast<std::size_t>(n)) != 0) __builtin_trap();
                held.erase(0, static_cast<std::size_t>(n));
            }
            break;
        }
        case 2: ended = true; direct.receiving.ended(); break;
        case 3: {  // OpenSSL writes a record
            std::string bytes;
            const std::size_t count = static_cast<std::size_t>(arg) * 41;
            for (std::size_t i = 0; i < count; ++i) bytes.push_back(patternAt(written + i));
            const int n = BIO_write(writer, bytes.data(), static_cast<int>(bytes.size()));
            if (n != static_cast<int>(count)) __builtin_trap();
            written += count;
            unsent += count;
            break;
        }
        case 4: {  // OpenSSL flushes, or the connection sends what is held
            const bool viaFlush = arg & 1;
            bool all = false;
            if (viaFlush) {
                all = BIO_flush(writer) == 1;
                if (!all && !BIO_should_retry(writer)) __builtin_trap();  // a full socket is worth a retry
            } else {
                TLSSendBuffer::Sent sent = direct.sending.send();
                if (sent == TLSSendBuffer::Sent::failed) __builtin_trap();
                all = sent == TLSSendBuffer::Sent::all;
            }
            const auto left = static_cast<std::size_t>(BIO_ctrl_wpending(writer));
            if (all != (left == 0) || left > unsent) __builtin_trap();
            unsent = left;
            break;
        }
        case 5: checkArrived(direct.drain(static_cast<std::size_t>(arg) * 97 + 1)); break;
        case 6: {  // the script's bytes reach the engine's connection
            const std::size_t count = std::min<std::size_t>(arg, script.size - script.at);
            char* space = engine.receiving.space(count + 1);
            std::memcpy(space, data + script.at, count);
            script.at += count;
            engine.receiving.received(count);
            engineTaken += count;
            break;
        }
        case 7: {  // OpenSSL works on what it has
            ERR_clear_error();
            char out[256];
            switch (arg % 4) {
            case 0: SSL_do_handshake(engine.ssl.get()); break;
            case 1: SSL_read(engine.ssl.get(), out, sizeof out); break;
            case 2: SSL_write(engine.ssl.get(), "HTTP/1.1 200 OK\r\n\r\n", 19); break;
            case 3: SSL_shutdown(engine.ssl.get()); break;
            }
            ERR_clear_error();
            if (static_cast<std::size_t>(BIO_ctrl_pending(SSL_get_rbio(engine.ssl.get()))) > engineTaken)
                __builtin_trap();
            break;
        }
        case 8: engine.receiving.ended(); break;
        case 9: engine.drain(65536); break;
        }
        if (static_cast<std::size_t>(BIO_ctrl_pending(reader)) != held.size()) __builtin_trap();
        if (static_cast<std::size_t>(BIO_ctrl_wpending(writer)) != unsent) __builtin_trap();
    }

    // Everything written reaches the other end, in order.
    for (int round = 0; round < 100000 && arrived < written; ++round) {
        if (unsent > 0 && direct.sending.send() == TLSSendBuffer::Sent::failed) __builtin_trap();
        unsent = static_cast<std::size_t>(BIO_ctrl_wpending(writer));
        checkArrived(direct.drain(65536));
    }
    if (arrived != written || unsent != 0) __builtin_trap();
    return 0;
}
