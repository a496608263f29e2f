#pragma once
// The values kit controls read from the widget tree above them: the menu
// style, the still-render and touch-metrics flags, and the appearance (colour
// scheme, increased contrast, reduced motion, text scale). A value set on a
// widget holds for it and everything inside it (popovers included, whose
// parent is the widget they hang from) until a nearer widget sets it again.
#include <optional>

#include "Platform/Appearance.hpp"
#include "QXMenuKit/QXResolved.hpp"

typedef struct _GtkWidget GtkWidget;

namespace Gtk {
class Widget;
}

namespace qx {

struct QXEnvironment {
    QXMenuStyle style = QXMenuStyle::fleet();  // qxMenuStyle
    bool staticRender = false;                  // qxStaticRender
    bool touchMetrics = false;                  // qxTouchMetrics
    orlen::AppearanceTraits appearance;

    ColorScheme colorScheme() const { return appearance.colorScheme; }
    // The style resolved for this environment's scheme and contrast.
    QXResolved resolved() const {
        return QXResolved::resolve(style, appearance.colorScheme, appearance.increasedContrast);
    }

    // The environment in force at `widget`: each value from the nearest widget
    // (itself first) that sets it; the appearance from the nearest appearance
    // set (whoever owns a window sets its own on it), else the neutral look
    // (light, no added contrast, motion, text at its size), with a colour
    // scheme or contrast set on the way overriding it.
    static QXEnvironment of(const Gtk::Widget& widget);
    static QXEnvironment of(GtkWidget* widget);

    // Setting a value redraws the widget and everything inside it.
    static void setStyle(Gtk::Widget& widget, const QXMenuStyle& style);
    static void setStaticRender(Gtk::Widget& widget, bool on);
    static void setTouchMetrics(Gtk::Widget& widget, bool on);
    // Fixes the colour scheme or the contrast below `widget` whatever the
    // appearance says (still renders of a named look).
    static void setColorScheme(Gtk::Widget& widget, ColorScheme scheme);
    static void setIncreasedContrast(Gtk::Widget& widget, bool on);
    // The appearance followed below `widget` (a fake in tests); it must
    // outlive the widgets that follow it.
    static void setAppearance(Gtk::Widget& widget, orlen::Appearance& appearance);
    // Removes every value set on `widget` itself.
    static void clear(Gtk::Widget& widget);

    // The appearance `widget` follows: the nearest one set, else the neutral
    // look, which never changes.
    static orlen::Appearance& appearanceOf(const Gtk::Widget& widget);
    // Redraws `widget` whenever the appearance it follows changes, from when it
    // is mapped until it is unmapped.
    static void redrawOnChange(Gtk::Widget& widget);
};

}  // namespace qx
