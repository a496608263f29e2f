#pragma once
// Where the sign-in now held in each website data store came from: an
// account (its 24-character binding), a sign-ins file read while no account
// was known ("file"), or two disagreeing records ("conflicting"). A sign-in is
// sent only to the account it came from; file marks go to the first account
// that signs in; a mark is dropped once its store reads signed out after it
// settled (120 s). Marks belong to stores: a hub maps to its parent through
// `storeOf`.
//
// The record keeper of a preferences store, over a store mapping and a clock;
// every operation reads the stored dictionaries, changes them and writes them
// back whole under the keeper's lock, so two callers never lose each other's
// change: the program makes one keeper per preferences store and shares it.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Clock.hpp"

namespace orlen {

class Defaults;

class SignInProvenance {
public:
    using StoreOf = std::function<std::string(const std::string& channelID)>;

    // Stored as SignInSyncSettings::provenance, provenanceAt and firstAccount.
    static constexpr const char* fromFile = "file";
    static constexpr const char* conflicting = "conflicting";
    static constexpr double settle = 120;

    SignInProvenance(Defaults& defaults, StoreOf storeOf, std::shared_ptr<Clock> clock);
    SignInProvenance(const SignInProvenance&) = delete;
    SignInProvenance& operator=(const SignInProvenance&) = delete;

    void recordApplied(const std::vector<std::string>& ids, const std::string& source);
    // Drops the settled marks of those ids that are their own store.
    void noteSignedOut(const std::vector<std::string>& ids);
    std::optional<std::string> source(const std::string& id) const;
    // No mark, or a mark naming this account.
    bool travels(const std::string& id, const std::string& account) const;
    // "file" marks become `account`'s, once per preferences store; the count.
    int adoptFileMarks(const std::string& account);

private:
    std::map<std::string, std::string> marks() const;
    std::map<std::string, double> dates() const;
    void write(const std::map<std::string, std::string>& marks, const std::map<std::string, double>& dates);

    Defaults& defaults_;
    StoreOf storeOf_;
    std::shared_ptr<Clock> clock_;
    std::mutex lock_;
};

}  // namespace orlen
