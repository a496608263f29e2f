#pragma once
// A request host and grant prompts that do nothing, for probes built only to
// read their settle rules.
#include "PermissionKit/QXPermissionProbes.hpp"

namespace orlen::test {

struct NoHost final : qx::QXRequestHost {
    bool isToolRun() const override { return false; }
    void emitDecision(const std::string&) override {}
    bool freshCheckInstalled() const override { return false; }
    std::optional<std::string> permissionID(std::string_view) const override { return std::nullopt; }
    void askFresh(std::string_view, std::function<void(std::optional<bool>)>) override {}
    bool restartForUnseen(std::string_view) override { return false; }
    void openPane(std::string_view) override {}
};
struct NoPrompts final : qx::QXGrantPrompts {
    void pointer() override {}
    void remote() override {}
};

}  // namespace orlen::test
