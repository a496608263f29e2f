#pragma once
// The kit's dialog card: an optional brand row, the title, the message, an
// optional one-line field and up to three buttons (cancel, alternate,
// confirm) at the trailing edge. It carries out the content's keys (Return,
// Escape, the first focus) and reports exactly one answer through its
// callback; it never removes itself. Words taller than the card's room
// scroll while the button row stays in view. Colours come from the kit style
// of its environment only.
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/widget.h>

#include "QXMenuKit/QXColor.hpp"
#include "QXMenuKit/QXDialogContent.hpp"
#include "QXMenuKit/QXPath.hpp"
#include "QXMenuKit/QXResolved.hpp"

namespace Gtk {
class Box;
class Button;
class ScrolledWindow;
class Text;
}  // namespace Gtk

namespace qx {

// The card's type sizes at the current text scale, touch factors applied.
struct QXDialogMetrics {
    double title = 20;
    double body = 14.5;
    double bodyLineSpacing = 0.4 * 14.5;  // from the scaled size, without the touch factor
    double button = 15;
    double field = 15;
    double brand = 12;
    double buttonMinHeight = 40;

    static QXDialogMetrics make(double textScale, bool touch);
};

// The look of one card button: kind colours, the border, the focus ring.
struct QXDialogButtonStyle {
    enum class Kind { plain, primary, danger };

    QXResolved r;
    Kind kind = Kind::plain;
    bool focused = false;
    double size = 15;
    double minHeight = 40;

    static constexpr double paddingX = 16, paddingY = 9;

    QXColor label() const;
    QXColor fill(bool pressed) const;
    QXColor border() const;
    double borderWidth() const { return r.increasedContrast ? 1.5 : 1.0; }
    // The button's natural size for a label.
    double naturalWidth(const std::string& label) const;
    double naturalHeight() const;
    // The whole look filling `rect` (the ring lies 3 outside it).
    void paint(Gtk::Snapshot& s, const QXRect& rect, const std::string& label, bool pressed) const;
};

// The dimmed page behind dialog cards.
struct QXDialogBackdrop {
    static constexpr QXColor color() { return {12 / 255.0, 17 / 255.0, 23 / 255.0, 0.52}; }
    // A widget filling its room with that colour.
    static Gtk::Widget* make();
};

class QXDialogCard : public Gtk::Widget {
public:
    using OnResult = std::function<void(const QXDialogResult&)>;
    enum class Slot { cancel, alternate, confirm, field };
    using Kind = QXDialogButtonStyle::Kind;

    static constexpr double shadowRoom = 52;
    static constexpr double maxWidth = 440;
    static constexpr double radius = 16;

    QXDialogCard(QXDialogContent content, OnResult onResult);
    ~QXDialogCard() override;

    const QXDialogContent& content() const { return content_; }
    const QXDialogKeys& keys() const { return keys_; }
    bool fired() const { return fired_; }
    // The field's current text (empty without a field).
    std::string text() const;

    // The control of a slot; none when the card does not show it.
    Gtk::Widget* control(Slot slot) const;
    // The slot holding the keyboard focus now.
    std::optional<Slot> focusedSlot() const;
    // The button kind of a slot.
    Kind kind(Slot slot) const;
    // Whether the words are shown in a scroller that cannot show them whole.
    bool wordsScroll() const;
    // The button row's frame in the card's coordinates.
    QXRect buttonRowFrame() const;

    // The card drawn still (for pictures): the same pieces and spacing as the
    // live card at `width` (at most maxWidth), the field as its face with its
    // text, no button focused. Its height for the content:
    static double stillHeight(const QXDialogContent& content, const QXMenuStyle& style, const QXResolved& r,
                              const QXDialogMetrics& m, double width);
    static void paintStill(Gtk::Snapshot& s, const QXDialogContent& content, const QXMenuStyle& style,
                           const QXResolved& r, const QXDialogMetrics& m, double width);

    // Gives the keyboard to the first-focus slot of the keys (again).
    void focusFirst();
    // Gives the keyboard back to what last had it inside the card.
    void refocus();

    // One key press as the card's key handler gets it; answers whether it
    // was handled. Return presses the Return button (in the field: the field
    // rule); Escape answers the keys' escape.
    bool press(unsigned keyval);
    // Presses a button (as a click does).
    void click(Slot slot);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // Lays the still card out, drawing it too when `s` is given; answers its height.
    static double still(Gtk::Snapshot* s, const QXDialogContent& content, const QXMenuStyle& style,
                        const QXResolved& r, const QXDialogMetrics& m, double width);

private:
    class TextBlock;
    class BrandRow;
    class FieldBox;
    class CardButton;

    void answer(const QXDialogResult& result);
    std::optional<std::string> sentText() const;
    QXResolved resolved() const;
    void restyle();
    CardButton* button(Slot slot) const;

    QXDialogContent content_;
    QXDialogKeys keys_;
    OnResult onResult_;
    bool fired_ = false;

    Gtk::ScrolledWindow* scroller_ = nullptr;
    Gtk::Box* words_ = nullptr;
    Gtk::Widget* brand_ = nullptr;
    Gtk::Box* row_ = nullptr;
    FieldBox* field_ = nullptr;
    CardButton* cancel_ = nullptr;
    CardButton* alternate_ = nullptr;
    CardButton* confirm_ = nullptr;
    GWeakRef lastFocus_;
    sigc::connection focusWatch_;
    sigc::connection appearanceWatch_;
    bool focusedOnce_ = false;
};

}  // namespace qx
