#pragma once
// Process-wide test switches; nothing in the application sets them.

namespace orlen {

struct ControlTestHooks {
    // While true the request verifier logs "SABOTAGE: signature check skipped"
    // and accepts requests without comparing their signature.
    static bool skipSignatureCheck();
    static void setSkipSignatureCheck(bool on);
};

}  // namespace orlen
