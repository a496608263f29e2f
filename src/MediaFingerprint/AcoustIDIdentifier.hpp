#pragma once
// Names the recording in a music file: by the file's own tags when they name
// the track, else by its sound, fingerprinted and looked up at AcoustID, a
// match taken only when its score reaches a gate (0.85 by default). Every
// decision is one line "ORLEN_ACOUSTID ..." in the log: the record of why a
// track was or was not named by its sound.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "MediaMetadata/AcoustID.hpp"
#include "MediaMetadata/Recording.hpp"
#include "MediaTags/AudioTags.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

class AcoustIDIdentifier final : public RecordingIdentifier {
public:
    // Tag texts, lower-cased, that never name anything.
    static constexpr std::array<std::string_view, 11> placeholderWords = {
        "unknown", "unknown album", "unknown artist", "untitled", "various", "various artists",
        "va",      "n/a",           "none",           "track",    "audio"};

    // An identifier with a client of the environment's ACOUSTID_CLIENT_KEY and
    // the default gate; none without a usable key.
    static std::shared_ptr<AcoustIDIdentifier> make(const std::string& appName, const std::string& version,
                                                    const EnvMap& environment, AcoustID::Setup setup);
    AcoustIDIdentifier(std::unique_ptr<AcoustID> client, double gate = AcoustID::defaultGate);

    // "not a local file" (no line) for a path that is not a readable file,
    // the tags' answer when they name the track, else identify(path, label)
    // with the path's last component.
    RecordingIdentification identify(const std::string& path) noexcept override;
    // The lookups end with `stop` (the fingerprint of the file at hand is
    // still taken).
    void setStop(std::shared_ptr<const StopFlag> stop) override {
        if (client_) client_->setStop(std::move(stop));
    }
    // By sound alone; `label` names the file in the lines.
    RecordingIdentification identify(const std::string& path, const std::string& label) noexcept;

    // "ORLEN_ACOUSTID " + line on standard error (the journal).
    static void log(std::string_view line);
    // A title that names something, and an artist (or else an album artist).
    static bool usable(const AudioTags& tags);
    // The trimmed text when it names something: not blank, not a placeholder
    // word, not "track", "audio" or "untitled" with an optional number, and
    // holding a letter or a number.
    static std::optional<std::string> real(const std::optional<std::string>& text);
    // The file's tags, by the reader its extension picks; none when it
    // cannot be opened, no reader takes it, or the read fails.
    static std::optional<AudioTags> localTags(const std::string& path);

private:
    std::unique_ptr<AcoustID> client_;
    double gate_;
};

}  // namespace orlen
