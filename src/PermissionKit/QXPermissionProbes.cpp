/*
 * Works out which pane to name and how long capture readings may stay stale, and binds each grant
 * request to its pane, reading and prompt. The requests all go through
 * QXPermissionRequest::askOnlyWhenMissing, which may call their lambdas after the request has
 * returned. Those lambdas capture this, so the probes and the services they refer to must outlive
 * a pending fresh-copy answer.
 */
#include "PermissionKit/QXPermissionProbes.hpp"

#include <algorithm>

namespace qx {

std::string QXPermissionProbes::paneFor(std::string_view pane, bool listenDenied, bool accessibilityOn) {
    if (pane == Pane::accessibility && listenDenied && accessibilityOn) return std::string(Pane::inputMonitoring);
    return std::string(pane);
}

double QXPermissionProbes::screenCaptureSettleRemaining(double uptime, std::optional<double> sinceLogin) const {
    // With uptime 100 and a login 40 seconds ago, 140 of the 180 seconds remain; a login reading
    // of 500 is capped at 100, leaving 80.
    const double elapsed = std::min(sinceLogin.value_or(uptime), uptime);
    return std::max(0.0, screenCaptureSettleSeconds - elapsed);
}

void QXPermissionProbes::requestAccessibilityPrompt() {
    QXPermissionRequest::askOnlyWhenMissing(s_.host, Pane::accessibility, [this] { return accessibility(); },
                                            [this] { s_.prompts.pointer(); });
}

void QXPermissionProbes::requestPostEventPrompt() {
    // Shares the Accessibility pane and prompt, but here pointerRoute() reading true is what stops
    // the request.
    QXPermissionRequest::askOnlyWhenMissing(s_.host, Pane::accessibility, [this] { return pointerRoute(); },
                                            [this] { s_.prompts.pointer(); });
}

void QXPermissionProbes::requestScreenRecordingPrompt() {
    QXPermissionRequest::askOnlyWhenMissing(s_.host, Pane::screenRecording, [this] { return screenRecording(); },
                                            [this] {
                                                s_.host.emitDecision(std::string(noPromptLine) +
                                                                     std::string(Pane::screenRecording));
                                            });
}

void QXPermissionProbes::requestInputMonitoringPrompt() {
    QXPermissionRequest::askOnlyWhenMissing(s_.host, Pane::inputMonitoring, [this] { return remoteAccess(); },
                                            [this] { s_.prompts.remote(); });
}

}  // namespace qx
