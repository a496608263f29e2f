#pragma once
// The program's clients of the outside metadata services and what they share:
// their addresses and the contact come from the settings (read afresh for each
// client), every TMDB client holds off through one cooldown table, every
// MusicBrainz client passes one pacer (the service takes one request a second
// from a program), every TVmaze client one pacer (0.525 s between the
// program's requests), the TMDB key comes from one key source, and the
// Streaming Availability key from the variable the program started with or
// the keyring. The
// program makes one of these and hands it to whatever makes a client.
#include <memory>
#include <string>

#include "MediaMetadata/AcoustID.hpp"
#include "MediaMetadata/Enricher.hpp"
#include "MediaMetadata/MusicBrainz.hpp"
#include "MediaMetadata/ProviderCooldown.hpp"
#include "MediaMetadata/StreamingAvailability.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/TMDBKeySource.hpp"
#include "MediaMetadata/TVmaze.hpp"
#include "MediaMetadata/TitleLinks.hpp"
#include "MediaMetadata/WatchEvidence.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Clock.hpp"

namespace orlen {

class Defaults;
class Keychain;

class MetadataClients {
public:
    // `environment` is the program's; only ORLEN_TVMAZE_BASE,
    // ORLEN_STREAMING_AVAILABILITY_BASE, STREAMING_AVAILABILITY_API_KEY and
    // ORLEN_ACOUSTID_BASE are read from it. The clients pace their requests
    // and date their holds by `clock`. A key read from `keychain` waits
    // `keyringWait` seconds at most for its answer (the program's 2 s unless
    // its maker allows longer).
    MetadataClients(Defaults& settings, std::shared_ptr<Keychain> keychain, const EnvMap& environment,
                    std::shared_ptr<Clock> clock, double keyringWait = StreamingAvailability::keychainLimit);
    MetadataClients(const MetadataClients&) = delete;
    MetadataClients& operator=(const MetadataClients&) = delete;

    // The settings' addresses, else the public services'.
    TMDB::Endpoints tmdbEndpoints() const;
    ServiceBase musicBrainzBase() const;
    ServiceBase coverArtBase() const;
    ServiceBase tvmazeBase() const;
    // "orlen.metadata.contact", else the project's page.
    std::string contact() const;

    // TMDB with the installed key; null when none is installed.
    std::unique_ptr<TMDB> installedTMDB();
    // MusicBrainz as the library's client: "OrlenMediaLibrary" 0.1.
    std::unique_ptr<MusicBrainz> libraryMusicBrainz();
    // A TVmaze client on the program's one TVmaze session, passing the
    // program's pacer.
    std::unique_ptr<TVmaze> tvmaze();
    TVmaze::Credits tvmazeCredits() const;
    ServiceBase streamingAvailabilityBase() const;
    // Where a Streaming Availability client finds its server and its key.
    StreamingAvailability::Setup streamingAvailabilitySetup() const;
    // Streaming Availability with `apiKey` when it is not empty, else the
    // environment's key, else the keyring's; throws its noKey Err without one.
    std::unique_ptr<StreamingAvailability> streamingAvailability(std::optional<std::string> apiKey);
    // The link of Streaming Availability's credit.
    std::string streamingAvailabilityCreditURL() const;
    // Whether the keyring holds a Streaming Availability key (the keyring
    // wait at most).
    bool streamingAvailabilityConfigured() const;
    bool storeStreamingAvailabilityKey(const std::string& key);
    TitleLinks::Hosts titleLinkHosts() const;
    WatchEvidence::Domains watchEvidenceDomains() const;
    // What every AcoustID client of the program shares: the server, the
    // contact, the cooldown table and the one pacer of its lookups.
    AcoustID::Setup acoustIDSetup();
    // An enricher's artwork address and contact.
    Enricher::Options enricherOptions() const;

    TMDBKeySource& keys() { return keys_; }
    ProviderCooldown& cooldown() { return cooldown_; }
    RequestPacer& musicBrainzPacer() { return pacer_; }
    RequestPacer& tvmazePacer() { return tvmazePacer_; }

private:
    Defaults& settings_;
    std::shared_ptr<Keychain> keychain_;
    std::shared_ptr<Clock> clock_;
    double keyringWait_;
    TMDBKeySource keys_;
    ProviderCooldown cooldown_;
    RequestPacer pacer_{RequestPacer::musicBrainzFloor};
    RequestPacer tvmazePacer_{TVmaze::pacingFloor};
    RequestPacer acoustIDPacer_{AcoustID::minInterval};
    // The one session of every TVmaze client: its connections outlive each client.
    std::shared_ptr<TVmaze::Transport> tvmazeSession_ = TVmaze::over();
    EnvMap tvmazeVariable_;
    EnvMap streamingVariables_;
    EnvMap acoustIDVariable_;
};

}  // namespace orlen
