#pragma once
// What the grant card's two looks share: their colours for light and dark,
// the badge over the icon (the password glyph, the waiting arc while the
// grant is checked, the check once granted, a red mark when the route
// failed), a symbol drawn in one colour, the grip, and a style sheet each
// look keeps on the display while it exists. Main loop only.
#include <memory>
#include <string>
#include <string_view>

#include <gtkmm/cssprovider.h>
#include <gtkmm/spinner.h>
#include <gtkmm/overlay.h>
#include <gtkmm/widget.h>

#include "OrlenApp/Permissions/QXDragHelperModel.hpp"
#include "QXMenuKit/QXColor.hpp"

namespace Gdk {
class Display;
}

namespace qx {

// The badge's four states, from the model.
enum class QXBadgeState { password, checking, granted, failed };
QXBadgeState badgeState(const QXDragHelperModel& model);

// The glass look's backdrop: the desktop draws nothing behind a window for a
// toolkit to blur, so the glass is a translucent fill, dark when the look is
// dark-like (an always-dark skin forces it), light otherwise.
struct QXGlassMaterial {
    bool forceDark = false;
    QXColor fill(bool darkScheme) const;
};

struct QXGlassColors {
    QXColor ink, inkMuted, edge, granted, failed, accent, glyph, ring;
    double ringWidth;
    QXColor material;  // QXGlassMaterial's fill
    static QXGlassColors of(const QXDragHelperModel& model, bool darkLike);
};

struct QXCardColors {
    QXColor ground, hairline, primary, secondary, granted, failed, tileFill, tileHover, accent;
    static QXCardColors of(const QXDragHelperModel& model, bool dark);
};

// Accessibility: a widget that only decorates, and a widget's label.
void hideFromAccessibility(Gtk::Widget& widget);
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);

// "rgba(r, g, b, a)" with 0..255 components.
std::string cssColor(QXColor c);

// One of the application's symbols, `size` points, in one colour.
class QXSymbolGlyph : public Gtk::Widget {
public:
    QXSymbolGlyph(std::string name, double size, QXColor color);
    void set(std::string name, QXColor color);
    const std::string& name() const { return name_; }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int&, int&) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string name_;
    double size_;
    QXColor color_;
};

// The round badge; its fill and ring come from the look's style sheet
// (class "qx-badge" and the state's class); the glyph, or the spinning arc
// while checking, sits in it.
class QXDragHelperBadge : public Gtk::Overlay {
public:
    static constexpr std::string_view passwordSymbol = "qx-password";
    QXDragHelperBadge(int diameter, double glyphSize);
    void show(QXBadgeState state, QXColor glyph);
    QXBadgeState state() const { return state_; }
    const std::string& symbol() const { return glyph_->name(); }

private:
    QXBadgeState state_ = QXBadgeState::password;
    QXSymbolGlyph* glyph_ = nullptr;
    Gtk::Spinner* arc_ = nullptr;
};

// The status in `glyph`: the key while the password is awaited, the
// turning `arc` while checking, the check once granted, the mark on failure.
void showStatus(QXBadgeState state, QXSymbolGlyph& glyph, Gtk::Spinner& arc, QXColor color);

// Three short bars in `color`, hidden from accessibility.
Gtk::Widget* makeGrip(double width);

// A style sheet of one look on its display, removed with it.
class QXLookStyle {
public:
    QXLookStyle();
    ~QXLookStyle();
    void attach(const Glib::RefPtr<Gdk::Display>& display);
    void load(const std::string& css);
    // A class name no other look shares, for this look's own rules.
    const std::string& scope() const { return scope_; }

private:
    Glib::RefPtr<Gtk::CssProvider> css_;
    Glib::RefPtr<Gdk::Display> display_;
    std::string scope_;
};

class QXCommandDragSource;

// A look of the card: the model it draws (its classes and texts set again on
// every change of it), the appearance it follows, the pointer's hover, and
// the command tile laid over it. The whole look is one accessible element.
class QXDragLook : public Gtk::Overlay {
public:
    ~QXDragLook() override;
    QXDragHelperModel& model() { return model_; }
    QXCommandDragSource& source() { return *source_; }
    bool hovering() const { return hovering_; }
    // Dark-like: the skin is always dark, or the look is drawn in the dark scheme.
    bool darkLike() const;
    // The label the look is read by: the model's accessibility headline.
    const std::string& accessibleLabel() const { return label_; }
    // Sets classes, texts and colours from the model now.
    void refresh();

protected:
    QXDragLook(QXDragHelperModel& model, std::function<void()> onBack, bool backInMenu);
    // The look's classes, texts and style sheet for the model and `dark`.
    virtual void update(bool dark) = 0;
    void setHover(bool on);
    void coverWithSource(Gtk::Widget& area);
    QXLookStyle style_;
    std::function<void()> onBack_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

private:
    QXDragHelperModel& model_;
    QXCommandDragSource* source_ = nullptr;
    bool hovering_ = false;
    std::string label_;
    sigc::connection modelChanged_;
    sigc::connection appearanceChanged_;
};

}  // namespace qx
