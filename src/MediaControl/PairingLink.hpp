#pragma once
// The pairing link a phone scans or opens: where the control server listens,
// the six-digit code on screen and this machine's name.
//
//   orlen://pair?u=<control URL>&c=<six digits>&n=<name>[&f=<fingerprint>]
//
// "f", when present, is the SHA-256 fingerprint of the control server's
// certificate, so a phone can pin it before its first request (readers that
// do not know it ignore it).
//
// each value percent-encoded as a query value (everything but letters, digits,
// "-", ".", "_", "~", ":", "/" and "@" is written as %XX, UTF-8 bytes).
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

class PairingLink {
public:
    static constexpr std::string_view scheme = "orlen";
    static constexpr std::string_view host = "pair";

    // Absent unless the control URL is an absolute URL whose scheme is "http"
    // or "https" (any case) and that has a host, and the code is exactly six
    // ASCII digits. The name is not checked (it may be empty).
    static std::optional<PairingLink> make(std::string macName, std::string controlURL, std::string code);

    // Reads a link: scheme "orlen" and host "pair" in any case, a query with
    // the first "u" (a URL) and the first "c" items holding values; the first
    // "n" item with a value is the name, else the control URL's host. Later
    // items of the same name and unknown items are ignored. Absent otherwise,
    // also for broken percent-encoding or text that is not UTF-8.
    static std::optional<PairingLink> fromURL(std::string_view url);
    // The same after white space and line breaks around the text are removed.
    static std::optional<PairingLink> fromString(std::string_view text);

    // The link's text, always a valid "orlen://pair?u=...&c=...&n=..." URL.
    std::string url() const;

    const std::string& macName() const { return macName_; }
    const std::string& controlURL() const { return controlURL_; }
    const std::string& code() const { return code_; }
    // The certificate fingerprint the link carries; empty when none.
    const std::string& fingerprint() const { return fingerprint_; }
    // The same link carrying `fingerprint`.
    PairingLink withFingerprint(std::string fingerprint) const {
        PairingLink l = *this;
        l.fingerprint_ = std::move(fingerprint);
        return l;
    }

    bool operator==(const PairingLink&) const = default;

private:
    PairingLink(std::string macName, std::string controlURL, std::string code)
        : macName_(std::move(macName)), controlURL_(std::move(controlURL)), code_(std::move(code)) {}

    std::string macName_;
    std::string controlURL_;
    std::string code_;
    std::string fingerprint_;
};

}  // namespace orlen
