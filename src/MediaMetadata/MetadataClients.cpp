#include "MediaMetadata/MetadataClients.hpp"

#include "Platform/Defaults.hpp"
#include "Platform/Keychain.hpp"

namespace orlen {

MetadataClients::MetadataClients(Defaults& settings, std::shared_ptr<Keychain> keychain)
    : settings_(settings), keys_(std::move(keychain)) {}

TMDB::Endpoints MetadataClients::tmdbEndpoints() const { return TMDB::Endpoints::configured(settings_); }

ServiceBase MetadataClients::musicBrainzBase() const {
    return ServiceBase::configured(settings_, MusicBrainz::baseSetting, MusicBrainz::defaultBase);
}

ServiceBase MetadataClients::coverArtBase() const {
    return ServiceBase::configured(settings_, CoverArtArchive::baseSetting, CoverArtArchive::defaultBase);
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
