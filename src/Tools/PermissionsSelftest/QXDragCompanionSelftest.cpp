#include "PermissionsSelftest/QXDragCompanionSelftest.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "PermissionKit/QXDragCompanionRules.hpp"
#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"
#include "PermissionsSelftest/QXDragHelperSelftest.hpp"

namespace qx {

bool QXDragCompanionSelftest::selftest(std::ostream& out, bool helperPassed) {
    using Pane = QXPermissionProbes::Pane;
    struct Case {
        const char* label;
        std::string_view url;
        bool capable;
    };
    const std::vector<Case> cases{{"Accessibility drag-capable", Pane::accessibility, true},
                                  {"Full Disk Access drag-capable", Pane::fullDisk, true},
                                  {"Microphone decoy", Pane::microphone, false},
                                  {"Login Items decoy", Pane::loginItems, false}};
    std::string failed;
    for (const auto& c : cases) {
        const QXPermission fixture("x", "X", "b", {"one", "two", "three"}, "boundary", std::string(c.url),
                                   [] { return false; }, {}, {}, false, std::nullopt, {}, std::nullopt, false,
                                   std::nullopt, {}, false, false);
        if (QXDragCompanionRules::isDragCapable(fixture.settingsURL(), false, false) != c.capable)
            failed += (failed.empty() ? "" : "; ") + std::string(c.label);
    }
    if (failed.empty())
        out << "drag-companion adapter selftest OK (2 capable, 2 decoys)\n";
    else
        out << "drag-companion adapter selftest FAILED: " << failed << "\n";
    out.flush();
    return helperPassed && failed.empty();
}

bool QXDragCompanionSelftest::selftest(std::ostream& out, const std::filesystem::path& accessHelper) {
    const bool helperPassed = QXDragHelperSelftest::selftest(out, accessHelper);
    return selftest(out, helperPassed);
}

}  // namespace qx
