#pragma once
// The live popup surface: one Gtk::Popover (no arrow, autohide, no cascade)
// hanging from the anchor widget, or from the window's content pointing at a
// rectangle. Sized and placed by QXPopupGeometry; the toolkit's flip, slide
// and resize keep it on the monitor.
#include <memory>

#include <gtkmm/popover.h>
#include <sigc++/trackable.h>

#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXPopupGeometry.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"

namespace qx {

// The popover's one child: the content inset by the padding, at a fixed size
// (content taller than the cap scrolls inside it, never stretches the panel).
class QXPopupFrame : public Gtk::Widget {
public:
    explicit QXPopupFrame(Gtk::Widget& content);
    ~QXPopupFrame() override;
    void setSize(double width, double height);
    void setInset(double inset);
    Gtk::Widget& content() { return content_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void release();
    Gtk::Widget& content_;
    bool released_ = false;
    double width_ = -1, height_ = -1, inset_ = 0;
    QXChildRelease letGo_{*this, [this] { release(); }};  // last: goes before what it lets go
};

class QXPopoverPanel final : public QXPopupPanel, public sigc::trackable {
public:
    explicit QXPopoverPanel(QXPopupRequest request);
    ~QXPopoverPanel() override;

    void remove() override;
    void returnFocus() override;
    void refit() override;
    Gtk::Widget* surface() const override { return popover_; }

    Gtk::Popover& popover() { return *popover_; }
    const QXPopupPlacement& placement() const { return placement_; }

private:
    struct Fitting {
        double width, height;
    };
    Fitting fitting(double forWidth) const;
    void applySize();
    void selfClosed();
    void fadeIn();
    void settle();
    static Gtk::Popover* popoverOf(Gtk::Widget& host);

    QXPopupRequest request_;
    Gtk::Popover* popover_ = nullptr;
    QXPopupFrame* frame_ = nullptr;
    Gtk::Widget* host_ = nullptr;
    GWeakRef window_;
    GWeakRef focusBefore_;
    GWeakRef anchor_;
    QXRect anchorInHost_;
    // The anchor on the screen as the placement was made (none where the
    // display has no global coordinates). A refit keeps to it rather than
    // asking the display server again.
    std::optional<QXRect> anchorOnScreen_;
    std::optional<QXRect> visible_;
    QXPopupPlacement placement_;
    double border_ = 1;
    bool removed_ = false;
    std::vector<sigc::connection> connections_;
    guint fade_ = 0;
    guint settle_ = 0;
};

class QXPopoverPanelMaker final : public QXPopupPanelMaker {
public:
    bool canAnchor(Gtk::Widget* anchor) override;
    std::unique_ptr<QXPopupPanel> make(QXPopupRequest request) override;
};

}  // namespace qx
