#include "MediaMetadata/MetadataClients.hpp"

#include "Platform/Defaults.hpp"
#include "Platform/Keychain.hpp"

namespace orlen {

MetadataClients::MetadataClients(Defaults& settings, std::shared_ptr<Keychain> keychain, const EnvMap& environment)
    : settings_(settings), keys_(std::move(keychain)) {
    if (auto base = lookup(environment, TVmaze::baseVariable)) tvmazeVariable_[TVmaze::baseVariable] = *base;
}

TMDB::Endpoints MetadataClients::tmdbEndpoints() const { return TMDB::Endpoints::configured(settings_); }

ServiceBase MetadataClients::musicBrainzBase() const {
    return ServiceBase::configured(settings_, MusicBrainz::baseSetting, MusicBrainz::defaultBase);
}

ServiceBase MetadataClients::coverArtBase() const {
    return ServiceBase::configured(settings_, CoverArtArchive::baseSetting, CoverArtArchive::defaultBase);
}

ServiceBase MetadataClients::tvmazeBase() const { return TVmaze::configuredBase(settings_, tvmazeVariable_); }

std::unique_ptr<TVmaze> MetadataClients::tvmaze() {
    return std::make_unique<TVmaze>(TVmaze::over(), tvmazePacer_, tvmazeBase());
}

TVmaze::Credits MetadataClients::tvmazeCredits() const { return TVmaze::Credits::configured(settings_); }

WatchEvidence::Domains MetadataClients::watchEvidenceDomains() const {
    return WatchEvidence::configuredDomains(settings_);
}

std::string MetadataClients::contact() const { return MusicBrainz::configuredContact(settings_); }

std::unique_ptr<TMDB> MetadataClients::installedTMDB() {
    auto found = keys_.installed();
    if (!found) return nullptr;
    return std::make_unique<TMDB>(std::move(found->second), tmdbEndpoints(), cooldown_);
}

std::unique_ptr<MusicBrainz> MetadataClients::libraryMusicBrainz() {
    MusicBrainz::Options options;
    options.base = musicBrainzBase();
    return std::make_unique<MusicBrainz>("OrlenMediaLibrary", "0.1", contact(), pacer_, std::move(options));
}

Enricher::Options MetadataClients::enricherOptions() const {
    Enricher::Options options;
    options.coverArtBase = coverArtBase();
    options.contact = contact();
    return options;
}

}  // namespace orlen
