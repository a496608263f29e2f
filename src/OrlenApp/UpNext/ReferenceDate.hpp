#pragma once
// Instants in Up Next's own files ("shows.json" and its neighbours) are
// seconds since 2001-01-01 00:00:00 UTC; in memory they are seconds since
// 1970 like everywhere else. Every file of Up Next converts through here.
namespace orlen::ReferenceDate {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
inline constexpr double unixOffset = 978'307'200.0;

inline double fromUnix(double unixSeconds) { return unixSeconds - unixOffset; }
inline double toUnix(double referenceSeconds) { return referenceSeconds + unixOffset; }

}  // namespace orlen::ReferenceDate
