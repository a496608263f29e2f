#pragma once
// The grant card's vocabulary: the four panes a card can stand for, with
// their links and titles, the two modes (the password prompt is open; no
// prompt came, so the person runs the command), the two looks and the rule
// that picks one, the look adjustments of particular products, and the
// observable model both looks draw, with the texts derived from it. The model
// also mirrors the grant route's state, so the badge follows the prompt and a
// failed route's sentence shows on the card. Main loop only.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <glibmm/refptr.h>

#include "PermissionKit/GrantRoute.hpp"
#include "Platform/Published.hpp"
#include "QXMenuKit/QXColor.hpp"

namespace Gdk {
class Paintable;
}

namespace qx {

enum class QXDragPane { accessibility, screenRecording, inputMonitoring, fullDiskAccess };

struct QXDragPanes {
    static constexpr std::array<QXDragPane, 4> allCases{QXDragPane::accessibility, QXDragPane::screenRecording,
                                                         QXDragPane::inputMonitoring, QXDragPane::fullDiskAccess};
    static std::string_view rawValue(QXDragPane pane);
    // Exactly the four raw values.
    static std::optional<QXDragPane> fromRawValue(std::string_view raw);
    // The pane's link, the same opaque text the permission records carry.
    static std::string_view settingsURL(QXDragPane pane);
    // The first pane whose link equals `url`; none for any other link.
    static std::optional<QXDragPane> fromSettingsURL(std::string_view url);
    static std::string_view title(QXDragPane pane);
    // The grant route family a pane's card drives: the pointer's for
    // accessibility, the remote's for input monitoring, none for the others.
    enum class Family { none, pointer, remote };
    static Family family(QXDragPane pane);
};

enum class QXDragMode { add, notInList };

enum class QXDragStyle { card, glass };

struct QXDragStyles {
    static constexpr QXDragStyle fleetStyle = QXDragStyle::glass;
    // A style may be set as PermissionsSettings::dragPanelStyle.
    static std::string_view rawValue(QXDragStyle style);
    static std::optional<QXDragStyle> fromRawValue(std::string_view raw);
    // An explicit style wins; else a stored "card" gives the card look and
    // any other text, or none, the glass look.
    static QXDragStyle resolvedStyle(std::optional<QXDragStyle> explicitStyle, const std::optional<std::string>& setting);
};

struct QXDragSkin {
    double cornerScale = 1.0;
    bool alwaysDark = false;
    std::optional<std::uint32_t> groundHex;

    static QXDragSkin standardSkin() { return {}; }
    static QXDragSkin corvel() { return {0.7, true, 0x15171Fu}; }
    // The second skinned bundle's default (PermissionsSettings::dragPanelSkinnedBundle names another).
    static constexpr const char* corvelDesktop = "com.marivone.corveldesktop";
    // The Corvel skin for "com.marivone.corveldesktop" and for `skinnedBundle`;
    // the standard skin for every other identifier and for none.
    static QXDragSkin forBundle(const std::optional<std::string>& bundleID,
                                std::string_view skinnedBundle = corvelDesktop);

    bool operator==(const QXDragSkin&) const = default;
};

// The accent colour asked with the dark flag.
using QXAccent = std::function<QXColor(bool dark)>;

class QXDragHelperModel : public orlen::Observable {
public:
    using RouteState = GrantRoute::State;

    struct Fields {
        std::string appName;
        std::string paneTitle;
        QXDragMode mode = QXDragMode::add;
        // What the command tile drags and copies: the grant route's terminal
        // command; empty when the pane has no route (nothing to drag).
        std::string command;
        Glib::RefPtr<Gdk::Paintable> icon;
        QXAccent accent;
        QXDragSkin skin;
    };
    explicit QXDragHelperModel(Fields fields);
    ~QXDragHelperModel() override;

    const std::string& appName() const { return f_.appName; }
    const std::string& paneTitle() const { return f_.paneTitle; }
    QXDragMode mode() const { return f_.mode; }
    // The prompt cannot open after all: notifies the looks.
    void setMode(QXDragMode mode) {
        if (mode == f_.mode) return;
        f_.mode = mode;
        noteChange();
    }
    const std::string& command() const { return f_.command; }
    const Glib::RefPtr<Gdk::Paintable>& icon() const { return f_.icon; }
    const QXDragSkin& skin() const { return f_.skin; }
    // The accent asked with `dark`, every component a finite number in 0..1.
    QXColor accent(bool dark) const;

    // The grant has arrived: every change notifies the looks.
    orlen::Published<bool> granted{this, false};
    // The grant route's state and sentence while a route drives the card.
    orlen::Published<std::optional<RouteState>> routeState{this};
    orlen::Published<std::string> routeSentence{this};

    // A route state that ended without the grant.
    static bool isFailure(RouteState state);
    bool routeFailed() const { return !granted.get() && routeState.get() && isFailure(*routeState.get()); }

    std::string headline() const;
    std::string glassLine() const;
    std::string accessibilityHeadline() const;
    // The second line of a look: a failed route's sentence, else `glassLine`.
    std::string secondLine() const;
    // The card's headline line: a failed route's sentence, else `headline`.
    std::string cardLine() const;

private:
    Fields f_;
};

}  // namespace qx
