/*
 * Turns the application's palette and the feedback accent into the composer's colours and a GTK
 * style sheet. forScheme fills one look for a scheme; css asks it for both and hands each to
 * rules, which writes the same selectors under a different root. Nothing is cached here, so a call
 * to css builds the whole sheet again.
 */
#include "Feedback/FeedbackLook.hpp"

#include "MediaShell/Palette.hpp"
#include "OrlenDiagnostics/FeedbackClient.hpp"

namespace orlen {

namespace {

RGB rgb(FeedbackClient::Color c) { return RGB::components(c.red, c.green, c.blue); }

// Writes one scheme's rules. Each selector starts with the root, also after a comma, so the rules
// stay inside the composer and leave the application's other widgets alone. Hairlines are the text
// colour at a low alpha, so they follow the scheme without a colour of their own.
std::string rules(const FeedbackLook& l, const std::string& root) {
    const std::string hairline = l.primary.cssRGBA(0.06);
    // The trailing space makes a descendant selector: ".orlen-feedback entry" matches an entry
    // inside the root, not the root itself.
    const std::string r = root + " ";
    return root + " { background-color: " + l.background.cssHex() + "; }\n" +
           r + ".feedback-field { background-color: " + l.fieldFill.cssHex() + "; border: 1px solid " + hairline +
           "; border-radius: 14px; }\n" +
           r + ".feedback-editor.focused { border: 1.5px solid " + l.accent.cssRGBA(0.55) + "; }\n" +
           r + "button.feedback-card { background: " + l.fieldFill.cssHex() + "; border: 1px solid " + hairline +
           "; border-radius: 14px; padding: 12px 0; box-shadow: none; transition: border-color 200ms ease-out; }\n" +
           r + "button.feedback-card.selected { border: 1.5px solid " + l.accent.cssRGBA(0.7) + "; }\n" +
           r + "button.feedback-plain { background: none; border: none; box-shadow: none; padding: 0; min-height: 0;"
               " min-width: 0; }\n" +
           r + "textview, " + r + "textview text { background: transparent; color: " + l.primary.cssHex() + "; }\n" +
           r + "entry { background: none; border: none; box-shadow: none; outline: none; padding: 0; min-height: 0;"
               " color: " + l.primary.cssHex() + "; }\n" +
           r + ".feedback-banner { background-color: " + l.warning.cssRGBA(0.12) + "; border-radius: 12px; }\n" +
           r + ".feedback-footer { background-color: " + l.background.cssRGBA(0.78) + "; }\n" +
           r + ".feedback-footer separator { opacity: 0.5; }\n" +
           r + "button.feedback-prominent { background: " + l.accent.cssHex() + "; color: " + l.ink.cssHex() +
           "; border: none; border-radius: 8px; padding: 7px 12px; box-shadow: none; }\n" +
           r + "button.feedback-prominent:disabled { background: " + l.accent.cssRGBA(0.45) + "; }\n" +
           r + "button.feedback-prominent spinner { color: " + l.ink.cssHex() + "; }\n" +
           r + "button.feedback-chip { background: " + l.fieldFill.cssHex() + "; border: 1px solid " +
           l.primary.cssRGBA(0.08) + "; border-radius: 999px; padding: 10px 18px; box-shadow: none; }\n" +
           r + "switch:checked { background-color: " + l.accent.cssHex() + "; border-color: " + l.accent.cssHex() +
               "; }\n" +
           r + ".feedback-thumbnail { border-radius: 9px; }\n" +
           r + "label link { color: " + l.accent.cssHex() + "; }\n";
}

}  // namespace

// Accent and ink do not depend on the scheme, so both looks share them; the other five colours
// come from the palette that matches.
FeedbackLook FeedbackLook::forScheme(bool dark) {
    const Palette& p = Palette::forScheme(dark);
    FeedbackLook look;
    look.accent = rgb(FeedbackClient::accentColor);
    look.ink = rgb(FeedbackClient::accentInk(FeedbackClient::accentColor));
    look.fieldFill = p.surface;
    look.background = p.background;
    look.primary = p.textPrimary;
    look.secondary = p.textSecondary;
    look.warning = p.warningText;
    return look;
}

RGB FeedbackLook::color(Ink which) const {
    switch (which) {
        case Ink::primary: return primary;
        case Ink::secondary: return secondary;
        case Ink::accent: return accent;
        case Ink::ink: return ink;
        case Ink::warning: return warning;
    }
    // Reached only by a value outside Ink; an enumerator added without a case would also end here
    // and draw as primary.
    return primary;
}

// A dark root matches both sets. The dark rules win because their root has two classes against
// one, so a property left out of them would keep its light value.
std::string FeedbackLook::css() {
    return rules(forScheme(false), ".orlen-feedback") + rules(forScheme(true), ".orlen-feedback.dark");
}

}  // namespace orlen
