#include "ChannelKeys/RemoteSituation.hpp"

#include <libintl.h>

namespace orlen {

namespace {

std::string translated(const char* text) { return dgettext(RemoteSituation::textDomain, text); }

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

}  // namespace

const std::array<RemoteSituation, 4>& RemoteSituation::allCases() {
    static const std::array<RemoteSituation, 4> all{withAppleTV, noRemote, connectedNotBound, bound};
    return all;
}

std::string RemoteSituation::rawValue() const {
    switch (value_) {
        case withAppleTV: return "withAppleTV";
        case noRemote: return "noRemote";
        case connectedNotBound: return "connectedNotBound";
        case bound: return "bound";
    }
    return "noRemote";
}

std::optional<RemoteSituation> RemoteSituation::fromRaw(std::string_view raw) {
    for (auto s : allCases())
        if (s.rawValue() == raw) return s;
    return std::nullopt;
}

RemoteSituation RemoteSituation::read(bool returnedToAppleTV, int attachedCount, bool enrolledPresent) {
    if (returnedToAppleTV) return withAppleTV;
    if (attachedCount == 0) return noRemote;
    if (enrolledPresent) return bound;
    return connectedNotBound;
}

RemoteSituation::Labels RemoteSituation::labels() {
    return Labels{translated(pairDefault), translated(giveBackDefault), translated(useRemoteDefault)};
}

std::string RemoteSituation::name(std::string_view label) {
    // First the ellipsis, the space and the full stop at both ends...
    static constexpr std::string_view ellipsis = "\u2026";
    bool trimmed = true;
    while (trimmed && !label.empty()) {
        trimmed = false;
        if (startsWith(label, ellipsis)) label.remove_prefix(ellipsis.size()), trimmed = true;
        else if (label.front() == ' ' || label.front() == '.') label.remove_prefix(1), trimmed = true;
        if (endsWith(label, ellipsis)) label.remove_suffix(ellipsis.size()), trimmed = true;
        else if (!label.empty() && (label.back() == ' ' || label.back() == '.')) label.remove_suffix(1), trimmed = true;
    }
    // ...then white space.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!label.empty() && space(label.front())) label.remove_prefix(1);
    while (!label.empty() && space(label.back())) label.remove_suffix(1);
    return std::string(label);
}

std::string RemoteSituation::headline() const {
    switch (value_) {
        case withAppleTV: return "Your remote is with the Apple TV.";
        case noRemote: return "No remote is connected to this computer.";
        case connectedNotBound: return "A remote is connected, and Orlen is not using it yet.";
        case bound: return "Your remote drives Orlen on this computer.";
    }
    return {};
}

std::string RemoteSituation::because() const {
    switch (value_) {
        case withAppleTV:
            return "Orlen is ignoring it on purpose, so the Apple TV keeps it. Pair it here again to use it on this "
                   "computer.";
        case noRemote:
            return "A Siri Remote talks to one thing at a time. While an Apple TV in the room holds it, this computer "
                   "cannot.";
        case connectedNotBound:
            return "Orlen waits for one center press before obeying a remote, so a remote in someone else's hand "
                   "cannot drive your television.";
        case bound:
            return "Clicks on the clickpad move the selection. Swiping is a separate signal, and Orlen records "
                   "whether it reaches this computer at all rather than guessing.";
    }
    return {};
}

std::string RemoteSituation::step(const Labels& l) const {
    switch (value_) {
        case withAppleTV:
            return "Press " + name(l.pair) + ", then hold Back and Volume Up (+) on the remote for 5 seconds.";
        case noRemote:
            return "Unplug any Apple TV nearby, press " + name(l.pair) +
                   ", then hold Back and Volume Up (+) on the remote for 5 seconds.";
        case connectedNotBound:
            return "Press " + name(l.useRemote) + ", then press the middle of the clickpad once.";
        case bound:
            return "Nothing to do. To send it back to the Apple TV, press " + name(l.giveBack) + ".";
    }
    return {};
}

std::string RemoteSituation::primaryButton(const Labels& l) const {
    switch (value_) {
        case withAppleTV:
        case noRemote: return l.pair;
        case connectedNotBound: return l.useRemote;
        case bound: return l.giveBack;
    }
    return {};
}

}  // namespace orlen
