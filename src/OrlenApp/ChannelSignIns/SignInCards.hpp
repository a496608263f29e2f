#pragma once
// The sign-in sync's cards as the menu kit's, over the active window, and
// the sign-in code offered on the clipboard as a secret.
#include <memory>
#include <string>

#include "ChannelSignIns/SignInFileFlows.hpp"
#include "ChannelSignIns/SignInSyncFlows.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDialogContent.hpp"

namespace qx {
class QXDialog;
}

namespace orlen {

class SignInCards final : public SignInFileFlows::Cards {
public:
    explicit SignInCards(qx::QXDialog& dialogs) : dialogs_(dialogs) {}

    void notice(const std::string& title, const std::string& message) override;
    bool showCode(const std::string& title, const std::string& message, const std::string& verb,
                  const std::string& code) override;
    std::optional<std::string> askSecret(const std::string& title, const std::string& message,
                                         const std::string& verb, const std::string& placeholder) override;
    std::optional<bool> choose(const std::string& title, const std::string& message, const std::string& verb,
                               const std::string& alternate) override;
    bool confirm(const std::string& title, const std::string& message, const std::string& verb) override;
    SignInFileFlows::Phrase askNewPhrase(const std::string& title, const std::string& message,
                                         const std::string& alternate) override;

    // What the cards say.
    static qx::QXDialogContent codeContent(const std::string& title, const std::string& message,
                                           const std::string& verb, const std::string& code);
    static qx::QXDialogContent secretContent(const std::string& title, const std::string& message,
                                             const std::string& verb, const std::string& placeholder);
    static qx::QXDialogContent chooseContent(const std::string& title, const std::string& message,
                                             const std::string& verb, const std::string& alternate);
    static qx::QXDialogContent newPhraseContent(const std::string& title, const std::string& message,
                                                const std::string& alternate);
    static qx::QXDialogContent confirmContent(const std::string& title, const std::string& message,
                                              const std::string& verb);

private:
    qx::QXDialog& dialogs_;
};

// The display's clipboard. The text goes with the hint that tells clipboard
// managers to keep it out of their history ("x-kde-passwordManagerHint":
// "secret"), and is cleared after `keep` seconds while it is still ours.
class SecretClipboard final : public SignInSyncFlows::Clipboard {
public:
    static constexpr double keep = 60;
    ~SecretClipboard() override;
    void offerSecret(const std::string& text) override;

private:
    MainQueue::Timer clear_;
};

// The desktop's file choosers over the active window.
class NativeFiles final : public SignInFileFlows::Files {
public:
    void save(const std::string& title, const std::string& name,
              std::function<void(std::optional<std::filesystem::path>)> chosen) override;
    void open(const std::string& title, std::function<void(std::optional<std::filesystem::path>)> chosen) override;
};

}  // namespace orlen
