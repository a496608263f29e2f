#include "PermissionKit/QXPermission.hpp"

#include "I18n/TimedRegex.hpp"

namespace qx {

namespace {
std::optional<std::string> worded(const std::optional<std::string>& text, std::string_view pane, std::string_view name) {
    if (!text) return std::nullopt;
    return QXPermission::paneWord(*text, pane, name);
}
}  // namespace

QXPermission::QXPermission(std::string id, std::string title, std::string benefit, std::vector<std::string> bullets,
                           std::string boundary, std::string settingsURL, Probe probe, Probe checkboxProbe,
                           Request request, bool isOptional, std::optional<std::string> costOfSkipping,
                           std::vector<std::string> rowsToTick, std::optional<std::string> rowNote,
                           bool rowsAreAllRequired, std::optional<std::string> dialogImageName, QXViewMaker hero,
                           bool requiresManualDrag, bool restartsOnStaleGrant, std::string_view paneName)
    : id_(std::move(id)),
      title_(paneWord(title, settingsURL, paneName)),
      benefit_(paneWord(benefit, settingsURL, paneName)),
      boundary_(paneWord(boundary, settingsURL, paneName)),
      settingsURL_(std::move(settingsURL)),
      probe_(std::move(probe)),
      checkboxProbe_(std::move(checkboxProbe)),
      request_(std::move(request)),
      isOptional_(isOptional),
      costOfSkipping_(worded(costOfSkipping, settingsURL_, paneName)),
      rowsToTick_(std::move(rowsToTick)),
      dialogImageName_(std::move(dialogImageName)),
      hero_(std::move(hero)),
      requiresManualDrag_(requiresManualDrag),
      rowsAreAllRequired_(rowsAreAllRequired),
      rowNote_(worded(rowNote, settingsURL_, paneName)),
      restartsOnStaleGrant_(restartsOnStaleGrant),
      paneName_(paneName) {
    bullets_.reserve(bullets.size());
    for (const auto& b : bullets) bullets_.push_back(paneWord(b, settingsURL_, paneName_));
}

QXPermission QXPermission::replacingProbe(Probe probe) const {
    return QXPermission(id_, title_, benefit_, bullets_, boundary_, settingsURL_, std::move(probe), checkboxProbe_,
                        request_, isOptional_, costOfSkipping_, rowsToTick_, rowNote_, rowsAreAllRequired_,
                        dialogImageName_, hero_, requiresManualDrag_, restartsOnStaleGrant_, paneName_);
}

std::string QXPermission::paneTitle() const {
    return paneTitle(QXPermissionProbes::listenEventDenied(), false, QXPermissionProbes::accessibilityPaneName);
}

std::string QXPermission::paneTitle(bool listenDenied, bool accessibilityTrusted, std::string_view paneName) const {
    if (settingsURL_ == QXPermissionProbes::Pane::accessibility) {
        if (listenDenied && accessibilityTrusted) return "Input Monitoring";
        return std::string(paneName);
    }
    return title_;
}

std::string QXPermission::paneWord(const std::string& text, std::string_view pane, std::string_view name) {
    if (pane != QXPermissionProbes::Pane::accessibility) return text;
    if (name == "Accessibility") return text;
    auto word = orlen::unicode::TimedRegex::compile("\\bAccessibility\\b");
    if (!word) return text;
    return word->replaceAll(text, name).value_or(text);
}

std::optional<std::filesystem::path> QXPermission::resolveDialogImage(const std::string& name, bool dark,
                                                                      const std::filesystem::path& images) {
    std::error_code ec;
    for (const std::string& candidate : {name + (dark ? "-dark" : "-light"), name}) {
        const auto path = images / (candidate + ".png");
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return std::nullopt;
}

}  // namespace qx
