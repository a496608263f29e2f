/*
 * Reads byte ranges of one remote file of known size over HTTP, blocking the calling thread until
 * the bytes arrive or a RangeError is thrown. A read clamps the range to the file, sends the
 * request, judges the answer by its head, and then follows a redirect, throws or returns the body.
 * The address a redirect led to is kept for the object's later reads. That state has no lock, so
 * an object belongs to one thread at a time.
 */
#include "Music/HTTPByteSource.hpp"

#include <algorithm>
#include <charconv>

namespace orlen {

namespace {

// Whether a "Content-Range" value names a range that starts at `offset`
// ("bytes 100-199/5000").
bool startsAt(const std::optional<std::string>& contentRange, std::int64_t offset) {
    if (!contentRange) return false;
    std::string_view text = *contentRange;
    constexpr std::string_view unit = "bytes ";
    if (text.size() < unit.size()) return false;
    for (std::size_t i = 0; i < unit.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != unit[i]) return false;
    text.remove_prefix(unit.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    std::int64_t first = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), first);
    // The end test comes before the dereference, since the view has no terminator to rely on.
    return ec == std::errc() && end != text.data() + text.size() && *end == '-' && first == offset;
}

}  // namespace

// Sends nothing. The size is the caller's word, and the bounds of each read rest on it.
HTTPByteSource::HTTPByteSource(HttpClient& client, std::string url, std::int64_t size, Limits limits,
                               const std::atomic<bool>* abandon)
    : client_(client), url_(std::move(url)), size_(size), limits_(limits), abandon_(abandon) {}

// Static, so the idle timeout follows the default Limits and not those given to an object.
HttpClient::Options HTTPByteSource::clientOptions() {
    HttpClient::Options options;
    options.maxPerHost = 8;
    options.idleTimeout = Limits{}.request;
    return options;
}

Bytes HTTPByteSource::read(std::int64_t offset, std::int64_t length) {
    // A read at or past the end gives no bytes rather than an error, which callers can take as the
    // end of the file.
    if (length <= 0 || offset < 0 || offset >= size_) return {};
    // (Written so that no sum can overflow.)
    const std::int64_t end = length - 1 > size_ - 1 - offset ? size_ - 1 : offset + length - 1;
    const std::int64_t want = end - offset + 1;
    std::string current = resolved_.value_or(url_);
    int redirects = 0;
    for (;;) {
        HttpClient::Request request;
        request.url = current;
        request.headers = {{"Range", "bytes=" + std::to_string(offset) + "-" + std::to_string(end)}};
        // The transfer blocks this thread, so its own limit is the wait.
        request.totalLimit = std::min(limits_.request, limits_.wait);
        request.followRedirects = false;
        request.exactHeaders = true;
        request.abandon = abandon_;
        std::optional<std::string> refused;
        HttpClient::Ranged answer =
            client_.getRanged(request, static_cast<std::size_t>(want), [&](const HttpClient::Head& head) {
                const int status = head.status;
                if (status == 206) {
                    // Another range than the one asked would hand the tag
                    // reader wrong bytes as if they were right.
                    if (startsAt(head.contentRange, offset)) return true;
                    refused = "status 206";
                    return false;
                }
                // Declined without setting `refused`, so the redirect branch below handles it.
                if (status >= 300 && status <= 399) return false;
                if (status == 200 && head.contentLength >= 0 && head.contentLength <= want) return true;
                refused = status == 200 ? "the server ignored the byte range (200 with " +
                                              std::to_string(head.contentLength) + " bytes)"
                                        : "status " + std::to_string(status);
                return false;
            });
        // Failures of the transfer come first, because the head may be missing or incomplete in
        // those cases.
        if (answer.abandoned) throw RangeError::cancelled();
        if (answer.timedOut) throw RangeError::timedOut();
        if (answer.notHTTP) throw RangeError::refused(0, "status 0");
        if (answer.error) throw RangeError::transport(*answer.error);
        if (!answer.head) throw RangeError::transport("the server closed the connection without an answer");
        const HttpClient::Head& head = *answer.head;
        if (head.status >= 300 && head.status <= 399) {
            std::optional<std::string> target;
            // Resolved against the current address, so a relative location works after an earlier
            // redirect too.
            if (head.location && !head.location->empty()) target = HttpClient::resolve(current, *head.location);
            // A redirect that names no address ends like a cancelled transfer.
            if (!target) throw RangeError::cancelled();
            // Only http and https are followed: a "file:" or other target
            // would be read from this machine.
            if (!HttpClient::isValidURL(*target))
                throw RangeError::refused(head.status, "status " + std::to_string(head.status));
            resolved_ = *target;
            current = *target;
            // Two redirects are followed within one read; the third throws.
            if (redirects == 2) throw RangeError::tooManyRedirects();
            ++redirects;
            continue;
        }
        if (refused) throw RangeError::refused(head.status, *refused);
        return Bytes(answer.body.begin(), answer.body.end());
    }
}

}  // namespace orlen
