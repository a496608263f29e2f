#pragma once
// The account row's menu vocabulary and how the row reads the account: the
// entries (an item with a title and an action, or a separator), their turning
// into the kit's untitled sections, the titles the row last offered, and the
// rule that makes an AccountRowState from the account session.
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "MenuKit/AccountRowLabel.hpp"
#include "QXMenuKit/QXMenuAction.hpp"

namespace orlen {

// What the row needs of the signed-in account; the account client fills it.
class AccountReading {
public:
    virtual ~AccountReading() = default;
    // None when signed out, when the token expires within 60 s, and while the
    // keychain is shut.
    virtual std::optional<std::string> token() const = 0;
    // Empty when unknown.
    virtual std::string email() const = 0;
};

struct AccountRowReader {
    // Posted when the account signs in or out.
    static constexpr const char* changed = "MarivoneAccountDidChange";
    static constexpr const char* brandTitle = "Marivone account";
    static constexpr const char* sampleEmail = "sam@example.com";

    // The account, none while no account client is part of the build.
    const AccountReading* account = nullptr;
    // During an off-screen render run: whether the render wants the signed-in
    // look ("ORLEN_VERIFY_ACCOUNT" is "signed-in"); the account is then never read.
    std::optional<bool> renderSignedIn{};

    AccountRowState read() const;
};

struct AccountMenu {
    struct Item {
        std::string title;
        std::function<void()> action;
    };
    struct Separator {};
    using Entry = std::variant<Item, Separator>;

    static constexpr const char* separatorTitle = "\u2014";

    // Consecutive items form one untitled section; separators end a section;
    // empty sections are dropped.
    static std::vector<qx::QXMenuSection> sections(const std::vector<Entry>& entries);
    // The entries' titles in order, "—" for each separator.
    static std::vector<std::string> titles(const std::vector<Entry>& entries);
};

// The titles the row offered when it last came on screen, kept for the
// sidebar's render report; one per application.
struct AccountMenuRecord {
    std::vector<std::string> lastTitles;
};

}  // namespace orlen
