#pragma once
// One channel's hunt for a film and its verdict: cycles that close an
// overlay, pass a profile picker, press the Play control or open a title,
// back out of purchase pages and the account's own settings, then hold a
// playing film and judge whether it is the channel's own picture. Every
// channel ends with exactly one last line: the measurement, or
// "<id>: NOT MEASURED after N hop(s): <text>; page <host>".
//
// The hunt reads the page through `Page` (the sweep's toolbox over the
// channel page on screen), afresh at every step. Main loop only.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/MainTask.hpp"
#include "PlaybackVerify/PlaybackSweep.hpp"
#include "RemoteHost/RemoteNav.hpp"

namespace orlen::Playback {

class SweepHunt {
public:
    static constexpr int pressesPerAttempt = 5;
    static constexpr int closesPerChannel = 2;
    static constexpr double advanceShare = 0.8;
    static constexpr double afterClose = 3, afterProfile = 4, afterOpen = 10, afterPurchase = 4;
    static constexpr double beforeHold = 25, holdStep = 5;
    static constexpr double filmAfterPlay = 40, filmAfterOpen = 20;

    using Address = PlaybackSweep::Address;
    // The channel page on screen, as the hunt reads and presses it.
    class Page {
    public:
        virtual ~Page() = default;
        virtual bool shown() const = 0;
        virtual double monotonic() const = 0;
        virtual Address address() const = 0;
        virtual MainTask<bool> arrived(std::string channel) = 0;
        virtual MainTask<RemoteNav::Collected> collect() = 0;
        virtual MainTask<Unit> census(RemoteNav::Collected page, std::string channel, std::string step) = 0;
        // The `<html lang>` of the page, empty when it has none.
        virtual MainTask<std::string> language() = 0;
        virtual MainTask<PlaybackSweep::Fingerprint> fingerprint() = 0;
        virtual MainTask<bool> press(SpatialNav::Target target, std::string channel, std::string verb) = 0;
        virtual MainTask<Unit> back() = 0;
        virtual MainTask<bool> waitForFilm(double seconds) = 0;
        virtual MainTask<PlaybackSweep::Sample> quality() = 0;
        virtual MainTask<std::string> videoCensus() = 0;
        virtual MainTask<Unit> sleep(double seconds) = 0;
        virtual void note(const std::string& line) = 0;
    };

    struct Channel {
        std::string id;
        // The host of the channel's start page in the catalogue (may be empty).
        std::string host;
    };
    // `preference`: the household's profile names, highest first;
    // `owner`: the first name the paid-stop text speaks of.
    SweepHunt(Page& page, Channel channel, double hold, std::vector<std::string> preference, std::string owner);

    // Runs until the channel's last line is written.
    MainTask<Unit> run();

    // Another address, or item counts 3 or more apart.
    static bool changed(const PlaybackSweep::Fingerprint& before, const PlaybackSweep::Fingerprint& after);
    // An English `<html lang>` ("en", "en-GB"), or none given.
    static bool readableLanguage(const std::string& lang);

private:
    enum class Next { cycle, measure, end };
    struct HoldResult {
        bool stopped = false;
        PlaybackSweep::Sample end;
        double advance = 0;
    };

    MainTask<Next> cycle();
    MainTask<Next> measure();
    MainTask<HoldResult> holdFrom(double t0);
    // The hold stopped, ended still, or ran short of its share.
    bool shortRun(const HoldResult& h) const;
    // The media seconds it ran, at least 0, whole.
    static std::string ran(const HoldResult& h);
    // Retry once with the failure text, else the last line.
    Next retryOrEnd(const std::string& failure);
    void notMeasured(const std::string& text);
    std::string whyOr(const std::string& fallback) const;
    std::string attemptLine() const;

    Page& page_;
    Channel channel_;
    double hold_;
    std::vector<std::string> preference_;
    std::string owner_;

    int attempt_ = 1;
    bool secondAttemptUsed_ = false;
    bool profileChosen_ = false;
    std::string why_;
    std::string reason_ = "nothing on the page started a film";
    int hops_ = 0;
    int presses_ = 0;
    int dismissals_ = 0;
    std::set<std::string> tried_;
    std::set<std::string> swallowed_;
    std::vector<std::string> lastLabels_;
};

}  // namespace orlen::Playback
