#include "Platform/PipedReply.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "Platform/ServedFile.hpp"

namespace orlen {

namespace {

struct Pipe {
    FileDescriptor in, out;
};

// A non-blocking pipe of at least `bytes` bytes; none when the system
// refuses the size.
std::optional<Pipe> makePipe(std::size_t bytes) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
    Pipe pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
    if (::fcntl(pipe.out.get(), F_SETPIPE_SZ, static_cast<int>(bytes)) < 0) return std::nullopt;
    return pipe;
}

}  // namespace

std::optional<PipedReply> PipedReply::holding(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > (1u << 30)) return std::nullopt;
    auto pipe = makePipe(bytes.size());
    if (!pipe) return std::nullopt;
    const int capacity = ::fcntl(pipe->out.get(), F_GETPIPE_SZ);
    if (capacity < 0 || static_cast<std::size_t>(capacity) < bytes.size()) return std::nullopt;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(pipe->out.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A pipe full before the end (pages less than full): it does not fit.
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return PipedReply(std::move(pipe->in), std::move(pipe->out), static_cast<std::int64_t>(bytes.size()), capacity);
}

bool PipedReply::Sender::ready(int capacity) {
    if (in_ && capacity_ >= capacity) return true;
    in_.reset();
    out_.reset();
    auto pipe = makePipe(static_cast<std::size_t>(capacity));
    if (!pipe) return false;
    capacity_ = ::fcntl(pipe->out.get(), F_GETPIPE_SZ);
    if (capacity_ < capacity) return false;
    in_ = std::move(pipe->in);
    out_ = std::move(pipe->out);
    return true;
}

// Empties the pipe; when it cannot, the pipe goes and the next send makes
// another.
bool PipedReply::Sender::drain() {
    if (!null_) null_.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    while (null_) {
        ssize_t n = ::splice(in_.get(), nullptr, null_.get(), nullptr, static_cast<std::size_t>(capacity_),
                             SPLICE_F_NONBLOCK);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;  // empty
        break;
    }
    in_.reset();
    out_.reset();
    return false;
}

std::int64_t PipedReply::Sender::send(const PipedReply& reply, int socket) {
    if (!ready(reply.capacity_)) return 0;
    const auto size = static_cast<std::size_t>(reply.size_);
    ssize_t copied;
    do {
        copied = ::tee(reply.in_.get(), out_.get(), size, SPLICE_F_NONBLOCK);
    } while (copied < 0 && errno == EINTR);
    if (copied != static_cast<ssize_t>(size)) {
        // Whatever went in, or was somehow left there, must not lead the
        // next reply.
        drain();
        return 0;
    }
    // One move: a short one means the socket's buffer is full, and asking
    // again would only say so.
    ssize_t n;
    do {
        n = ::splice(in_.get(), nullptr, socket, nullptr, size, SPLICE_F_NONBLOCK | SPLICE_F_MOVE);
    } while (n < 0 && errno == EINTR);
    const int error = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK ? errno : 0;
    const std::size_t sent = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (sent < size) drain();
    if (error == EPIPE) ServedFile::forgetBrokenPipe();
    if (error != 0 && sent == 0) return -error;
    return static_cast<std::int64_t>(sent);
}

}  // namespace orlen
