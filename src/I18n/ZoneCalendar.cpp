#include "I18n/ZoneCalendar.hpp"

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <atomic>
#include <mutex>

namespace orlen::unicode {

namespace {

using namespace std::chrono;

constexpr std::int64_t msPerDay = 86'400'000;

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::int64_t floorMillis(Instant at) {
    return floor<milliseconds>(at).time_since_epoch().count();
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date whose month and day may
// lie outside their usual ranges (a lenient calendar's reading).
std::int64_t civilDays(int year, int month, int day) {
    std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
    std::int64_t y = year + floorDiv(m0, 12);
    auto m = static_cast<unsigned>(m0 - floorDiv(m0, 12) * 12 + 1);
    sys_days first{std::chrono::year{static_cast<int>(y)} / std::chrono::month{m} / 1};
    return first.time_since_epoch().count() + (static_cast<std::int64_t>(day) - 1);
}

}  // namespace

struct ZoneCalendar::Shared {
    std::unique_ptr<icu::BasicTimeZone> zone;
    std::string zoneId;
    std::string localeId;
    // The week's first day as the maker named it; else the locale's, read
    // from its data on first need: making the ICU calendar that reads it loads
    // the locale's and the calendars' data, which a calendar that only places
    // days and times never needs.
    std::optional<int> namedFirstWeekday;
    mutable std::once_flag localeWeekRead;
    mutable std::atomic<bool> localeWeekKnown{false};
    mutable int localeFirstWeekday = 1;

    int firstWeekday() const {
        if (namedFirstWeekday) return *namedFirstWeekday;
        std::call_once(localeWeekRead, [this] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(icu::Locale(localeId.c_str()), status));
            localeFirstWeekday = U_SUCCESS(status) && cal ? static_cast<int>(cal->getFirstDayOfWeek(status)) : 1;
            if (U_FAILURE(status)) localeFirstWeekday = 1;
            localeWeekKnown = true;
        });
        return localeFirstWeekday;
    }

    // Offset of the zone at a UTC instant, in milliseconds.
    std::int64_t offsetAt(std::int64_t utcMillis) const {
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0, dst = 0;
        zone->getOffset(static_cast<UDate>(utcMillis), false, raw, dst, status);
        return U_FAILURE(status) ? 0 : static_cast<std::int64_t>(raw) + dst;
    }

    // UTC instant of a local wall time; skipped times take the offset before
    // the change (so they land after the gap), repeated ones the chosen one.
    std::optional<std::int64_t> fromLocal(std::int64_t localMillis, UTimeZoneLocalOption repeated) const {
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0, dst = 0;
        zone->getOffsetFromLocal(static_cast<UDate>(localMillis), UCAL_TZ_LOCAL_FORMER, repeated, raw, dst, status);
        if (U_FAILURE(status)) return std::nullopt;
        return localMillis - raw - dst;
    }

    std::unique_ptr<icu::Calendar> gregorian(const icu::Locale& locale) const {
        UErrorCode status = U_ZERO_ERROR;
        auto cal = std::make_unique<icu::GregorianCalendar>(zone->clone(), locale, status);
        if (U_FAILURE(status)) return nullptr;
        cal->setGregorianChange(-8.64e15, status);  // proleptic, as the wall readings are
        cal->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday()));
        return cal;
    }

    // The zone's "zzz" name at an instant. The formatter is made on first
    // use and kept: making one costs far more than formatting with it, and a
    // feed asks for the name on every build. ICU formatters are not safe to
    // use from two threads at once, hence the lock.
    std::string abbreviation(std::int64_t utcMillis) const {
        std::lock_guard lock(abbreviationLock);
        if (!abbreviationFormat) {
            UErrorCode status = U_ZERO_ERROR;
            icu::Locale locale("en_US");
            auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("zzz"), locale, status);
            if (U_FAILURE(status)) return {};
            auto cal = gregorian(locale);
            if (!cal) return {};
            format->adoptCalendar(cal.release());
            abbreviationFormat = std::move(format);
        }
        icu::UnicodeString out;
        abbreviationFormat->format(static_cast<UDate>(utcMillis), out);
        return utf8(out);
    }

    mutable std::mutex abbreviationLock;
    mutable std::unique_ptr<icu::SimpleDateFormat> abbreviationFormat;  // made on first use
};

ZoneCalendar::ZoneCalendar(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}

std::optional<ZoneCalendar> ZoneCalendar::make(std::string_view zoneId, std::string_view localeId,
                                               std::optional<int> firstWeekday) {
    if (zoneId.empty()) return std::nullopt;
    icu::UnicodeString id = icu::UnicodeString::fromUTF8(icu::StringPiece(zoneId.data(), zoneId.size()));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    icu::UnicodeString got;
    if (!zone || zone->getID(got) == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return std::nullopt;
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
    if (!basic) return std::nullopt;
    auto shared = std::make_shared<Shared>();
    zone.release();
    shared->zone.reset(basic);
    shared->zoneId = std::string(zoneId);
    shared->localeId = std::string(localeId);
    if (firstWeekday && (*firstWeekday < 1 || *firstWeekday > 7)) return std::nullopt;
    shared->namedFirstWeekday = firstWeekday;
    return ZoneCalendar(std::move(shared));
}

const std::string& ZoneCalendar::zoneId() const { return shared_->zoneId; }
const std::string& ZoneCalendar::localeId() const { return shared_->localeId; }
int ZoneCalendar::firstWeekday() const { return shared_->firstWeekday(); }
bool ZoneCalendar::firstWeekdayRead() const { return shared_->namedFirstWeekday || shared_->localeWeekKnown; }

WallTime ZoneCalendar::wall(Instant at) const {
    std::int64_t utc = floorMillis(at);
    std::int64_t local = utc + shared_->offsetAt(utc);
    std::int64_t days = floorDiv(local, msPerDay);
    std::int64_t ms = local - days * msPerDay;
    sys_days d{std::chrono::days{days}};
    year_month_day ymd{d};
    WallTime w;
    w.year = static_cast<int>(ymd.year());
    w.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    w.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    w.hour = static_cast<int>(ms / 3'600'000);
    w.minute = static_cast<int>(ms / 60'000 % 60);
    w.second = static_cast<int>(ms / 1000 % 60);
    w.nanosecond = static_cast<long>((at - floor<seconds>(at)).count());
    w.weekday = static_cast<int>(weekday{d}.c_encoding()) + 1;
    return w;
}

std::optional<Instant> ZoneCalendar::exact(int year, int month, int day, int hour, int minute, int second,
                                           RepeatedTime repeated) const {
    if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return std::nullopt;
    year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                       std::chrono::day{static_cast<unsigned>(day)}};
    if (!ymd.ok()) return std::nullopt;
    std::int64_t local = sys_days{ymd}.time_since_epoch().count() * msPerDay +
                         ((hour * 60LL + minute) * 60 + second) * 1000;
    auto utc = shared_->fromLocal(local, repeated == RepeatedTime::first ? UCAL_TZ_LOCAL_FORMER : UCAL_TZ_LOCAL_LATTER);
    if (!utc) return std::nullopt;
    // Strict: a time in a skipped stretch reads back differently.
    if (*utc + shared_->offsetAt(*utc) != local) return std::nullopt;
    return Instant{milliseconds{*utc}};
}

std::optional<Instant> ZoneCalendar::lenient(int year, int month, int day, int hour, int minute, int second) const {
    std::int64_t local = civilDays(year, month, day) * msPerDay + ((hour * 60LL + minute) * 60 + second) * 1000;
    auto utc = shared_->fromLocal(local, UCAL_TZ_LOCAL_FORMER);
    if (!utc) return std::nullopt;
    return Instant{milliseconds{*utc}};
}

Instant ZoneCalendar::startOfDay(Instant at) const {
    WallTime w = wall(at);
    if (auto first = exact(w.year, w.month, w.day, 0, 0, 0, RepeatedTime::first)) return *first;
    // Midnight skipped: the change itself is the day's first instant.
    if (auto moved = lenient(w.year, w.month, w.day, 0, 0, 0)) return *moved;
    return at;
}

bool ZoneCalendar::sameDay(Instant a, Instant b) const {
    WallTime x = wall(a), y = wall(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

bool ZoneCalendar::sameMonth(Instant a, Instant b) const {
    WallTime x = wall(a), y = wall(b);
    return x.year == y.year && x.month == y.month;
}

std::optional<Instant> ZoneCalendar::addDays(Instant at, int days) const {
    WallTime w = wall(at);
    year_month_day ymd{sys_days{std::chrono::year{w.year} / std::chrono::month{static_cast<unsigned>(w.month)} /
                                std::chrono::day{static_cast<unsigned>(w.day)}} +
                       std::chrono::days{days}};
    if (!ymd.ok()) return std::nullopt;
    int y = static_cast<int>(ymd.year()), m = static_cast<int>(static_cast<unsigned>(ymd.month())),
        d = static_cast<int>(static_cast<unsigned>(ymd.day()));
    Instant sub = at - floor<seconds>(at) + sys_seconds{};
    if (auto kept = exact(y, m, d, w.hour, w.minute, w.second, RepeatedTime::first))
        return *kept + (sub - sys_seconds{});
    auto moved = lenient(y, m, d, w.hour, w.minute, w.second);
    if (!moved) return std::nullopt;
    return *moved + (sub - sys_seconds{});
}

std::optional<Instant> ZoneCalendar::addMonths(Instant at, int months) const {
    WallTime w = wall(at);
    year_month ym = std::chrono::year{w.year} / std::chrono::month{static_cast<unsigned>(w.month)};
    ym += std::chrono::months{months};
    if (!ym.ok()) return std::nullopt;
    auto last = static_cast<int>(static_cast<unsigned>(year_month_day_last{ym / std::chrono::last}.day()));
    int y = static_cast<int>(ym.year()), m = static_cast<int>(static_cast<unsigned>(ym.month()));
    int d = std::min(w.day, last);
    Instant sub = at - floor<seconds>(at) + sys_seconds{};
    auto kept = exact(y, m, d, w.hour, w.minute, w.second, RepeatedTime::first);
    if (!kept) kept = lenient(y, m, d, w.hour, w.minute, w.second);
    if (!kept) return std::nullopt;
    return *kept + (sub - sys_seconds{});
}

std::optional<Instant> ZoneCalendar::monthStart(Instant at) const {
    WallTime w = wall(at);
    if (auto first = exact(w.year, w.month, 1, 0, 0, 0, RepeatedTime::first)) return first;
    return lenient(w.year, w.month, 1, 0, 0, 0);
}

int ZoneCalendar::daysInMonth(Instant at) const {
    WallTime w = wall(at);
    year_month ym = std::chrono::year{w.year} / std::chrono::month{static_cast<unsigned>(w.month)};
    return static_cast<int>(static_cast<unsigned>(year_month_day_last{ym / std::chrono::last}.day()));
}

int ZoneCalendar::offsetSeconds(Instant at) const {
    return static_cast<int>(shared_->offsetAt(floorMillis(at)) / 1000);
}

std::string ZoneCalendar::abbreviation(Instant at) const { return shared_->abbreviation(floorMillis(at)); }

std::string ZoneCalendar::formatSkeleton(Instant at, std::string_view skeleton, std::string_view localeId) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(std::string(localeId).c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return {};
    icu::UnicodeString pattern = generator->getBestPattern(
        icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), skeleton.size())), status);
    if (U_FAILURE(status)) return {};
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return {};
    auto cal = shared_->gregorian(locale);
    if (!cal) return {};
    format.adoptCalendar(cal.release());
    icu::UnicodeString out;
    format.format(static_cast<UDate>(floorMillis(at)), out);
    return utf8(out);
}

std::string ZoneCalendar::formatPattern(Instant at, std::string_view pattern, std::string_view localeId,
                                        const std::optional<std::pair<std::string, std::string>>& amPm) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(std::string(localeId).c_str());
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size())),
                                 locale, status);
    if (U_FAILURE(status)) return {};
    auto cal = shared_->gregorian(locale);
    if (!cal) return {};
    // The calendar first: adopting one makes the format's symbols afresh.
    format.adoptCalendar(cal.release());
    if (amPm) {
        icu::DateFormatSymbols symbols(*format.getDateFormatSymbols());
        const icu::UnicodeString marks[2] = {icu::UnicodeString::fromUTF8(amPm->first),
                                             icu::UnicodeString::fromUTF8(amPm->second)};
        symbols.setAmPmStrings(marks, 2);
        format.setDateFormatSymbols(symbols);
    }
    icu::UnicodeString out;
    format.format(static_cast<UDate>(floorMillis(at)), out);
    return utf8(out);
}

std::string ZoneCalendar::formatStyle(Instant at, std::string_view localeId, int dateStyle, int timeStyle) const {
    icu::Locale locale(std::string(localeId).c_str());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        static_cast<icu::DateFormat::EStyle>(dateStyle), static_cast<icu::DateFormat::EStyle>(timeStyle), locale));
    if (!format) return {};
    auto cal = shared_->gregorian(locale);
    if (!cal) return {};
    format->adoptCalendar(cal.release());
    icu::UnicodeString out;
    format->format(static_cast<UDate>(floorMillis(at)), out);
    return utf8(out);
}

std::string ZoneCalendar::formatFullDate(Instant at, std::string_view localeId) const {
    return formatStyle(at, localeId, icu::DateFormat::kFull, icu::DateFormat::kNone);
}

std::string ZoneCalendar::formatMediumDateShortTime(Instant at, std::string_view localeId) const {
    return formatStyle(at, localeId, icu::DateFormat::kMedium, icu::DateFormat::kShort);
}

std::string ZoneCalendar::formatShortTime(Instant at, std::string_view localeId) const {
    return formats(localeId).shortTime(at);
}

struct ZoneCalendar::Formats::Parts {
    std::unique_ptr<icu::DateFormat> fullDate;
    std::unique_ptr<icu::DateFormat> shortTime;
};

ZoneCalendar::Formats::Formats(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ZoneCalendar::Formats::~Formats() = default;
ZoneCalendar::Formats::Formats(Formats&&) noexcept = default;

namespace {
std::string formatWith(const std::unique_ptr<icu::DateFormat>& format, Instant at) {
    if (!format) return {};
    icu::UnicodeString out;
    format->format(static_cast<UDate>(floorMillis(at)), out);
    return utf8(out);
}
}  // namespace

std::string ZoneCalendar::Formats::fullDate(Instant at) const { return formatWith(parts_->fullDate, at); }
std::string ZoneCalendar::Formats::shortTime(Instant at) const { return formatWith(parts_->shortTime, at); }

ZoneCalendar::Formats ZoneCalendar::formats(std::string_view localeId) const {
    icu::Locale locale(std::string(localeId).c_str());
    auto parts = std::make_unique<Formats::Parts>();
    parts->fullDate.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
    parts->shortTime.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    for (auto* format : {parts->fullDate.get(), parts->shortTime.get()})
        if (format)
            if (auto cal = shared_->gregorian(locale)) format->adoptCalendar(cal.release());
    return Formats(std::move(parts));
}

ZoneCalendar ZoneCalendar::host(std::string_view localeId) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    std::string id;
    if (zone) {
        icu::UnicodeString got;
        zone->getID(got);
        got.toUTF8String(id);
    }
    if (auto made = make(id, localeId)) return *made;
    return *make("UTC", localeId);
}

std::string ZoneCalendar::icuLocale(std::string_view posixName) {
    std::string name(posixName.substr(0, posixName.find_first_of(".@")));
    if (name.empty() || name == "C" || name == "POSIX") return "en_US_POSIX";
    return name;
}

std::array<std::string, 7> ZoneCalendar::narrowWeekdays() const {
    std::array<std::string, 7> out{"S", "M", "T", "W", "T", "F", "S"};
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale(shared_->localeId.c_str()), status);
    if (U_FAILURE(status)) return out;
    int32_t count = 0;
    const icu::UnicodeString* names =
        symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
    // ICU's list is indexed by UCAL_SUNDAY (1) ... UCAL_SATURDAY (7).
    if (names && count >= 8)
        for (int i = 0; i < 7; ++i) out[static_cast<std::size_t>(i)] = utf8(names[i + 1]);
    return out;
}

}  // namespace orlen::unicode
