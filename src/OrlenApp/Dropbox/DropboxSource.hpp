#pragma once
// The user's Dropbox as a media source: the chosen folders (per account,
// through the folder selection), the per-owner listing index, the published
// listing bound to the sign-in it was made for, the listing passes (one at a
// time, requests folded into at most one more), and the serving that makes
// each listed file playable: the link proxy while signed in, else an rclone
// "serve http" child under a shell watchdog when rclone is installed.
//
// The composition root makes one and keeps it for the process. Everything
// here runs on the main loop; the pass's network work runs on the scanner's
// own queue and comes back through the main loop.
//
// Instances: a normal one (index file in the support folder, preferences
// written, 900 s refresh), a headless test instance ("ORLEN_VERIFY_HEADLESS"
// = "1": no preference writes), a verification instance ("ORLEN_VERIFY_DROPBOX"
// present: its one folder, index in memory, no selection, no timer, first pass
// after 3 s) and a render-sampling one (the two sample folders; passes and
// choices do nothing).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dropbox/DropboxDecoration.hpp"
#include "DropboxCore/DropboxCredentials.hpp"
#include "DropboxCore/DropboxFolderPrefs.hpp"
#include "DropboxCore/DropboxFolderSelection.hpp"
#include "DropboxCore/DropboxIndex.hpp"
#include "DropboxCore/DropboxScanner.hpp"
#include "DropboxCore/DropboxSession.hpp"
#include "MediaMetadata/Enricher.hpp"
#include "MediaServe/PeerLibrary.hpp"
#include "Platform/Environment.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/OwnedThreads.hpp"
#include "Platform/Published.hpp"
#include "Platform/Timeline.hpp"
#include "ServiceState/ServiceLifecycle.hpp"

namespace orlen {

class ChildProcess;
class Defaults;
class DropboxLinkProxy;
class DropboxMusic;
class HttpClient;

// What the source needs of the Dropbox sign-in (DropboxAuth in the application).
class DropboxSignInState {
public:
    virtual ~DropboxSignInState() = default;
    virtual bool isSignedIn() const = 0;
    // The one credentials object of the process.
    virtual std::shared_ptr<DropboxCredentials> sharedCredentials() const = 0;
    // The API host and the HTTP client every Dropbox client uses.
    virtual DropboxSession apiSession() const = 0;
    // Looks for a stored sign-in again (it posts the change when it finds one).
    virtual void recheckSignIn() = 0;
};

// How a run uses the source, besides an ordinary run's: the root reads it
// from the verification switches (DropboxSourceVerify).
struct DropboxSourceRun {
    // A verification instance's one folder (even empty): nothing is stored,
    // and a report is written after each listing pass.
    std::optional<std::string> verifyFolder{};
    // The settings render sampling: sample folders, nothing stored.
    bool renderSampling = false;
    // Whether the source may write preferences at all (not in any render
    // sampling, a verification instance or a headless test instance).
    bool writesPreferences = true;
    // The speaker check's report file.
    std::optional<std::string> speakerReport{};
    // The verification report waits for the music store's tags and counts.
    bool reportsMusic = false;
};

struct DropboxSourceServices {
    Defaults& defaults;
    NotificationCenter& notifications;
    DropboxSignInState& signIn;
    // The support folder: the index files go there.
    std::filesystem::path support{};
    EnvMap environment{};
    // The installed rclone executable, or none; asked at every use
    // (RcloneCommand::find when not given).
    std::function<std::optional<std::string>()> rclone{};
    // The delayed start-up work and the refresh run on it (required: the
    // root passes its own).
    std::shared_ptr<Timeline> timeline{};
    // The application's will-terminate notification.
    std::string willTerminate{};
    // One line under the tag "ORLEN_DROPBOX " (the system log by default).
    std::function<void(std::string_view)> log{};
    // Standard error of the rclone child, when it is the user's own file.
    std::optional<std::filesystem::path> serveLog = std::filesystem::path("/tmp/orlen-rclone-serve.log");
    // Title matching of the Dropbox videos: TMDB with the installed key (null:
    // no film service) and MusicBrainz as the library's client. Without
    // `makeBrainz` the runs match nothing (said once in the log).
    std::function<std::unique_ptr<TMDB>()> makeTMDB{};
    std::function<std::unique_ptr<MusicBrainz>()> makeBrainz{};
    Enricher::Options enricher{};
    // The music library of the Dropbox audio: its covers decorate the audio
    // entries, its counts end the verification report. May be null (no covers).
    DropboxMusic* music = nullptr;
    // The verification runs' HTTP client (the probe and the head fetches);
    // null: one of the source's own.
    std::shared_ptr<HttpClient> http{};
    // The X11 id of the first mapped top-level window, 0 when none (or on Wayland).
    std::function<std::uint64_t()> firstWindow{};
    // A loopback URL with this computer's network address in its place
    // (LanAddress::reachableNow in the application); none: no speaker check.
    std::function<std::optional<std::string>(const std::string&)> reachable{};
    // The Dropbox verification report.
    std::filesystem::path reportFile = "/tmp/orlen-dropbox.txt";
    // The link proxy listens on 127.0.0.1 alone (a test instance).
    bool loopbackOnly = false;
    DropboxSourceRun run{};
};

class DropboxSource final : public Observable {
public:
    static constexpr const char* changedNotification = "orlen.dropbox.changed";
    // Stored as DropboxSettings::rootsV2, lastScan and port.
    static constexpr double refreshSeconds = 900;
    static constexpr double staleSeconds = 72'000;
    static constexpr double passDelay = 6, enrichDelay = 4, verifyPassDelay = 3;
    static constexpr int defaultPort = 47831, verifyPort = 47839;
    static constexpr const char* rcloneUser = "orlen";
    // The shell that keeps rclone from outliving this process ($0 the rclone
    // path, $@ its arguments), and ends it when asked to end itself. A stop
    // asked while rclone is being started is held until its process is known;
    // rclone is then asked to end, and made to a second later: a request sent
    // in the instant after the fork reaches a copy of the shell that has not
    // yet become rclone, which swallows it.
    static constexpr std::string_view watchdog =
        "trap 'ended=1' TERM INT HUP; \"$0\" \"$@\" & child=$!; stop() { kill $child 2>/dev/null; sleep 1; "
        "kill -9 $child 2>/dev/null; exit 0; }; trap stop TERM INT HUP; [ -z \"$ended\" ] || stop; while kill -0 "
        "$PPID 2>/dev/null; do kill -0 $child 2>/dev/null || exit 0; sleep 2; done; stop";
    static constexpr const char* noBackEnd =
        "Sign in to Dropbox in Settings \u25B8 Folders, or install rclone (`sudo apt install rclone`, then `rclone "
        "config`).";
    static const std::vector<std::string>& sampleFolders();
    static const std::vector<std::string>& choiceSources();

    explicit DropboxSource(DropboxSourceServices services);
    ~DropboxSource() override;
    DropboxSource(const DropboxSource&) = delete;
    DropboxSource& operator=(const DropboxSource&) = delete;

    // Published for views.
    const std::vector<std::string>& folders() const { return folders_.get(); }
    // Settings' edits: runs the folders observer.
    void setFolders(std::vector<std::string> folders);
    Published<bool> scanning{this, false};
    Published<std::optional<std::string>> scanningFolder{this};
    Published<std::map<std::string, std::size_t>> counts{this};
    Published<std::optional<double>> lastScan{this};  // seconds since 1970
    Published<std::optional<double>> lastScanSeconds{this};
    Published<std::optional<std::string>> problem{this};
    Published<std::vector<std::string>> choices{this};

    // The listing under the current viewer's ticket; empty under any other.
    std::vector<MeshEntry> entries() const;
    // The "Dropbox" library, none when the listing is empty or nothing serves.
    std::optional<PeerLibrary> library() const;
    // An entry as the library shows it: series reading, matched title,
    // series and artwork for videos, the music cover for audio.
    MeshEntry decorated(MeshEntry entry) const;
    // What title matching found for the listed videos, by item id.
    Published<DropboxMatches> enrichment{this};
    bool enriching() const { return enriching_; }

    std::optional<std::string> viewer() const;
    std::optional<DropboxTicket> viewerTicket() const;
    bool writesPreferences() const { return writes_; }
    bool renderSampling() const { return renderSampling_; }
    const std::optional<std::string>& verifyFolder() const { return verifyFolder_; }
    const ServiceLifecycle& life() const { return life_; }
    const DropboxIndex& index() const { return *index_; }
    const DropboxFolderSelection* selection() const { return selection_.get(); }

    // Asks for a listing pass now; returns at once.
    void scan();
    // Fills `choices` once per account; returns at once.
    void loadChoices();
    // Title matching of the listed videos over "dropbox-library.sqlite" on a
    // worker; one run at a time, none in a verification instance. Posts
    // "orlen.dropbox.changed" when it has published its results.
    void enrichVideos();

    // Verification: writes "/tmp/orlen-dropbox.txt" (the probe and the music
    // wait run off the main loop and write it when done).
    void writeVerify();
    // Once per process when ORLEN_VERIFY_SPEAKER names a report file.
    void verifySpeakerPathIfAsked();
    // Settings render sampling: the listed sample (loading false) or the
    // loading one; nothing outside render sampling.
    void renderSamplePhase(bool loading);
    static constexpr double sampleLastScan = 1'793'000'000;

    // Stops whatever serves and starts the back end that fits.
    void restartServe();
    // The port serving asks for: 47839 in verification, "orlen.dropbox.port"
    // from 1025 to 65535, else 47831.
    int askedPort() const;
    static int askedPort(bool verification, std::optional<std::int64_t> preference);
    // The preferred port when a loopback socket binds it, else one the system
    // picks, else the preferred one.
    static int usablePort(int preferring);
    // "http://127.0.0.1:<port>" (the rclone child's carries its credentials).
    std::string base() const;
    // A stream URL keyed with the proxy's key when it names the proxy's port.
    std::string speakerURL(const std::string& url) const;
    // Serving, as the library test sees it.
    bool serving() const;
    const DropboxLinkProxy* proxy() const { return proxy_.get(); }
    int servePort() const { return servePort_; }
    // The rclone child's process id, 0 while none.
    int servePid() const;

    // The rclone child's command line after "/bin/sh" (its secret included).
    std::vector<std::string> serveArguments(const std::string& rclone, int port) const;

private:
    void startUp();
    void migrateLegacyFolders();
    void foldersChanged();
    void selectionChanged();
    void signInChanged();
    void publishEntries(bool notify);
    void saveIndex();
    std::optional<std::vector<std::string>> admitPass();
    void scanNative();
    void scanRclone(const std::string& rclone);
    void rclonePassEnded(const std::vector<std::string>& failed, double started);
    void loadChoicesRclone(const std::string& rclone);
    void passEnded(const DropboxScanner::Outcome& outcome, double started, std::size_t roots, bool verification);
    void loadChoicesNative();
    void scheduleRefresh();
    std::optional<double> lastScanDate() const;
    void setLastScanDate(std::optional<double> date);
    void logLine(const std::string& text) const;
    std::shared_ptr<DropboxCredentials> credentials() const { return services_.signIn.sharedCredentials(); }

    DropboxSourceServices services_;
    const std::optional<std::string> verifyFolder_;
    const bool renderSampling_;
    const bool writes_;
    const std::string serveSecret_;
    DropboxFolderPrefs prefs_;
    Published<std::vector<std::string>> folders_{this};
    struct Shown {
        std::vector<MeshEntry> rows;
        std::optional<DropboxTicket> who;
    };
    Shown shown_;
    std::shared_ptr<DropboxIndex> index_;
    std::unique_ptr<ChildProcess> serve_;
    std::shared_ptr<DropboxFolderSelection> selection_;
    bool applyingSelection_ = false;
    bool rescanPending_ = false;
    bool enriching_ = false;
    bool speakerVerifyDone_ = false;
    bool saidNoMatching_ = false;
    MainQueue::Timer musicPoll_;
    void pollMusic(std::shared_ptr<std::string> text, double tagStart);
    void writeReport(const std::string& text) const;
    ServiceLifecycle life_;
    int servePort_ = 0;
    std::unique_ptr<DropboxLinkProxy> proxy_;
    MainQueue::Timer refreshTimer_;
    std::vector<MainQueue::Timer> startTimers_;
    NotificationCenter::Token authObserver_;
    NotificationCenter::Token terminateObserver_;
    // Choice listings of this account in flight, and the account's generation.
    std::int64_t choicesGeneration_ = -1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The enrichment runs and the folder choices' listings: their requests
    // are ended and they are joined first in the destructor.
    OwnedThreads threads_{"orlen.dropbox"};
};

}  // namespace orlen
