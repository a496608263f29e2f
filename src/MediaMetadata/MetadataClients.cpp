/*
 * Hands out clients of the outside metadata services, their setups and their addresses, all drawn
 * from one set of shared state. Each call works out addresses and the contact anew, so a changed
 * setting reaches the next client made but not one already handed out. What must hold across
 * clients, such as the pacers, the cooldown table, the TVmaze session and the clock, lives in the
 * members and is passed into what is built. Environment values are fixed at construction.
 */
#include "MediaMetadata/MetadataClients.hpp"

#include "Platform/Defaults.hpp"
#include "Platform/Keychain.hpp"
#include "MediaMetadata/MediaMetadataSettings.hpp"

namespace orlen {

// The keychain is used twice: copied into keychain_, then moved into keys_. Members are
// initialised in the order the class declares them, so keychain_ must stay declared before keys_,
// or it would copy an already emptied pointer.
MetadataClients::MetadataClients(Defaults& settings, std::shared_ptr<Keychain> keychain, const EnvMap& environment,
                                 std::shared_ptr<Clock> clock, double keyringWait)
    : settings_(settings),
      keychain_(keychain),
      clock_(std::move(clock)),
      keyringWait_(keyringWait),
      keys_(std::move(keychain), keyringWait) {
    // Copies only the variables that are set, so nothing refers to the caller's map afterwards and
    // an unset variable stays absent from these small maps.
    if (auto base = lookup(environment, TVmaze::baseVariable)) tvmazeVariable_[TVmaze::baseVariable] = *base;
    if (auto base = lookup(environment, AcoustID::baseVariable)) acoustIDVariable_[AcoustID::baseVariable] = *base;
    for (const char* name : {StreamingAvailability::baseVariable, StreamingAvailability::keyVariable})
        if (auto value = lookup(environment, name)) streamingVariables_[name] = *value;
}

TMDB::Endpoints MetadataClients::tmdbEndpoints() const { return TMDB::Endpoints::configured(settings_); }

ServiceBase MetadataClients::musicBrainzBase() const {
    return ServiceBase::configured(settings_, MediaMetadataSettings::musicBrainzBase, MusicBrainz::defaultBase);
}

ServiceBase MetadataClients::coverArtBase() const {
    return ServiceBase::configured(settings_, MediaMetadataSettings::coverArtBase, CoverArtArchive::defaultBase);
}

ServiceBase MetadataClients::tvmazeBase() const { return TVmaze::configuredBase(settings_, tvmazeVariable_); }

// The client is new each time, but its session and pacer are the members, so two clients alive
// together still share one spacing of requests.
std::unique_ptr<TVmaze> MetadataClients::tvmaze() {
    return std::make_unique<TVmaze>(tvmazeSession_, tvmazePacer_, tvmazeBase(), clock_);
}

TVmaze::Credits MetadataClients::tvmazeCredits() const { return TVmaze::Credits::configured(settings_); }

AcoustID::Setup MetadataClients::acoustIDSetup() {
    // Filled by position, so the order here must follow the order of the fields in
    // AcoustID::Setup.
    return {AcoustID::configuredBase(settings_, acoustIDVariable_), contact(), cooldown_, acoustIDPacer_, clock_};
}

ServiceBase MetadataClients::streamingAvailabilityBase() const {
    return StreamingAvailability::configuredBase(settings_, streamingVariables_);
}

StreamingAvailability::Setup MetadataClients::streamingAvailabilitySetup() const {
    StreamingAvailability::Setup setup;
    setup.base = streamingAvailabilityBase();
    setup.environmentKey = lookup(streamingVariables_, StreamingAvailability::keyVariable);
    setup.keychain = keychain_;
    setup.keychainWait = keyringWait_;
    // Captures a copy of the shared clock pointer and not this object, so the function keeps the
    // clock alive by itself.
    setup.now = [clock = clock_] { return clock->wall(); };
    return setup;
}

std::unique_ptr<StreamingAvailability> MetadataClients::streamingAvailability(std::optional<std::string> apiKey) {
    return std::make_unique<StreamingAvailability>(std::move(apiKey), StreamingAvailability::over(),
                                                   streamingAvailabilitySetup());
}

std::string MetadataClients::streamingAvailabilityCreditURL() const {
    return StreamingAvailability::attributionURL(settings_);
}

bool MetadataClients::streamingAvailabilityConfigured() const {
    return StreamingAvailability::isConfigured(keychain_, keyringWait_);
}

bool MetadataClients::storeStreamingAvailabilityKey(const std::string& key) {
    // Dereferences the keychain, so the pointer given at construction must not be null here.
    return StreamingAvailability::storeKeyInKeychain(*keychain_, key);
}

TitleLinks::Hosts MetadataClients::titleLinkHosts() const { return TitleLinks::Hosts::configured(settings_); }

WatchEvidence::Domains MetadataClients::watchEvidenceDomains() const {
    return WatchEvidence::configuredDomains(settings_);
}

std::string MetadataClients::contact() const { return MusicBrainz::configuredContact(settings_); }

std::unique_ptr<TMDB> MetadataClients::installedTMDB() {
    // Asked again on each call, so a null result is not final: a later call can succeed once a key
    // is installed.
    auto found = keys_.installed();
    if (!found) return nullptr;
    return std::make_unique<TMDB>(std::move(found->second), tmdbEndpoints(), cooldown_, clock_);
}

std::unique_ptr<MusicBrainz> MetadataClients::libraryMusicBrainz() {
    // Only the address is set; the other options keep their defaults.
    MusicBrainz::Options options;
    options.base = musicBrainzBase();
    return std::make_unique<MusicBrainz>("OrlenMediaLibrary", "0.1", contact(), pacer_, clock_, std::move(options));
}

Enricher::Options MetadataClients::enricherOptions() const {
    Enricher::Options options;
    options.coverArtBase = coverArtBase();
    options.contact = contact();
    return options;
}

}  // namespace orlen
