#pragma once
// The web hosts of the services whose pages the playback sweep's rules name.
// They are the hosts of the channels' start pages in the catalogue (a test
// holds them equal), written here because these rules see no catalogue.
namespace orlen::ServiceHosts {

inline constexpr const char* paramountPlus = "www.paramountplus.com";
inline constexpr const char* primeVideo = "www.amazon.com";
inline constexpr const char* netflix = "www.netflix.com";
inline constexpr const char* disneyPlus = "www.disneyplus.com";
// The HBO Max web player.
inline constexpr const char* hboMax = "play.hbomax.com";
inline constexpr const char* peacock = "www.peacocktv.com";
inline constexpr const char* appleTV = "tv.apple.com";
// Hulu has its own site, though the catalogue opens it as a Disney+ hub.
inline constexpr const char* hulu = "www.hulu.com";

}  // namespace orlen::ServiceHosts
