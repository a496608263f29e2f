#pragma once
// The channel screen's pages from a view pool: the pooled page of a channel
// (kept by the pool between visits), the page on screen for Reload and
// scripts, the protected-video reading, the pages' failures and trying them
// again, and dropping a channel's page.
#include <map>
#include <set>
#include <string>

#include <sigc++/sigc++.h>

#include "Home/TileMenu.hpp"
#include "MainWindow/ChannelPages.hpp"

namespace orlen {

class ChannelViewPool;
class ProtectedVideo;

class PoolPages : public ChannelPages, public LivePages {
public:
    PoolPages(ChannelViewPool& pool, ProtectedVideo& reading);
    ~PoolPages() override;
    PoolPages(const PoolPages&) = delete;
    PoolPages& operator=(const PoolPages&) = delete;

    Shown page(const Channel& channel, ChannelState& state) override;
    void reloadCurrent() override;
    void evaluateInCurrent(const std::string& script) override;
    std::optional<std::string> currentURL() override;
    bool protectedVideoUnavailable(const std::string& channelID) override;
    std::optional<PageFailure> failure(const std::string& channelID) override;
    void retry(const std::string& channelID) override;
    void cover(PageStandIn* card) override;
    void uncover(PageStandIn* card) override;
    // A changed setting (ad blocking) drops the channel's pooled page: the next
    // opening builds it afresh.
    void drop(const std::string& channelID) override;

private:
    ChannelViewPool& pool_;
    ProtectedVideo& reading_;
    std::set<std::string> known_;
    sigc::connection followed_;
    std::map<std::string, sigc::connection> failures_;  // each shown page's failure, by channel id
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
