#pragma once
// The periodic check for a feature that reads its capability off in this
// process: at most once every 30 seconds (start to start, one question in
// flight) it asks a fresh copy whether the permissions are held, logs the
// answer, and when the copy holds them all hands over to the quiet restart
// (which never presents the window from here). A tick that reads the
// capability held ends the restart back-offs and loss marks instead. Without
// the fresh-copy check installed it never asks. Main loop only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "PermissionKit/QXFreshCopy.hpp"

namespace qx {

class QXForcedWindowSwitch;
class QXLossNotice;
class QXPermissionWizard;

class StaleRecheck {
public:
    static constexpr double interval = 30;
    static constexpr const char* linePrefix = "stale-recheck: capability off here; a fresh copy reads ";

    StaleRecheck(QXPermissionWizard& wizard, QXForcedWindowSwitch& forced, QXLossNotice& loss);
    ~StaleRecheck();

    // `now`: seconds since 1970; `log` receives each line.
    void tick(bool capable, double now, std::function<void(const std::string&)> log = {});

    const std::optional<double>& lastAsk() const { return lastAsk_; }
    bool asking() const { return asking_; }

    // Pure rules.
    static bool due(bool capable, std::optional<double> lastAsk, double now);
    // The line for a fresh copy's answer about `ids`.
    static std::string answerLine(const std::vector<std::string>& ids,
                                  const std::optional<QXFreshCopy::Readings>& answer);

private:
    void answered(const std::optional<QXFreshCopy::Readings>& answer,
                  const std::function<void(const std::string&)>& log);
    QXPermissionWizard& wizard_;
    QXForcedWindowSwitch& forced_;
    QXLossNotice& loss_;
    std::optional<double> lastAsk_;
    bool asking_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
