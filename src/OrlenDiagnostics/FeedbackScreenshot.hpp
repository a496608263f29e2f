#pragma once
// A screenshot made ready for the feedback service: a JPEG that already fits
// goes as it is; anything else is decoded at most once, bounded to the long
// edge while it loads (JPEG's own scaled decoding), turned upright by its
// orientation tag, flattened over white and encoded as JPEG in at most five
// attempts until one fits the byte budget. And the upload's failure, whose
// summary travels in the report.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct ScreenshotUploadError {
    enum class Kind { http, network, appKeyMissing, missingID };
    Kind kind = Kind::network;
    int status = 0;       // http: the status; 0 when the answer was no HTTP
    std::string message;  // network: what went wrong, in the HTTP client's fixed words

    static ScreenshotUploadError http(int status) { return {Kind::http, status, {}}; }
    static ScreenshotUploadError network(std::string message) { return {Kind::network, 0, std::move(message)}; }
    static ScreenshotUploadError appKeyMissing() { return {Kind::appKeyMissing, 0, {}}; }
    static ScreenshotUploadError missingID() { return {Kind::missingID, 0, {}}; }

    // One line: "HTTP 413", "network error (timed out)", "Feedback.appKey is
    // not set", "the hub answered without a screenshot id".
    std::string summary() const;

    bool operator==(const ScreenshotUploadError&) const = default;
};

struct FeedbackScreenshot {
    static constexpr int defaultLongEdge = 1600;
    static constexpr std::size_t defaultBudget = 1'500'000;
    static constexpr int smallestLongEdge = 64;
    static constexpr std::size_t smallestBudget = 16'000;
    static constexpr int maxAttempts = 5;

    // One encode: the picture's long edge, the JPEG quality (percent) and
    // the bytes it gave.
    struct Attempt {
        int edge = 0;
        int quality = 0;
        std::size_t bytes = 0;

        bool operator==(const Attempt&) const = default;
    };

    struct Preparation {
        // What to upload; none when the input is no readable image or no
        // JPEG could be made.
        std::optional<std::string> bytes;
        // True when the input went unchanged (a JPEG within both bounds).
        bool passedThrough = false;
        std::vector<Attempt> attempts;
    };

    // What the image's header says, read without decoding its pixels.
    struct Probe {
        std::string format;  // the loader's name: "jpeg", "png"...
        int width = 0;
        int height = 0;
    };
    static std::optional<Probe> probe(std::string_view bytes);

    // The bounds as given, raised to the smallest allowed; the defaults when
    // not given.
    static int longEdgeBound(std::optional<int> given);
    static std::size_t budgetBound(std::optional<std::size_t> given);
    // The next attempt's edge: three quarters of this one, but not below 320
    // unless this one already is, and never above this one.
    static int nextEdge(int edge);

    static Preparation prepare(std::string_view bytes, std::optional<int> maxLongEdge = std::nullopt,
                               std::optional<std::size_t> maxBytes = std::nullopt);
    // The bytes of `prepare`.
    static std::optional<std::string> preparedScreenshot(std::string_view bytes,
                                                         std::optional<int> maxLongEdge = std::nullopt,
                                                         std::optional<std::size_t> maxBytes = std::nullopt);
};

}  // namespace orlen
