#pragma once
// The steps of every permission request: show nothing in a tool run (say so in
// a decision line), nothing when the grant reads true, and, when it reads
// false, ask a freshly started copy of the application first, because this
// process may simply not see a grant the system already holds. The wizard
// (above this layer) carries out what the steps need of it through
// QXRequestHost.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

class QXRequestHost {
public:
    virtual ~QXRequestHost() = default;
    // This run is a tool run (an argument beginning "--", or a build copy's tool folder).
    virtual bool isToolRun() const = 0;
    // One wizard decision line to the logs.
    virtual void emitDecision(const std::string& line) = 0;
    // Both the fresh-copy question and the background restart are installed.
    virtual bool freshCheckInstalled() const = 0;
    // The id of the configured permission whose pane is `pane`, or none.
    virtual std::optional<std::string> permissionID(std::string_view pane) const = 0;
    // Asks a fresh copy about the permission on `pane`; `done` runs later on
    // the main loop with its reading (none: no answer).
    virtual void askFresh(std::string_view pane, std::function<void(std::optional<bool> held)> done) = 0;
    // A fresh copy holds the grant this one cannot see: restarts quietly;
    // answers whether a restart was made.
    virtual bool restartForUnseen(std::string_view pane) = 0;
    // Brings the person to where the grant is given.
    virtual void openPane(std::string_view pane) = 0;
};

struct QXPermissionRequest {
    using Reading = std::function<bool()>;
    using Prompt = std::function<void()>;

    static constexpr std::string_view freshGaveNoAnswerLine = "fresh copy gave no answer; asking anyway";

    // "tool run: no dialog for <pane> (read on|off silently)".
    static std::string toolRunLine(std::string_view pane, bool reading);

    // The request steps for `pane` with its reading and the system prompt.
    // A fresh copy that gives no answer no longer leaves the request without
    // effect: the prompt runs, with a decision line saying why.
    static void askOnlyWhenMissing(QXRequestHost& host, std::string_view pane, Reading silent, Prompt prompt);
};

}  // namespace qx
