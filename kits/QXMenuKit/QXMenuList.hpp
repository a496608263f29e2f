/*
 * Links typed options to a list that knows only positions. The index helper numbers the options by
 * their place in the vector and finds the place of a value; the list class passes both results to
 * its base when it is built. A picked position is looked up in the list's own copy of the values,
 * so the vector's order is what ties a row to its value.
 */
#pragma once
// The option list over values of any type (equality is all it uses): the
// options are handed to QXOptionList by position and the picks come back as
// values.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXMenuKit/QXOptionList.hpp"

namespace qx {

template <class V>
struct QXMenuListIndex {
    // Disabled options are numbered too, so a position counts the whole vector and not just the
    // rows that can be picked.
    static std::vector<QXIndexOption> options(const std::vector<QXMenuOption<V>>& options) {
        std::vector<QXIndexOption> out;
        out.reserve(options.size());
        for (std::size_t i = 0; i < options.size(); ++i)
            out.emplace_back(options[i].label, i, options[i].detail, options[i].group, options[i].disabled);
        return out;
    }
    // The first equal value wins: among a, b, b a search for b gives 1.
    static std::optional<std::size_t> position(const std::vector<QXMenuOption<V>>& options,
                                               const std::optional<V>& value) {
        if (!value) return std::nullopt;
        for (std::size_t i = 0; i < options.size(); ++i)
            if (options[i].value == *value) return i;
        // A selection that is no option still counts as selected for none of them.
        return std::nullopt;
    }
};

template <class V>
class QXMenuList : public QXOptionList {
public:
    QXMenuList(std::vector<QXMenuOption<V>> options, std::optional<V> selection, std::string label, bool sheet,
               std::size_t searchThreshold, std::function<void(const V&)> onPick, std::function<void()> onCancel,
               std::shared_ptr<orlen::Clock> clock)
        : QXOptionList(make(options, selection, std::move(label), sheet, searchThreshold, onPick, std::move(onCancel),
                            std::move(clock))) {}

private:
    // Static because it runs before the base exists, when no member of this object may be used
    // yet.
    static Options make(const std::vector<QXMenuOption<V>>& options, const std::optional<V>& selection,
                        std::string label, bool sheet, std::size_t threshold, std::function<void(const V&)> onPick,
                        std::function<void()> onCancel, std::shared_ptr<orlen::Clock> clock) {
        Options o;
        o.options = QXMenuListIndex<V>::options(options);
        o.selection = QXMenuListIndex<V>::position(options, selection);
        o.label = std::move(label);
        o.sheet = sheet;
        o.searchThreshold = threshold;
        // The callback owns these values together with its copies, since the constructor's options
        // are gone once the list is built.
        auto values = std::make_shared<std::vector<V>>();
        for (const auto& option : options) values->push_back(option.value);
        // An empty callback or a position past the end is ignored.
        o.onPick = [values, onPick = std::move(onPick)](std::size_t i) {
            if (onPick && i < values->size()) onPick((*values)[i]);
        };
        o.onCancel = std::move(onCancel);
        o.clock = std::move(clock);
        return o;
    }
};

}  // namespace qx
