#include "QXUSwapHelper/SwapRun.hpp"

#include <algorithm>

#include "QXUSwap/UpdaterLog.hpp"

namespace qx {

namespace {

std::optional<std::string> firstValue(const std::vector<std::string>& args, const std::string& key) {
    auto it = std::find(args.begin(), args.end(), key);
    if (it == args.end() || it + 1 == args.end()) return std::nullopt;
    return *(it + 1);
}

}  // namespace

SwapRun::SwapRun(std::vector<std::string> args, Seal seal, RehearsalSwitches rehearsal,
                 std::optional<OwnFolder> ownFolder)
    : args_(std::move(args)),
      rehearsal(std::move(rehearsal)),
      ownFolder(std::move(ownFolder)),
      seal(std::move(seal)),
      role(!args_.empty() && args_[0] == "install" ? UpdaterLog::kShim : UpdaterLog::kHelper),
      report(firstValue(args_, "--log"), role) {}

std::optional<std::string> SwapRun::opt(const std::string& key) const { return firstValue(args_, key); }

bool SwapRun::flag(const std::string& flag) const { return std::find(args_.begin(), args_.end(), flag) != args_.end(); }

std::string SwapRun::sharedFolder() const { return hooks.lockFolders ? hooks.lockFolders->first : sharedRoot; }

std::string SwapRun::lockFolder() const { return hooks.lockFolders ? hooks.lockFolders->second : lockRoot; }

}  // namespace qx
