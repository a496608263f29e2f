// The link proxy asked from another machine: two network namespaces of the
// test's own joined by a veth pair (netns/proxy-netns); skipped without them.
#include <gtest/gtest.h>

#include "support/TestEnv.hpp"

namespace orlen {
namespace {

TEST(DropboxProxyNamespace, AnotherMachineNeedsTheKeyAndIsToldSoOnce) {
    auto script = test::sourceDir() / "tests" / "Dropbox" / "netns" / "proxy-netns";
    auto probe = test::binaryDir() / "tests" / "dropbox_proxy_probe";
    auto r = test::run({script.string(), probe.string()}, {}, 120);
    if (r.status == 77) GTEST_SKIP() << "no network namespaces here: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              "keyless 403 \n"
              "wrong-key 403 \n"
              "keyed 302 https://dl.example/heat\n"
              "post 405 \n"
              "log ORLEN_DROPBOX proxy: refused a keyless request from 192.168.186.2\n"
              "log ORLEN_DROPBOX proxy: refused a keyless request from 192.168.186.2\n");
}

}  // namespace
}  // namespace orlen
