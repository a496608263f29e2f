#pragma once
// Channel sign-ins carried between computers by hand, in a sign-ins file:
// exactly the bytes of a sign-in bundle sealed with a pass phrase (version
// 2), of every channel captured with its website data. The pass phrase is
// asked twice and must hold at least 12 letters or digits, or is a new
// sign-in code shown read-only; it is never stored. The file is written
// whole, by atomic replace, readable by this user alone (it is every
// streaming session of this computer).
//
// Main loop; the capture answers there, the seal and the write run on the
// object's worker, and the cards block until answered.
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChannelKeys/SignInBundle.hpp"
#include "ChannelSignIns/SignInSyncFlows.hpp"
#include "Core/Bytes.hpp"
#include "Platform/SerialQueue.hpp"
#include "SignInData/SignInSealing.hpp"

namespace orlen {

class AccountSession;

class SignInFileFlows {
public:
    static constexpr const char* defaultName = "Orlen sign-ins.orlensignins";
    static constexpr std::size_t minimumPhrase = 12;

    static constexpr const char* protectTitle = "Protect your sign-ins";
    static constexpr const char* protectMessage =
        "Choose a passphrase. You will type it again on the other computer. It is never stored.";
    static constexpr const char* againTitle = "Type the passphrase again";
    static constexpr const char* againMessage = "The same passphrase, to be sure it is the one you meant.";
    // Shorter than "Use a generated code", which leaves the card no room for its three buttons.
    static constexpr const char* generatedVerb = "Generate a code";
    static constexpr const char* phrasePlaceholder = "At least 12 letters or digits";
    static constexpr const char* fileCodeTitle = "Your sign-ins file code";
    static constexpr const char* fileCodeMessage =
        "Type this ten-character code on the other computer when you open the file. It is never stored, so save "
        "it somewhere safe. Capitals and dashes don't matter. The code never uses I, L, O, or U.";
    static constexpr const char* tooShortTitle = "Choose a longer passphrase.";
    static constexpr const char* tooShortMessage =
        "A passphrase needs at least 12 letters or digits, or let Orlen generate a code.";
    static constexpr const char* mismatchTitle = "The passphrases differ.";
    static constexpr const char* mismatchMessage = "Type the same passphrase twice.";
    static constexpr const char* saveTitle = "Save your sign-ins";
    static constexpr const char* savedMessage =
        "Carry the file yourself (a USB stick, or a folder only you can read), then use Channels \u25b8 Import "
        "Sign-ins on the other computer. Some services will still ask that computer to confirm once.";
    static constexpr const char* saveFailedTitle = "Could not save sign-ins.";
    static constexpr const char* openTitle = "Open a sign-ins file";
    static constexpr const char* unlockTitle = "Unlock the sign-ins";
    static constexpr const char* unlockMessage = "The passphrase chosen when this file was saved.";
    static constexpr const char* openFailedTitle = "Could not open the sign-ins file.";
    static constexpr const char* importedMessage =
        "Orlen copied your channel sign-ins from the file you opened to this computer. Open a channel to check. If "
        "a service asks you to confirm this computer, that's its own device check. A file can't skip it.";

    // A store that did not answer in time: nothing was saved.
    struct NotAnswered : std::runtime_error {
        static constexpr const char* domain = "orlen";
        static constexpr int code = 6;
        NotAnswered()
            : std::runtime_error(
                  "A channel's saved sign-in did not answer in time, so nothing was saved. Try again in a moment.") {}
    };

    // The pass phrase card of an export: typed text, the generated code
    // asked for, or nothing (cancelled).
    struct Phrase {
        enum class Kind { typed, generated, cancelled };
        Kind kind = Kind::cancelled;
        std::string text;
    };
    class Cards : public SignInSyncFlows::Cards {
    public:
        virtual Phrase askNewPhrase(const std::string& title, const std::string& message,
                                    const std::string& alternate) = 0;
    };
    // The file choosers; each answers once, with none when cancelled.
    class Files {
    public:
        virtual ~Files() = default;
        virtual void save(const std::string& title, const std::string& name,
                          std::function<void(std::optional<std::filesystem::path>)> chosen) = 0;
        virtual void open(const std::string& title,
                          std::function<void(std::optional<std::filesystem::path>)> chosen) = 0;
    };

    using Jars = std::vector<SignInBundle::Jar>;
    using ExportResult = std::expected<SignInSealing::ExportResult, std::exception_ptr>;
    using ImportResult = std::expected<int, std::exception_ptr>;

    struct Parts {
        AccountSession& account;
        Cards& cards;
        SignInSyncFlows::Clipboard& clipboard;
        Files& files;
        // Every channel's jar with its website data; none when a store did not answer.
        std::function<void(std::function<void(std::optional<Jars>)>)> collect;
        // Opens and applies a sealed bundle (ChannelSignIns::importBundle).
        std::function<void(std::string passphrase, Bytes sealed, std::string source,
                           std::function<void(ImportResult)> done)>
            importBundle;
        std::string host;
        std::function<double()> now;
    };

    explicit SignInFileFlows(Parts parts);
    ~SignInFileFlows();
    SignInFileFlows(const SignInFileFlows&) = delete;
    SignInFileFlows& operator=(const SignInFileFlows&) = delete;

    void exportFlow();
    void importFlow();
    // Captures, seals without a budget and writes `path` whole, mode 0600.
    void exportTo(SignInSealing::Sealing sealing, const std::filesystem::path& path,
                  std::function<void(ExportResult)> completion);

    // The pass phrase for an export, asked until it is good; none when cancelled.
    std::optional<std::string> phraseForExport();
    // Whether a typed pass phrase is long enough: 12 letters or digits once
    // reduced to its canonical form.
    static bool longEnough(const std::string& phrase);
    // "Saved sign-ins for 1 channel." / "Saved sign-ins for 0 channels."
    static std::string savedTitle(int channels);
    // Where the applied sign-ins came from: the signed-in account, else "file".
    std::string importSource() const;
    // The text of an error as the user reads it.
    static std::string sentence(const std::exception_ptr& error);

private:
    Parts parts_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SerialQueue worker_{"sign-ins file"};
};

}  // namespace orlen
