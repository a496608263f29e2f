#include "PermissionKit/QXWizardBrand.hpp"

namespace qx {

namespace {
std::optional<QXWizardColor> optionally(const QXWizardBrand::Colour& colour, bool dark) {
    if (!colour) return std::nullopt;
    return colour(dark);
}
}  // namespace

QXWizardBrand::QXWizardBrand(Colour accent, Colour ink, Colour inkMuted, Colour ground, Colour onAccent,
                             Colour accentText, QXViewMaker mark, Colour panel, Colour panelRaised, Colour inkFaint,
                             Colour line, Colour groundTop)
    : accent(std::move(accent)),
      ink(std::move(ink)),
      inkMuted(std::move(inkMuted)),
      ground(std::move(ground)),
      onAccent(std::move(onAccent)),
      accentText(accentText ? std::move(accentText) : this->accent),
      mark(std::move(mark)),
      panel(std::move(panel)),
      panelRaised(std::move(panelRaised)),
      inkFaint(std::move(inkFaint)),
      line(std::move(line)),
      groundTop(std::move(groundTop)) {}

// `accent`, `ink`, `inkMuted` and `onAccent` are called unchecked, and an empty one throws
// `std::bad_function_call`. `inkMuted` must stay declared before `card`, `tag`, `tagInk` and
// `quiet`, whose fallbacks read the resolved member.
QXResolvedBrand::QXResolvedBrand(const QXWizardBrand& brand, bool dark)
    : accent(brand.accent(dark)),
      ink(brand.ink(dark)),
      inkMuted(brand.inkMuted(dark)),
      ground(optionally(brand.ground, dark)),
      onAccent(brand.onAccent(dark)),
      accentText(brand.accentText(dark)),
      mark(brand.mark ? brand.mark(dark) : QXView{}),
      card(brand.panel ? brand.panel(dark) : inkMuted.withOpacity(0.06)),
      cardLine(optionally(brand.line, dark)),
      tag(brand.panelRaised ? brand.panelRaised(dark) : inkMuted.withOpacity(0.14)),
      tagInk(brand.inkFaint ? brand.inkFaint(dark) : inkMuted),
      quiet(brand.inkFaint ? brand.inkFaint(dark) : inkMuted.withOpacity(0.5)),
      groundTop(optionally(brand.groundTop, dark)) {}

}  // namespace qx
