#pragma once
// The composer's colours in one colour scheme, and its style sheet. The
// accent is the feedback service's own colour, the ink the one legible on
// it; the rest come from the application's palette.
#include <string>

#include "MediaShell/RGB.hpp"

namespace orlen {

struct FeedbackLook {
    enum class Ink { primary, secondary, accent, ink, warning };

    RGB accent;
    RGB ink;
    RGB fieldFill;
    RGB background;
    RGB primary;
    RGB secondary;
    RGB warning;

    static FeedbackLook forScheme(bool dark);
    RGB color(Ink ink) const;

    // The rules of every composer (the class "orlen-feedback"), both schemes
    // (the root carries "dark" in the dark one).
    static std::string css();
};

}  // namespace orlen
