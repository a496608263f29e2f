#pragma once
// What every sign-in the application starts reports to: a notice card when
// it failed ("Could not sign in." with the reason) or was stored ("Signed in
// to Marivone as <e-mail>."), nothing when it was cancelled, superseded or
// stale. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MarivoneAccount/MarivoneSignIns.hpp"

namespace marivone {
class MarivonePro;
}

namespace orlen {

class Defaults;

class ChannelCloudSync {
public:
    static constexpr const char* failedTitle = "Could not sign in.";
    static constexpr const char* signedInMessage =
        "Orlen now saves your Netflix, Disney+, and other streaming sign-ins to your Marivone account. Your other "
        "computers signed in to it pick them up automatically.";

    // Shows one notice card: the menu kit's over the active window, or a test's.
    class Notices {
    public:
        virtual ~Notices() = default;
        virtual void notice(const std::string& title, const std::string& message) = 0;
    };

    // `afterSignIn` runs after the notice of a stored sign-in (the lock choice).
    ChannelCloudSync(marivone::MarivonePro& account, Notices& notices, std::function<void()> afterSignIn = {})
        : account_(account), notices_(notices), afterSignIn_(std::move(afterSignIn)) {}
    ChannelCloudSync(const ChannelCloudSync&) = delete;
    ChannelCloudSync& operator=(const ChannelCloudSync&) = delete;

    // The texts of the sync notices.
    struct Copy {
        // A channel's name by its id, none when the catalogue has no such channel.
        using NameOf = std::function<std::optional<std::string>(const std::string& id)>;
        // "some services"; "A"; "A and B"; "A, B, and C" (ids the catalogue
        // lacks stay ids).
        static std::string names(const std::vector<std::string>& ids, const NameOf& nameOf);
        // "Saved 1 channel sign-in" / "Saved 3 channel sign-ins".
        static std::string pushedTitle(int count);
        // "Copied 1 channel sign-in" / "Copied 0 channel sign-ins".
        static std::string pulledTitle(int count);
    };

    // The last send or copy, under its key: "<UTC ISO 8601>|<channels>",
    // such as "2024-05-01T09:30:00Z|7".
    static void record(Defaults& defaults, const std::string& key, int channels, double now);
    static std::string recordText(int channels, double now);
    // The record's moment (Unix seconds) and channel count; none when the key
    // holds no such text.
    static std::optional<std::pair<double, int>> lastEvent(const Defaults& defaults, const std::string& key);
    static std::optional<std::pair<double, int>> readRecord(const std::string& text);

    // "Signed in to Marivone as <email>."
    static std::string signedInTitle(const std::string& email) { return "Signed in to Marivone as " + email + "."; }

    // The completion to hand a sign-in; it does nothing once this object is gone.
    marivone::SignInCompletion signInFlow();

private:
    marivone::MarivonePro& account_;
    Notices& notices_;
    std::function<void()> afterSignIn_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace orlen
