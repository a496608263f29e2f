#pragma once
// The plain values behind every dialog card: what a card says and offers
// (`QXDialogContent`), the keyboard rule derived from it (`QXDialogKeys`) and
// the one answer a card gives (`QXDialogResult`). No view, window or state.
#include <optional>
#include <string>

namespace qx {

// The single answer of a card.
struct QXDialogResult {
    enum class Kind { confirmed, alternate, canceled };
    Kind kind = Kind::canceled;
    std::optional<std::string> text;  // with confirmed and alternate only

    static QXDialogResult confirmed(std::optional<std::string> text = std::nullopt) {
        return {Kind::confirmed, std::move(text)};
    }
    static QXDialogResult alternate(std::optional<std::string> text = std::nullopt) {
        return {Kind::alternate, std::move(text)};
    }
    static QXDialogResult canceled() { return {Kind::canceled, std::nullopt}; }

    bool operator==(const QXDialogResult&) const = default;
};
const char* name(QXDialogResult::Kind kind);

// Which button a key presses and where the first focus goes. Made only by
// `QXDialogContent::keys()`.
struct QXDialogKeys {
    enum class Button { cancel, confirm };
    enum class Focus { cancel, confirm, field };

    bool hasCancel = false;
    Button returnKey = Button::confirm;
    QXDialogResult escape;
    Focus focus = Focus::confirm;
    Button fieldReturn = Button::confirm;

    bool operator==(const QXDialogKeys&) const = default;

private:
    friend struct QXDialogContent;
    QXDialogKeys() = default;
};

struct QXDialogContent {
    struct Field {
        std::string placeholder;
        std::string initial;
        // Typed characters shown as dots (a pass phrase or code).
        bool masked = false;
        // The text can be selected and copied but not changed.
        bool readOnly = false;
        bool operator==(const Field&) const = default;
    };

    std::string title{};
    std::string message{};
    std::string confirm{};
    std::optional<std::string> cancel{};
    bool destructive = false;
    bool cautious = false;
    std::optional<Field> field{};
    std::optional<std::string> alternate{};

    // Destructive or cautious: Return presses cancel, first focus on cancel.
    bool guarded() const { return destructive || cautious; }
    // The keyboard rule, computed afresh from the fields on every call.
    QXDialogKeys keys() const;
    // The cancel button's label: `cancel` as given (even empty), else "Cancel".
    std::string cancelLabel() const { return cancel.value_or("Cancel"); }

    bool operator==(const QXDialogContent&) const = default;
};

}  // namespace qx
