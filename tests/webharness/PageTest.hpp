#pragma once
// A GoogleTest fixture for page tests: one fixture server on the two loopback
// origins and one harness per test. Tests that press keys through XTEST need
// the display to themselves: keep them in a folder whose tests run serially.
#include <gtest/gtest.h>

#include <memory>

#include "webharness/FixtureServer.hpp"
#include "webharness/WebHarness.hpp"

namespace pagetest {

using orlen::webharness::FixtureServer;
using orlen::webharness::HarnessOptions;
using orlen::webharness::kWaitCeiling;
using orlen::webharness::WebHarness;
using nlohmann::json;

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<FixtureServer>(
            std::vector<std::filesystem::path>{orlen::webharness::fixturesDir(), orlen::webharness::mediaDir()});
    }
    void TearDown() override {
        page.reset();
        server.reset();
    }

    // Opens `path` of origin A in a new harness built with `options`.
    WebHarness& open(const std::string& path, HarnessOptions options = {}) {
        page = std::make_unique<WebHarness>(std::move(options));
        EXPECT_TRUE(page->load(server->urlA(path))) << path;
        return *page;
    }

    // Opens `path` and waits until its main video has its metadata.
    WebHarness& openWithVideo(const std::string& path, HarnessOptions options = {}) {
        WebHarness& p = open(path, std::move(options));
        EXPECT_TRUE(p.waitFor("document.querySelector('video') && document.querySelector('video').readyState >= 1"))
            << path << ": the clip did not load";
        return p;
    }

    std::unique_ptr<FixtureServer> server;
    std::unique_ptr<WebHarness> page;
};

}  // namespace pagetest
