#pragma once
// The three decisions an option list makes without the screen: which options
// a search keeps, which option is highlighted first, and where typed letters
// jump. Pure functions; the list owns the query, the highlight and the
// type-ahead buffer.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QXMenuKit/QXMenuOption.hpp"

namespace qx {

struct QXMenuText {
    // The query as searched: space separators and tabs trimmed (line breaks
    // kept), lower-cased without a locale, in NFC.
    static std::string normalizedQuery(std::string_view query);
    // A label or detail as searched: lower-cased without a locale, in NFC.
    static std::string folded(std::string_view text);
    // The needle of a type-ahead buffer: its one character when the buffer is
    // two or more of the same user-perceived character, else the buffer (NFC).
    // `single` tells whether the needle is one character.
    static std::string needle(std::string_view buffer, bool& single);
    // Whether a label and detail (both folded) hold a normalised query.
    static bool keeps(std::string_view foldedLabel, std::string_view foldedDetail, std::string_view query) {
        return query.empty() || foldedLabel.find(query) != std::string_view::npos ||
               foldedDetail.find(query) != std::string_view::npos;
    }
};

struct QXMenuRules {
    template <class V>
    static std::vector<QXMenuOption<V>> visible(const std::vector<QXMenuOption<V>>& options, std::string_view query) {
        const std::string q = QXMenuText::normalizedQuery(query);
        if (q.empty()) return options;
        std::vector<QXMenuOption<V>> kept;
        for (const auto& o : options)
            if (QXMenuText::keeps(QXMenuText::folded(o.label), QXMenuText::folded(o.detail.value_or("")), q))
                kept.push_back(o);
        return kept;
    }

    template <class V>
    static std::optional<V> firstHighlight(const std::vector<QXMenuOption<V>>& options,
                                           const std::optional<V>& selection) {
        const QXMenuOption<V>* first = nullptr;
        for (const auto& o : options) {
            if (o.disabled) continue;
            if (selection && o.value == *selection) return selection;
            if (!first) first = &o;
        }
        if (!first) return std::nullopt;
        return first->value;
    }

    template <class V>
    static std::optional<V> typeAheadMatch(const std::vector<QXMenuOption<V>>& options, std::string_view buffer,
                                           const std::optional<V>& highlighted) {
        if (buffer.empty()) return std::nullopt;
        bool single = false;
        const std::string n = QXMenuText::needle(buffer, single);
        long position = -1;
        if (highlighted)
            for (size_t i = 0; i < options.size(); ++i)
                if (options[i].value == *highlighted) {
                    position = static_cast<long>(i);
                    break;
                }
        if (single) position += 1;
        const long count = static_cast<long>(options.size());
        const long start = std::clamp(position, 0L, count);
        for (long k = 0; k < count; ++k) {
            const auto& o = options[static_cast<size_t>((start + k) % count)];
            if (QXMenuText::folded(o.label).starts_with(n)) return o.value;
        }
        return std::nullopt;
    }
};

}  // namespace qx
