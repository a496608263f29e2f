/*
 * Derives a card's keyboard rule from its content, settling the cancel button first because Escape
 * depends on it, and names result kinds.
 */
#include "QXMenuKit/QXDialogContent.hpp"

namespace qx {

const char* name(QXDialogResult::Kind kind) {
    switch (kind) {
        case QXDialogResult::Kind::confirmed: return "confirmed";
        case QXDialogResult::Kind::alternate: return "alternate";
        case QXDialogResult::Kind::canceled: return "canceled";
    }
    return "?";
}

QXDialogKeys QXDialogContent::keys() const {
    QXDialogKeys k;
    // Guarded content must have a cancel button, since Return presses it.
    k.hasCancel = cancel.has_value() || destructive || cautious || alternate.has_value();
    k.returnKey = guarded() ? QXDialogKeys::Button::cancel : QXDialogKeys::Button::confirm;
    k.escape = k.hasCancel ? QXDialogResult::canceled() : QXDialogResult::confirmed();
    // A field outranks the guard: destructive content with a field focuses the field, yet Return
    // there still presses cancel.
    k.focus = field ? QXDialogKeys::Focus::field
              : guarded() ? QXDialogKeys::Focus::cancel
                          : QXDialogKeys::Focus::confirm;
    k.fieldReturn = guarded() ? QXDialogKeys::Button::cancel : QXDialogKeys::Button::confirm;
    return k;
}

}  // namespace qx
