#pragma once
// Still pictures of the kit's controls frozen in a chosen state (open, with a
// highlighted row, with a typed search, on a dimmed page), drawn by the same
// painters as the live controls into a snapshot of a definite size: no
// widget, window, focus or animation. Every text comes from the caller.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QXMenuKit/QXCalendar.hpp"
#include "QXMenuKit/QXDateRules.hpp"
#include "QXMenuKit/QXDialogContent.hpp"
#include "QXMenuKit/QXFieldFace.hpp"
#include "QXMenuKit/QXMenuAction.hpp"
#include "QXMenuKit/QXMenuList.hpp"
#include "QXMenuKit/QXMenuOption.hpp"
#include "QXMenuKit/QXResolved.hpp"

namespace Gtk {
class Snapshot;
}

namespace qx {

// One drawn scene: its size in the kit's points and its drawing from (0, 0).
struct QXStill {
    double width = 0;
    double height = 0;
    bool staticRender = true;  // false only for a live menu render
    std::function<void(Gtk::Snapshot&)> draw;
};

// Takes the style and colour scheme it is drawn in and marks the scene as a
// still render unless `live`.
class QXPreviewStyled {
public:
    using Content = std::function<QXStill(const QXMenuStyle&, ColorScheme)>;
    QXPreviewStyled(bool live, Content content) : live_(live), content_(std::move(content)) {}
    bool live() const { return live_; }
    QXStill render(const QXMenuStyle& style, ColorScheme scheme) const {
        QXStill still = content_(style, scheme);
        still.staticRender = !live_;
        return still;
    }

private:
    bool live_;
    Content content_;
};

struct QXMenuKitPreview {
    // The popups' resolved style: the scheme's theme, the style's material,
    // no increased contrast.
    static QXResolved resolved(const QXMenuStyle& style, ColorScheme scheme) {
        return QXResolved::resolve(style, scheme, false);
    }

    // A picker's face (the selected option's label, else the title) framed to
    // `width`, with its option list open below at max(width, 220).
    template <class V>
    static QXPreviewStyled menu(const std::string& title, const std::vector<QXMenuOption<V>>& options,
                                const V& selection, const std::optional<V>& highlight,
                                const std::optional<std::string>& query, double width, bool live) {
        std::string face = title;
        for (const auto& o : options)
            if (o.value == selection) {
                face = o.label;
                break;
            }
        return menuIndexed(face, QXMenuListIndex<V>::options(options),
                           QXMenuListIndex<V>::position(options, std::optional<V>(selection)),
                           QXMenuListIndex<V>::position(options, highlight), query, width, live);
    }
    // An action menu's button (120 wide) with its list open below (250).
    static QXPreviewStyled actions(const std::vector<QXMenuSection>& sections, const std::string& button,
                                   const std::optional<std::string>& highlight);
    // The drill-down context list (340 wide), with a header row only when
    // titled; `drilled` puts a back chevron before the title.
    static QXPreviewStyled contextMenu(const std::vector<QXMenuSection>& sections,
                                       const std::optional<std::string>& title, bool drilled,
                                       const std::optional<std::string>& highlight);
    // A card centred on the dimmed page, exactly the page's size.
    static QXPreviewStyled dialog(const QXDialogContent& content, double pageWidth, double pageHeight);
    // The card alone at its own size.
    static QXPreviewStyled dialogCard(const QXDialogContent& content);
    // A closed field face: a calendar glyph for dates, a clock for times,
    // else a chevron at its end.
    static QXPreviewStyled field(const std::string& text, bool placeholder, bool date, bool time);
    // The date field's face (the date, and " · " and the time of day for
    // date-and-time) above its open popup: the month calendar and, for times,
    // the list of times (4pm to 8pm beside a calendar).
    static QXPreviewStyled calendar(QXDateComponents components, QXInstant selection, QXInstant today,
                                    const QXCalendar& calendar, int step);
    // The month calendar as a sheet shows it, under a heading.
    static QXPreviewStyled sheetCalendar(QXInstant selection, QXInstant today, const QXCalendar& calendar,
                                         const std::string& title);
    // An option list as a sheet shows it, under a heading.
    template <class V>
    static QXPreviewStyled sheetMenu(const std::string& title, const std::vector<QXMenuOption<V>>& options,
                                     const V& selection) {
        return sheetMenuIndexed(title, QXMenuListIndex<V>::options(options),
                                QXMenuListIndex<V>::position(options, std::optional<V>(selection)));
    }
    // An action list as a sheet shows it, under a heading.
    static QXPreviewStyled sheetActions(const std::vector<QXMenuSection>& sections, const std::string& title);

    // The list's search box appears above this many options.
    static constexpr std::size_t searchThreshold = 12;

private:
    static QXPreviewStyled menuIndexed(const std::string& face, std::vector<QXIndexOption> options,
                                       std::optional<std::size_t> selection, std::optional<std::size_t> highlight,
                                       std::optional<std::string> query, double width, bool live);
    static QXPreviewStyled sheetMenuIndexed(const std::string& title, std::vector<QXIndexOption> options,
                                            std::optional<std::size_t> selection);
};

}  // namespace qx
