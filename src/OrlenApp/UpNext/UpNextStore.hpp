#pragma once
// The Up Next store as the rest of the application reaches it. Up Next keeps
// watch evidence (show names and days, follow offers); until its store is
// built, the shared store is one that records nothing.
#include <memory>
#include <string>

#include "Channels/Channel.hpp"

namespace orlen {

class UpNextStore {
public:
    virtual ~UpNextStore() = default;

    // Records that `channel`'s page plays the show `cleanTitle` (the page title
    // `rawTitle` as tidied by RecentlyWatched::clean) at `url`. Returns at once;
    // reports no failure to the caller. Main thread.
    virtual void noteWatch(const Channel& channel, const std::string& cleanTitle, const std::string& rawTitle,
                           const std::string& url) = 0;

    // The shared store, made on first use: the installed one, else the store
    // that records nothing.
    static UpNextStore& shared();
    // Makes `store` the shared one (the application does this at start-up once
    // Up Next exists). Main thread.
    static void installShared(std::unique_ptr<UpNextStore> store);
};

// Records nothing.
class NullUpNextStore final : public UpNextStore {
public:
    void noteWatch(const Channel&, const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace orlen
