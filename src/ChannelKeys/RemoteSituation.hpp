#pragma once
// Where an Apple TV remote stands from this computer's point of view, and
// every text the remote's surfaces show for it: a headline, the reason, the
// one step to take and the primary button. The card, the menu commands and
// the wizard window share the three action labels, and the steps name the
// buttons by those same labels, so a step never names a button the surface
// does not offer. Pure: no state, no input or output.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

class RemoteSituation {
public:
    enum Value { withAppleTV, noRemote, connectedNotBound, bound };

    // The three action labels as a surface shows them.
    struct Labels {
        std::string pair;
        std::string giveBack;
        std::string useRemote;
    };

    static constexpr const char* pairDefault = "Pair with This Computer\u2026";
    static constexpr const char* giveBackDefault = "Give Back to Apple TV\u2026";
    static constexpr const char* useRemoteDefault = "Use This Remote\u2026";
    // The message catalogue the labels are looked up in.
    static constexpr const char* textDomain = "orlen-player";

    constexpr RemoteSituation(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    static const std::array<RemoteSituation, 4>& allCases();
    std::string rawValue() const;
    static std::optional<RemoteSituation> fromRaw(std::string_view raw);

    // First match wins: given back, nothing attached, the enrolled remote here.
    static RemoteSituation read(bool returnedToAppleTV, int attachedCount, bool enrolledPresent);

    // The labels in the user's language (English when no translation exists).
    static Labels labels();
    static std::string pairLabel() { return labels().pair; }
    static std::string giveBackLabel() { return labels().giveBack; }
    static std::string useRemoteLabel() { return labels().useRemote; }
    // A label as a sentence names it: without the ellipsis, spaces and full
    // stops at either end, then without white space.
    static std::string name(std::string_view label);
    static std::string pairName() { return name(pairLabel()); }
    static std::string giveBackName() { return name(giveBackLabel()); }
    static std::string useRemoteName() { return name(useRemoteLabel()); }

    std::string headline() const;
    std::string because() const;
    std::string step() const { return step(labels()); }
    std::string step(const Labels& labels) const;
    std::string primaryButton() const { return primaryButton(labels()); }
    std::string primaryButton(const Labels& labels) const;

private:
    Value value_;
};

}  // namespace orlen
