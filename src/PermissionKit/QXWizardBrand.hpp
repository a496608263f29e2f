#pragma once
// The wizard's colours and mark for the product, each asked per appearance
// (true: dark), and one appearance's resolved values.
#include <functional>
#include <optional>

#include "PermissionKit/QXWizardColor.hpp"
#include "PermissionKit/QXView.hpp"

namespace qx {

struct QXWizardBrand {
    using Colour = std::function<QXWizardColor(bool dark)>;

    // `accentText` absent answers with `accent`.
    QXWizardBrand(Colour accent, Colour ink, Colour inkMuted, Colour ground, Colour onAccent, Colour accentText,
                  QXViewMaker mark, Colour panel = {}, Colour panelRaised = {}, Colour inkFaint = {}, Colour line = {},
                  Colour groundTop = {});

    Colour accent;
    Colour ink;
    Colour inkMuted;
    Colour ground;  // optional (empty)
    Colour onAccent;
    Colour accentText;
    QXViewMaker mark;
    Colour panel;        // optional
    Colour panelRaised;  // optional
    Colour inkFaint;     // optional
    Colour line;         // optional
    Colour groundTop;    // optional
};

struct QXResolvedBrand {
    QXResolvedBrand(const QXWizardBrand& brand, bool dark);

    QXWizardColor accent;
    QXWizardColor ink;
    QXWizardColor inkMuted;
    std::optional<QXWizardColor> ground;
    QXWizardColor onAccent;
    QXWizardColor accentText;
    QXView mark;
    QXWizardColor card;
    std::optional<QXWizardColor> cardLine;
    QXWizardColor tag;
    QXWizardColor tagInk;
    QXWizardColor quiet;
    std::optional<QXWizardColor> groundTop;
};

}  // namespace qx
