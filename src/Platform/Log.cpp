/*
 * Turns each message into a single escaped line and hands it to the installed sink or, without
 * one, to standard error. One mutex guards the sink and its context as a pair.
 */
#include "Platform/Log.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace orlen {
namespace {
std::mutex sinkLock;
Log::Sink currentSink = nullptr;
void* currentContext = nullptr;
}  // namespace

std::string Log::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Bytes from 0x80 up pass through, which keeps UTF-8 text intact; 0x1b becomes the
            // four characters \x1b.
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

void Log::line(std::string_view text) {
    std::string l = escape(text);
    {
        std::lock_guard lock(sinkLock);
        if (currentSink) {
            // Runs with the lock held, so a sink must not log itself, and setSink waits for a
            // running call to end.
            currentSink(l, currentContext);
            return;
        }
    }
    // Added after escaping, which would have turned it into a visible \n.
    l += '\n';
    const char* p = l.data();
    size_t left = l.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void Log::tagged(std::string_view tag, std::string_view text) {
    std::string l(tag);
    l += text;
    line(l);
}

void Log::setSink(Sink sink, void* context) {
    std::lock_guard lock(sinkLock);
    currentSink = sink;
    currentContext = context;
}

}  // namespace orlen
