#pragma once
// One permission the application asks for: its copy (what the person gains,
// three concrete lines, what the application never does with the grant, what
// skipping costs), the pane that holds the grant, the capability reading, an
// optional second reading of the pane's checkbox, and the request. Immutable;
// identified by `id`, which keys the record file, skip marks, decision lines
// and a fresh copy's answers.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionKit/QXView.hpp"

namespace qx {

class QXPermission {
public:
    using Probe = std::function<bool()>;
    using Request = std::function<void()>;

    // The copy passes the pane wording rule (`paneWord`) with `paneName`, the
    // Accessibility pane's name when the record is built.
    QXPermission(std::string id, std::string title, std::string benefit, std::vector<std::string> bullets,
                 std::string boundary, std::string settingsURL, Probe probe, Probe checkboxProbe, Request request,
                 bool isOptional, std::optional<std::string> costOfSkipping, std::vector<std::string> rowsToTick,
                 std::optional<std::string> rowNote, bool rowsAreAllRequired,
                 std::optional<std::string> dialogImageName, QXViewMaker hero, bool requiresManualDrag,
                 bool restartsOnStaleGrant,
                 std::string_view paneName = QXPermissionProbes::accessibilityPaneName);

    // A copy that differs only in its capability reading.
    QXPermission replacingProbe(Probe probe) const;

    const std::string& id() const { return id_; }
    const std::string& title() const { return title_; }
    const std::string& benefit() const { return benefit_; }
    const std::vector<std::string>& bullets() const { return bullets_; }
    const std::string& boundary() const { return boundary_; }
    const std::string& settingsURL() const { return settingsURL_; }
    const Probe& probe() const { return probe_; }
    const Probe& checkboxProbe() const { return checkboxProbe_; }
    const Request& request() const { return request_; }
    bool isOptional() const { return isOptional_; }
    const std::optional<std::string>& costOfSkipping() const { return costOfSkipping_; }
    const std::vector<std::string>& rowsToTick() const { return rowsToTick_; }
    const std::optional<std::string>& dialogImageName() const { return dialogImageName_; }
    const QXViewMaker& hero() const { return hero_; }
    bool requiresManualDrag() const { return requiresManualDrag_; }
    bool rowsAreAllRequired() const { return rowsAreAllRequired_; }
    const std::optional<std::string>& rowNote() const { return rowNote_; }
    bool restartsOnStaleGrant() const { return restartsOnStaleGrant_; }

    // The name of the permission's pane here: the Input Monitoring pane's when
    // the Accessibility pane sends the person there, the Accessibility pane's
    // name for that pane, else the title.
    std::string paneTitle() const;
    std::string paneTitle(bool listenDenied, bool accessibilityTrusted, std::string_view paneName) const;

    // The wording rule: on the Accessibility pane, and when its name is not
    // "Accessibility", every whole word "Accessibility" becomes the name.
    static std::string paneWord(const std::string& text, std::string_view pane, std::string_view name);

    // The picture `name` for one appearance among `images`: "<name>-dark.png"
    // (or "-light.png"), else "<name>.png"; none when neither is a file.
    static std::optional<std::filesystem::path> resolveDialogImage(const std::string& name, bool dark,
                                                                   const std::filesystem::path& images);

private:
    std::string id_;
    std::string title_;
    std::string benefit_;
    std::vector<std::string> bullets_;
    std::string boundary_;
    std::string settingsURL_;
    Probe probe_;
    Probe checkboxProbe_;
    Request request_;
    bool isOptional_;
    std::optional<std::string> costOfSkipping_;
    std::vector<std::string> rowsToTick_;
    std::optional<std::string> dialogImageName_;
    QXViewMaker hero_;
    bool requiresManualDrag_;
    bool rowsAreAllRequired_;
    std::optional<std::string> rowNote_;
    bool restartsOnStaleGrant_;
    std::string paneName_;
};

}  // namespace qx
