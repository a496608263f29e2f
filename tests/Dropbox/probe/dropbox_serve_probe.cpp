// A stand-in application for the watchdog test: a Dropbox verification
// source, signed out, with rclone at argv[1], which starts the rclone serving
// child at once. It writes the watchdog shell's process id to argv[2] and runs
// its main loop until it is killed.
#include <filesystem>
#include <fstream>
#include <string>

#include "Dropbox/SignInStandIn.hpp"
#include "DropboxVerify/DropboxSourceVerify.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::filesystem::path report = argv[2];
    orlen::Defaults defaults("orlen.probe", report.parent_path(), orlen::Defaults::Mode::Memory);
    orlen::NotificationCenter notifications;
    orlen::test::SignInStandIn signIn(orlen::Clock::system());
    signIn.signedIn = false;
    std::string rclone = argv[1];
    const orlen::EnvMap environment{{"ORLEN_VERIFY_DROPBOX", "Films"}};
    orlen::DropboxSourceServices services{
        defaults, notifications, signIn, report.parent_path(), environment,
        [rclone] { return std::optional<std::string>(rclone); }, orlen::Timeline::system(), {}, {}, std::nullopt};
    services.run = orlen::DropboxSourceVerify::read(environment);
    orlen::DropboxSource source(std::move(services));
    auto partial = report;
    partial += ".partial";
    std::ofstream(partial) << source.servePid() << "\n";
    std::filesystem::rename(partial, report);
    orlen::MainQueue::runUntil([] { return false; }, 1e9);
    return 0;
}
