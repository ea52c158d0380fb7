// UTC times as players read them. The calendar arithmetic is done here (days to a proleptic
// Gregorian date) rather than with the C library's gmtime, which is not thread-safe and knows
// nothing of the far-off times a hostile reply may carry.
#include <cstdio>

#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

struct Civil {
    int64_t year;
    int month;
    int day;
};

int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 to a date (Howard Hinnant's civil_from_days).
Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace

std::string utcDate(int64_t seconds) {
    const Civil date = civilFromDays(floorDiv(seconds, 86400));
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(date.year),
                  date.month, date.day);
    return text;
}

std::string utcMinute(int64_t seconds) {
    const int64_t remainder = seconds % 86400;
    const int64_t inDay = remainder < 0 ? remainder + 86400 : remainder;
    char text[16];
    std::snprintf(text, sizeof text, " %02d:%02d", static_cast<int>(inDay / 3600),
                  static_cast<int>(inDay % 3600 / 60));
    return utcDate(seconds) + text;
}

}  // namespace vs3::accounts
