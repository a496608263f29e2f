/*
 * Turns an account's session into what its row shows, and a flat list of menu entries into grouped
 * sections or plain titles.
 */
#include "MenuKit/AccountMenu.hpp"

#include "I18n/CaseMapping.hpp"

namespace orlen {

AccountRowState AccountRowReader::read() const {
    if (renderSignedIn) {
        if (!*renderSignedIn) return {};
        return {sampleEmail, unicode::upperInitial(sampleEmail), true};
    }
    if (!account || !account->token()) return {};
    const std::string email = account->email();
    AccountRowState state;
    state.signedIn = true;
    // Signed in with no known email shows the brand title and leaves the initial unset, so the
    // label draws its person figure.
    state.title = email.empty() ? brandTitle : email;
    if (!email.empty()) state.initial = unicode::upperInitial(email);
    return state;
}

std::vector<qx::QXMenuSection> AccountMenu::sections(const std::vector<Entry>& entries) {
    std::vector<qx::QXMenuSection> out;
    std::vector<qx::QXMenuAction> group;
    // Ends the current section, if it has items. Entries A, B, separator, separator, C give two
    // sections, A with B and then C.
    auto close = [&] {
        if (!group.empty()) out.emplace_back(std::move(group));
        group.clear();
    };
    for (const auto& entry : entries) {
        if (const auto* item = std::get_if<Item>(&entry))
            group.emplace_back(item->title, item->action);
        else
            close();
    }
    // The last group has no separator after it to close it.
    close();
    return out;
}

std::vector<std::string> AccountMenu::titles(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries)
        out.push_back(std::holds_alternative<Item>(entry) ? std::get<Item>(entry).title : separatorTitle);
    return out;
}

}  // namespace orlen
