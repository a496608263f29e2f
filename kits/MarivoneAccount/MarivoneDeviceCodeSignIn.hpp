#pragma once
// Signing in with a device code: the service hands out a short code and an
// address; the user types the code there on any device where they can sign
// in, while this computer polls "/native/device/token" until the tokens come,
// the code expires, or the attempt is cancelled or superseded. The tokens go
// to the kit's store step with the sign-in number taken when the attempt
// began, so a sign-out or a newer sign-in during the wait wins over it.
//
// At most one attempt is current; a newer call, cancelDeviceCodeSignIn() and
// sign-out end the current one, after which none of its callbacks runs and
// its tokens are not stored. `onCode` and the completion run on the main
// loop, `onCode` first, each at most once. Polls are scheduled on the kit's
// time line; requests run on a queue of their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "Core/Uuid.hpp"
#include "MarivoneAccount/MarivoneSignIns.hpp"

namespace orlen {
class SerialQueue;
}

namespace marivone {

class MarivonePro;

struct DeviceCode {
    std::string userCode;
    // As the service sent it: a caller opens it only through openableURL().
    std::string verificationURL;
    // Wall-clock seconds at which the code stops working.
    double expiresAt = 0;
    // Seconds between polls.
    double interval = 0;

    // The address when it is https to a named host; none otherwise.
    std::optional<std::string> openableURL() const;
};

class MarivoneDeviceCodeSignIn {
public:
    static constexpr const char* notConfiguredLine = "MarivonePro.configure was not called";
    static constexpr const char* startFailedLine = "The account service could not start a device sign-in";
    static constexpr const char* expiredLine = "The code expired. Ask for a new one.";
    static constexpr const char* unreachableLine = "The account service could not be reached.";
    static constexpr const char* noTokenLine = "The account service answered without a token";
    static constexpr double startLimit = 30;

    using CodeCallback = std::function<void(const DeviceCode&)>;

    explicit MarivoneDeviceCodeSignIn(MarivonePro& kit);
    ~MarivoneDeviceCodeSignIn();
    MarivoneDeviceCodeSignIn(const MarivoneDeviceCodeSignIn&) = delete;
    MarivoneDeviceCodeSignIn& operator=(const MarivoneDeviceCodeSignIn&) = delete;

    // Starts an attempt, ending the current one first. Returns at once. Any
    // thread.
    void signInWithDeviceCode(std::string deviceLabel, CodeCallback onCode, SignInCompletion completion);
    // Ends the current attempt without a word. Any thread.
    void cancelDeviceCodeSignIn();

private:
    // What one poll hands the next.
    struct Poll {
        orlen::Uuid attempt;
        std::string deviceCode;
        std::string app;
        double every = 0;
        double deadline = 0;  // monotonic seconds
        int failures = 0;
        std::uint64_t signInNumber = 0;
        SignInCompletion completion;
    };

    bool isCurrent(const orlen::Uuid& attempt);
    // Ends the attempt when it is current; whoever gets true reports.
    bool consumeCurrent(const orlen::Uuid& attempt);
    // Reports a failure when the attempt can still be ended.
    void done(const orlen::Uuid& attempt, const SignInCompletion& completion, std::optional<std::string> token,
              std::optional<std::string> message);
    void handleStart(const orlen::Uuid& attempt, std::uint64_t signInNumber, const std::string& app,
                     CodeCallback onCode, SignInCompletion completion, int status, const std::string& body,
                     std::optional<std::string> error);
    // Main loop.
    void pollDeviceCode(Poll poll);
    void handleToken(Poll poll, int status, const std::string& body, const std::optional<std::string>& retryAfter,
                     std::optional<std::string> error);
    void again(Poll poll, double after, int failures);
    double jitter();

    friend class MarivonePro;
    MarivonePro& kit_;
    std::mutex deviceCodeLock_;
    std::optional<orlen::Uuid> deviceCodeAttempt_;  // under deviceCodeLock_
    std::mutex randomLock_;
    std::mt19937_64 random_;  // under randomLock_
    std::unique_ptr<orlen::SerialQueue> queue_;
};

}  // namespace marivone
