#include "ChannelSignIns/SignInFileFlows.hpp"

#include <glib.h>

#include "ChannelKeys/SignInPhrase.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/SignInBinding.hpp"
#include "OrlenApp/Ledger/AccountEnvelopeDocument.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "SignInSync/SignInProvenance.hpp"

namespace orlen {

SignInFileFlows::SignInFileFlows(Parts parts) : parts_(std::move(parts)) {}

SignInFileFlows::~SignInFileFlows() { *alive_ = false; }

bool SignInFileFlows::longEnough(const std::string& phrase) {
    const std::string canonical = SignInPhrase::normalize(phrase);
    return static_cast<std::size_t>(g_utf8_strlen(canonical.c_str(), static_cast<gssize>(canonical.size()))) >=
           minimumPhrase;
}

std::string SignInFileFlows::savedTitle(int channels) {
    return "Saved sign-ins for " + std::to_string(channels) + (channels == 1 ? " channel." : " channels.");
}

std::string SignInFileFlows::sentence(const std::exception_ptr& error) { return AccountEnvelopeDocument::sentence(error); }

std::string SignInFileFlows::importSource() const {
    if (parts_.account.token())
        if (auto account = SignInBinding::accountOf(parts_.account.email())) return *account;
    return SignInProvenance::fromFile;
}

std::optional<std::string> SignInFileFlows::phraseForExport() {
    for (;;) {
        Phrase phrase = parts_.cards.askNewPhrase(protectTitle, protectMessage, generatedVerb);
        if (phrase.kind == Phrase::Kind::cancelled) return std::nullopt;
        if (phrase.kind == Phrase::Kind::generated) {
            const std::string code = SignInPhrase::generate();
            if (!parts_.cards.showCode(fileCodeTitle, fileCodeMessage, SignInSyncFlows::codeVerb, code))
                return std::nullopt;
            parts_.clipboard.offerSecret(code);
            return code;
        }
        if (phrase.text.empty()) return std::nullopt;
        if (!longEnough(phrase.text)) {
            parts_.cards.notice(tooShortTitle, tooShortMessage);
            continue;
        }
        auto again = parts_.cards.askSecret(againTitle, againMessage, "Continue", "");
        if (!again) return std::nullopt;
        if (*again != phrase.text) {
            parts_.cards.notice(mismatchTitle, mismatchMessage);
            continue;
        }
        return phrase.text;
    }
}

void SignInFileFlows::exportFlow() {
    auto phrase = phraseForExport();
    if (!phrase) return;
    std::weak_ptr<bool> life = alive_;
    parts_.files.save(saveTitle, defaultName, [this, life, phrase = *phrase](std::optional<std::filesystem::path> path) {
        if (life.expired() || !path) return;
        exportTo(SignInSealing::Passphrase{phrase}, *path, [this, life](ExportResult result) {
            if (life.expired()) return;
            if (!result) return parts_.cards.notice(saveFailedTitle, sentence(result.error()));
            parts_.cards.notice(savedTitle(result->channels), savedMessage);
        });
    });
}

void SignInFileFlows::exportTo(SignInSealing::Sealing sealing, const std::filesystem::path& path,
                               std::function<void(ExportResult)> completion) {
    std::weak_ptr<bool> life = alive_;
    auto done = [life, completion = std::move(completion)](ExportResult result) {
        MainQueue::post([life, completion, result = std::move(result)] {
            if (!life.expired()) completion(result);
        });
    };
    parts_.collect([this, life, sealing = std::move(sealing), path, done](std::optional<Jars> jars) mutable {
        if (life.expired()) return;
        if (!jars) return done(std::unexpected(std::make_exception_ptr(NotAnswered())));
        worker_.post([jars = std::move(*jars), sealing = std::move(sealing), path, done, host = parts_.host,
                      at = parts_.now()]() mutable {
            try {
                auto [bytes, result] = SignInSealing::seal(std::move(jars), sealing, std::nullopt, host, at);
                // Every streaming session of this computer: for this user alone.
                if (auto failure = AtomicFile::write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                                            bytes.size()),
                                                     0600))
                    throw std::runtime_error("The file could not be written: " + *failure);
                done(result);
            } catch (...) {
                done(std::unexpected(std::current_exception()));
            }
        });
    });
}

void SignInFileFlows::importFlow() {
    std::weak_ptr<bool> life = alive_;
    parts_.files.open(openTitle, [this, life](std::optional<std::filesystem::path> path) {
        if (life.expired() || !path) return;
        auto phrase = parts_.cards.askSecret(unlockTitle, unlockMessage, "Continue", "");
        if (!phrase || phrase->empty()) return;
        auto text = AtomicFile::read(*path);
        if (!text) return parts_.cards.notice(openFailedTitle, "The file could not be read.");
        Bytes sealed(text->begin(), text->end());
        parts_.importBundle(*phrase, std::move(sealed), importSource(), [this, life](ImportResult result) {
            if (life.expired()) return;
            if (!result) return parts_.cards.notice(openFailedTitle, sentence(result.error()));
            parts_.cards.notice(ChannelCloudSync::Copy::pulledTitle(*result), importedMessage);
        });
    });
}

}  // namespace orlen
