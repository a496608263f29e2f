#pragma once
// A text shown as a square QR code in the product's colours, with the mark in
// a paper badge over its middle. The settings window shows the remote-pairing
// link with it, so a phone can pair by scanning the screen.
//
// The code is made by libqrencode at error-correction level H from the text's
// UTF-8 bytes. The view paints the modules as rectangles on whole device
// pixels (so the code stays sharp at any size), inside four modules of paper
// that readers need around a code; the badge covers at most 0.3 of the side,
// which level H still restores.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include "QXMenuKit/QXColor.hpp"
#include "QXMenuKit/QXPath.hpp"

namespace orlen {

// The modules of one code, row after row; true is dark.
struct OrlenQRModules {
    int size = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[static_cast<size_t>(y) * size + x]; }
};

class OrlenQRCode : public Gtk::Widget {
public:
    static constexpr qx::QXColor paper{1, 1, 1, 1};
    static constexpr qx::QXColor ink{0.07, 0.075, 0.09, 1};
    // Light modules round the code on every side.
    static constexpr int quietZone = 4;
    // The largest badge, as a fraction of the side.
    static constexpr double maxMarkFraction = 0.3;
    static constexpr const char* failureText = "This code could not be drawn.";

    OrlenQRCode(std::string text, double markFraction);

    const std::string& text() const { return text_; }
    // The badge's fraction as drawn (clamped to 0 … maxMarkFraction).
    double markFraction() const { return markFraction_; }
    void setText(std::string text);
    void setMarkFraction(double fraction);

    // The code of `text`; none for an empty text or one the encoder refuses
    // (too long for a code). Kept for the texts used last.
    static std::shared_ptr<const OrlenQRModules> modules(const std::string& text);
    // The code as an image, `scale` pixels per module, ink on paper, without a
    // margin; none when there is no code or `scale` is below 1.
    static Glib::RefPtr<Gdk::Texture> image(const std::string& text, int scale);

    // What the view draws into a `width` × `height` box at `pixelScale`
    // device pixels per unit.
    static void draw(Gtk::Snapshot& s, const std::string& text, double markFraction, double width, double height,
                     double pixelScale);
    static double clampFraction(double fraction);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string text_;
    double markFraction_;
};

}  // namespace orlen
