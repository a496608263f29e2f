/*
 * Decides whether a missing grant leads to a prompt, a restart or an opened pane. A fresh copy is
 * consulted only when the host has that check installed and knows the pane; otherwise a false
 * reading goes straight to the prompt. The fresh answer comes back through a callback, which
 * finishes the request.
 */
#include "PermissionKit/QXPermissionRequest.hpp"

namespace qx {

std::string QXPermissionRequest::toolRunLine(std::string_view pane, bool reading) {
    return "tool run: no dialog for " + std::string(pane) + " (read " + (reading ? "on" : "off") + " silently)";
}

void QXPermissionRequest::askOnlyWhenMissing(QXRequestHost& host, std::string_view pane, Reading silent,
                                             Prompt prompt) {
    if (host.isToolRun()) {
        host.emitDecision(toolRunLine(pane, silent()));
        return;
    }
    const bool reading = silent();
    if (host.freshCheckInstalled() && host.permissionID(pane)) {
        if (reading) return;
        // The callback can run after this call returns, so it owns the pane text and both
        // functions; host is held by reference and must outlive it.
        host.askFresh(pane, [&host, pane = std::string(pane), silent = std::move(silent),
                             prompt = std::move(prompt)](std::optional<bool> held) {
            // The grant may have arrived while the fresh copy was answering, so it is read again
            // before anything is shown.
            if (silent()) return;
            if (!held) {
                host.emitDecision(std::string(freshGaveNoAnswerLine));
                prompt();
                return;
            }
            if (!*held) {
                prompt();
                return;
            }
            if (!host.restartForUnseen(pane)) host.openPane(pane);
        });
        return;
    }
    if (!reading) prompt();
}

}  // namespace qx
