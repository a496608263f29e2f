/*
 * Builds still pictures of the kit's menus, dialogs, fields and calendars without opening any
 * popup. Each method returns a preview holding a builder that takes a style and a scheme, resolves
 * the theme, measures the parts and fills a QXStill with a size and a draw closure. Sizes are
 * worked out before drawing, so the measuring and painting calls of a picture must receive the
 * same widths, metrics and content. Closures capture by value because they run after the method
 * has returned.
 */
#include "QXMenuKit/QXMenuKitPreview.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXActionList.hpp"
#include "QXMenuKit/QXCalendarView.hpp"
#include "QXMenuKit/QXDialogCard.hpp"
#include "QXMenuKit/QXOptionList.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXPanelSurface.hpp"
#include "QXMenuKit/QXText.hpp"
#include "QXMenuKit/QXTime.hpp"
#include "QXMenuKit/QXTimeListView.hpp"

namespace qx {

namespace {

constexpr double kFaceFont = 15;
constexpr double kRowFont = 15;

// Draws `draw` moved by (x, y).
void at(Gtk::Snapshot& s, double x, double y, const std::function<void(Gtk::Snapshot&)>& draw) {
    // Save and restore bracket the move, so it applies to this drawing alone and nested calls add
    // up their offsets.
    gtk_snapshot_save(s.gobj());
    graphene_point_t p = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(s.gobj(), &p);
    draw(s);
    gtk_snapshot_restore(s.gobj());
}

QXFieldFace openFace(const std::string& text, std::optional<QXGlyph> leading, std::optional<QXGlyph> trailing) {
    QXFieldFace f;
    f.text = text;
    f.leading = leading;
    f.trailing = trailing;
    // Marks the face open, which gives it the focus ring and turns a trailing down chevron
    // upwards.
    f.open = true;
    f.font = kFaceFont;
    return f;
}

QXOptionListMetrics listMetrics(bool sheet) { return {kRowFont, 14, 12, sheet, false}; }
QXActionListMetrics actionMetrics(bool sheet) { return {kRowFont, sheet, false}; }

// A field face `faceWidth` wide, then, 6 below it, a list `listHeight` tall
// padded by 6 on the surface at `listWidth`; `paintList` draws the list from
// its own origin.
QXStill faceOverList(const QXFieldFace& face, double faceWidth, double listWidth, double listHeight, const QXResolved& r,
                     std::function<void(Gtk::Snapshot&)> paintList) {
    const double faceH = face.height();
    QXStill still;
    still.width = std::max(faceWidth, listWidth);
    // Adds the gap of 6 and the surface's padding of 6 above and below the list. A face 38 high
    // over a list of 100 gives 38 + 6 + 100 + 12 = 156.
    still.height = faceH + 6 + listHeight + 12;
    // Copies the face, the theme and the list painter, since the references passed in may be gone
    // when this runs.
    still.draw = [=](Gtk::Snapshot& s) {
        face.paint(s, {0, 0, faceWidth, faceH}, r);
        // The list's offset counts from the still's origin, not the surface's: faceH + 12 is the
        // gap of 6 plus the top padding of 6. With a face 38 high the surface starts at 44 and the
        // list at 50.
        QXPanelSurface::paint(s, {0, faceH + 6, listWidth, listHeight + 12}, r, false,
                              [&](Gtk::Snapshot& c) { at(c, 6, faceH + 12, paintList); });
    };
    return still;
}

// A face over an action list.
QXStill underFace(const QXFieldFace& face, double faceWidth, double listWidth, const std::vector<QXMenuSection>& sections,
                  const std::optional<std::string>& highlight, const QXResolved& r) {
    const QXActionListMetrics m = actionMetrics(false);
    // Measured at the width left inside the padding, 6 on each side, which is also the width it is
    // painted at below.
    const double listH = QXActionList::layout(sections, m, listWidth - 12).height;
    return faceOverList(face, faceWidth, listWidth, listH, r, [=](Gtk::Snapshot& l) {
        QXActionList::paint(l, listWidth - 12, sections, std::nullopt, highlight, r, m);
    });
}

// The heading of the sheet renders: 13 semibold in the theme's muted colour,
// 12 in from each side and 14 down.
struct SheetHeading {
    std::string title;
    QXColor color;
    static constexpr double top = 14, side = 12;
    // Measures the title without a width limit and rounds up. Nothing is added below the text;
    // callers leave their own gap of 4 before the list.
    double height() const { return top + std::ceil(QXText::measure(QXText::layout(title, QXFont::system(13, 600))).height); }
    void paint(Gtk::Snapshot& s, double width) const {
        // Lays the title out again within the side margins; the floor of 1 keeps the limit
        // positive on a very narrow sheet.
        QXPaint::text(s, QXText::layout(title, QXFont::system(13, 600), std::max(1.0, width - 2 * side)), {side, top},
                      color);
    }
};

// The width a sheet gives its list in these renders.
constexpr double kSheetWidth = 360;

}  // namespace

QXPreviewStyled QXMenuKitPreview::menuIndexed(const std::string& faceText, std::vector<QXIndexOption> options,
                                              std::optional<std::size_t> selection,
                                              std::optional<std::size_t> highlight, std::optional<std::string> query,
                                              double width, bool live) {
    // The arguments are copied into the builder, so one preview can be built again for another
    // style or scheme.
    return QXPreviewStyled(live, [=](const QXMenuStyle& style, ColorScheme scheme) {
        const QXResolved r = resolved(style, scheme);
        const QXOptionListMetrics m = listMetrics(false);
        const QXFieldFace face = openFace(faceText, std::nullopt, QXGlyph::chevronDown);
        // The list does not shrink with a narrow face: a width of 180 keeps the face at 180 but
        // gives the list, and so the whole still, 220.
        const double listWidth = std::max(width, 220.0);
        // Takes the same options, query, threshold and metrics as the paint call below; if they
        // differed, the surface would not fit the list.
        const double listH = QXOptionListPaint::stillHeight(listWidth - 12, options, searchThreshold, query, m);
        return faceOverList(face, width, listWidth, listH, r, [=](Gtk::Snapshot& l) {
            QXOptionListPaint::paint(l, listWidth - 12, options, selection, searchThreshold, query, highlight, r, m);
        });
    });
}

QXPreviewStyled QXMenuKitPreview::actions(const std::vector<QXMenuSection>& sections, const std::string& button,
                                          const std::optional<std::string>& highlight) {
    return QXPreviewStyled(false, [=](const QXMenuStyle& style, ColorScheme scheme) {
        // The face is 120 wide and the list 250, so the list sets the width of the picture.
        return underFace(openFace(button, std::nullopt, QXGlyph::chevronDown), 120, 250, sections, highlight,
                         resolved(style, scheme));
    });
}

QXPreviewStyled QXMenuKitPreview::contextMenu(const std::vector<QXMenuSection>& sections,
                                              const std::optional<std::string>& title, bool drilled,
                                              const std::optional<std::string>& highlight) {
    return QXPreviewStyled(false, [=](const QXMenuStyle& style, ColorScheme scheme) {
        const QXResolved r = resolved(style, scheme);
        const QXActionListMetrics m = actionMetrics(false);
        // The surface pads its content by 6 on each side, leaving 328 of the 340.
        constexpr double width = 340, inner = width - 12;
        // The header row: padded 6 above, 12 each side, 2 below; chevron
        // (12 semibold) then 6 then the title (13 semibold, one line).
        double headerH = 0;
        // Made once here and shared with the draw closure, so the title is painted from the very
        // layout that was measured.
        Glib::RefPtr<Pango::Layout> titleLayout;
        if (title) {
            const double chevron = drilled ? 12 + 6 : 0;
            // Takes off the 12 on each side and, when drilled, the chevron's 18: 328 - 24 - 18 =
            // 286.
            titleLayout = QXText::layout(*title, QXFont::system(13, 600), std::max(1.0, inner - 24 - chevron));
            headerH = 6 + std::max(drilled ? 12.0 : 0.0, std::ceil(QXText::measure(titleLayout).height)) + 2;
        }
        const double listH = QXActionList::layout(sections, m, inner).height;
        // The gap of 4 belongs to the header, so without a title the list starts right at the
        // padding.
        const double stackH = (title ? headerH + 4 : 0) + listH;
        QXStill still;
        still.width = width;
        still.height = stackH + 12;
        still.draw = [=](Gtk::Snapshot& s) {
            QXPanelSurface::paint(s, {0, 0, width, stackH + 12}, r, false, [&](Gtk::Snapshot& c) {
                at(c, 6, 6, [&](Gtk::Snapshot& k) {
                    double y = 0;
                    if (title) {
                        // Takes the paddings of 6 and 2 off again, leaving the height shared by
                        // chevron and title: 25 - 8 = 17.
                        const double rowH = headerH - 8;
                        double x = 12;
                        // The chevron is part of the header, so a drilled menu without a title
                        // shows none.
                        if (drilled) {
                            QXPaint::glyph(k, QXGlyph::chevronLeft, {x, 6, 12, rowH}, 12, 2, r.t.muted);
                            x += 12 + 6;
                        }
                        const double th = QXText::measure(titleLayout).height;
                        // Centres the title in the row; it moves down only when the chevron is the
                        // taller of the two.
                        QXPaint::text(k, titleLayout, {x, 6 + (rowH - th) / 2}, r.t.ink);
                        y = headerH + 4;
                    }
                    at(k, 0, y, [&](Gtk::Snapshot& l) {
                        QXActionList::paint(l, inner, sections, std::nullopt, highlight, r, m);
                    });
                });
            });
        };
        return still;
    });
}

QXPreviewStyled QXMenuKitPreview::dialog(const QXDialogContent& content, double pageWidth, double pageHeight) {
    return QXPreviewStyled(false, [=](const QXMenuStyle& style, ColorScheme scheme) {
        const QXResolved r = resolved(style, scheme);
        const QXDialogMetrics m = QXDialogMetrics::make(1, false);
        // The card padded by 32 inside the page, centred.
        const double cardW = std::min(QXDialogCard::maxWidth, std::max(0.0, pageWidth - 64));
        // The width has to be settled first, because the card's height is measured for it. A page
        // 300 wide leaves at most 300 - 64 = 236, and a page narrower than 64 leaves zero.
        const double cardH = QXDialogCard::stillHeight(content, style, r, m, cardW);
        QXStill still;
        still.width = pageWidth;
        still.height = pageHeight;
        still.draw = [=](Gtk::Snapshot& s) {
            QXPaint::roundedFill(s, {0, 0, pageWidth, pageHeight}, 0, QXDialogBackdrop::color());
            // Rounded so the card starts on whole units: a spare width of 65 gives 33 and not
            // 32.5. A card taller than the page gets a negative offset and runs over both edges
            // alike.
            at(s, std::round((pageWidth - cardW) / 2), std::round((pageHeight - cardH) / 2), [&](Gtk::Snapshot& c) {
                QXDialogCard::paintStill(c, content, style, r, m, cardW);
            });
        };
        return still;
    });
}

QXPreviewStyled QXMenuKitPreview::dialogCard(const QXDialogContent& content) {
    return QXPreviewStyled(false, [=](const QXMenuStyle& style, ColorScheme scheme) {
        const QXResolved r = resolved(style, scheme);
        const QXDialogMetrics m = QXDialogMetrics::make(1, false);
        QXStill still;
        still.width = QXDialogCard::maxWidth;
        // With no page around it, the card is measured at its full maximum width, the same width
        // it is painted at.
        still.height = QXDialogCard::stillHeight(content, style, r, m, still.width);
        still.draw = [=](Gtk::Snapshot& s) { QXDialogCard::paintStill(s, content, style, r, m, QXDialogCard::maxWidth); };
        return still;
    });
}

QXPreviewStyled QXMenuKitPreview::field(const std::string& text, bool placeholder, bool date, bool time) {
    return QXPreviewStyled(false, [=](const QXMenuStyle& style, ColorScheme scheme) {
        const QXResolved r = resolved(style, scheme);
        QXFieldFace face;
        face.text = text;
        face.placeholder = placeholder;
        // A date wins when both flags are set, so a date and time field shows the calendar glyph.
        // The chevron is left for fields with neither.
        if (date) face.leading = QXGlyph::calendar;
        else if (time) face.leading = QXGlyph::clock;
        if (!date && !time) face.trailing = QXGlyph::chevronDown;
        face.font = kFaceFont;
        QXStill still;
        still.width = face.naturalWidth();
        still.height = face.height();
        // Copies the still as it is at this point, so its width and height must be set before this
        // line.
        still.draw = [=](Gtk::Snapshot& s) { face.paint(s, {0, 0, still.width, still.height}, r); };
        return still;
    });
}

QXPreviewStyled QXMenuKitPreview::sheetMenuIndexed(const std::string& title, std::vector<QXIndexOption> options,
                                                   std::optional<std::size_t> selection) {
    return QXPreviewStyled(false, [=](const QXMenuStyle& style, ColorScheme scheme) {
        const QXResolved r = resolved(style, scheme);
        const QXOptionListMetrics m = listMetrics(true);
        const SheetHeading heading{title, r.t.muted};
        // The sheet's content is inset by 10 on each side, so the list and heading get 340 of the
        // 360.
        const double inner = kSheetWidth - 20, headH = heading.height();
        const double listH = QXOptionListPaint::stillHeight(inner, options, searchThreshold, std::nullopt, m);
        QXStill still;
        still.width = kSheetWidth;
        // Heading, a gap of 4, then the list, with no surface or padding around them; the draw
        // closure places the list at the same headH + 4.
        still.height = headH + 4 + listH;
        still.draw = [=](Gtk::Snapshot& s) {
            at(s, 10, 0, [&](Gtk::Snapshot& c) {
                heading.paint(c, inner);
                at(c, 0, headH + 4, [&](Gtk::Snapshot& l) {
                    // The last two empty values are the query and the highlight; the height above
                    // was measured without a query as well.
                    QXOptionListPaint::paint(l, inner, options, selection, searchThreshold, std::nullopt, std::nullopt,
                                             r, m);
                });
            });
        };
        return still;
    });
}

QXPreviewStyled QXMenuKitPreview::sheetActions(const std::vector<QXMenuSection>& sections, const std::string& title) {
    return QXPreviewStyled(false, [=](const QXMenuStyle& style, ColorScheme scheme) {
        const QXResolved r = resolved(style, scheme);
        const QXActionListMetrics m = actionMetrics(true);
        const SheetHeading heading{title, r.t.muted};
        const double inner = kSheetWidth - 20, headH = heading.height();
        // The same stack as the option sheet, but the height comes from the action list's own
        // layout at the inner width of 340.
        const double listH = QXActionList::layout(sections, m, inner).height;
        QXStill still;
        still.width = kSheetWidth;
        still.height = headH + 4 + listH;
        still.draw = [=](Gtk::Snapshot& s) {
            at(s, 10, 0, [&](Gtk::Snapshot& c) {
                heading.paint(c, inner);
                at(c, 0, headH + 4, [&](Gtk::Snapshot& l) {
                    QXActionList::paint(l, inner, sections, std::nullopt, std::nullopt, r, m);
                });
            });
        };
        return still;
    });
}

namespace {

// A calendar view held only to be drawn (never shown), with nothing to call.
std::shared_ptr<QXCalendarView> stillCalendar(QXInstant selection, QXInstant today, const QXCalendar& calendar,
                                              bool fixedWidth) {
    // The clock handed in always answers the given day, so the picture does not depend on when it
    // is drawn. Shared ownership lets the draw closure keep the view alive after the builder
    // returns.
    return std::make_shared<QXCalendarView>(QXCalendarInput{selection, calendar, std::nullopt, today}, true,
                                            QXCalendarView::Callbacks{}, fixedWidth, [today] { return today; });
}

}  // namespace

QXPreviewStyled QXMenuKitPreview::calendar(QXDateComponents components, QXInstant selection, QXInstant today,
                                           const QXCalendar& calendar, int step) {
    return QXPreviewStyled(false, [=](const QXMenuStyle& style, ColorScheme scheme) {
        const QXResolved r = resolved(style, scheme);
        const bool both = components == QXDateComponents::dateTime;
        // The locale is fixed, so the date reads the same on every desktop.
        std::string text = QXTime::formatDate(selection, calendar, "en_US");
        if (both) {
            const auto wall = calendar.wall(selection);
            // The time is passed as minutes since midnight in the calendar's own wall time: 16:30
            // becomes 16 × 60 + 30 = 990.
            text += " \u00b7 " + QXTime::format(wall.hour * 60 + wall.minute);
        }
        QXFieldFace face = openFace(text, QXGlyph::calendar, std::nullopt);
        const double faceW = both ? 300 : 260, faceH = face.height();
        // The popup: the calendar (264 beside times, else its fixed 276), a
        // divider with 12 before and 10 after it, the times (150 beside a
        // calendar, else 218).
        const bool withCalendar = components != QXDateComponents::time;
        const bool withTimes = components != QXDateComponents::date;
        // Stays null when only times are shown; the draw closure tests it before painting.
        std::shared_ptr<QXCalendarView> view;
        double calW = 0, calH = 0;
        if (withCalendar) {
            // Asks for the fixed width only when the calendar stands alone; beside the times it is
            // laid out at 264.
            view = stillCalendar(selection, today, calendar, !both);
            calW = both ? 264 : QXCalendarView::fixedWidthValue;
            calH = view->layout(calW).height;
        }
        const double divider = both ? 12 + QXDivider::width(false) + 10 : 0;
        const double timesW = withTimes ? (both ? 150 : 218) : 0;
        const QXTimeListInput times{selection, selection, calendar, step, both ? 960 : 0, both ? 1200 : 1439,
                                    std::nullopt};
        double timesH = 0;
        if (withTimes) {
            // The time list reports its height only by painting, so it is first painted into a
            // snapshot that is thrown away. The arguments match the real painting below, which
            // keeps the measured height true.
            auto dry = Gtk::Snapshot::create();
            timesH = QXTimeListView::paintStill(*dry, timesW, times, std::nullopt, r, 1);
        }
        // The taller column sets the height. A calendar alone gives 276 + 12 = 288, wider than its
        // face of 260; times alone give 218 + 12 = 230, so there the face sets the still's width.
        const double popupW = calW + divider + timesW + 12, popupH = std::max(calH, timesH) + 12;
        QXStill still;
        still.width = std::max(faceW, popupW);
        still.height = faceH + 6 + popupH;
        still.draw = [=](Gtk::Snapshot& s) {
            face.paint(s, {0, 0, faceW, faceH}, r);
            QXPanelSurface::paint(s, {0, faceH + 6, popupW, popupH}, r, false, [&](Gtk::Snapshot& c) {
                // One move past the gap and the padding, so that everything inside is placed from
                // the popup's content corner.
                at(c, 6, faceH + 12, [&](Gtk::Snapshot& p) {
                    if (view) view->paintStill(p, calW, r, 14);
                    // The divider runs the full content height, popupH less its padding of 12,
                    // even when one column is shorter.
                    if (both)
                        QXPaint::roundedFill(p, {calW + 12, 0, QXDivider::width(false), popupH - 12}, 0,
                                             QXDivider::color(r));
                    if (withTimes)
                        at(p, calW + divider, 0, [&](Gtk::Snapshot& t) {
                            QXTimeListView::paintStill(t, timesW, times, std::nullopt, r, 1);
                        });
                });
            });
        };
        return still;
    });
}

QXPreviewStyled QXMenuKitPreview::sheetCalendar(QXInstant selection, QXInstant today, const QXCalendar& calendar,
                                                const std::string& title) {
    return QXPreviewStyled(false, [=](const QXMenuStyle& style, ColorScheme scheme) {
        const QXResolved r = resolved(style, scheme);
        const SheetHeading heading{title, r.t.muted};
        const double inner = kSheetWidth - 20, headH = heading.height();
        // Not held to the fixed width, so the calendar fills the sheet's inner 340.
        auto view = stillCalendar(selection, today, calendar, false);
        const double calH = view->layout(inner).height;
        QXStill still;
        still.width = kSheetWidth;
        still.height = headH + 4 + calH;
        still.draw = [=](Gtk::Snapshot& s) {
            at(s, 10, 0, [&](Gtk::Snapshot& c) {
                heading.paint(c, inner);
                // Painted at the width it was laid out for above; the captured pointer keeps the
                // view alive until the still is dropped.
                at(c, 0, headH + 4, [&](Gtk::Snapshot& k) { view->paintStill(k, inner, r, 14); });
            });
        };
        return still;
    });
}

}  // namespace qx
