#pragma once
// The channel screen's pages from the application's view pool: the pooled
// page of a channel (kept by the pool between visits), the page on screen for
// Reload and scripts, and the protected-video reading.
namespace orlen {

class ChannelViewPool;
struct ChannelPages;

struct PoolPages {
    // Fills the shared pages from the application's view pool.
    static void install();
    // Fills `pages` from `pool`.
    static void install(ChannelPages& pages, ChannelViewPool& pool);
};

}  // namespace orlen
