#pragma once
// ICU's default locale for one test, put back afterwards.
#include <unicode/locid.h>

namespace orlen::test {

struct IcuLocaleScope {
    icu::Locale saved = icu::Locale::getDefault();
    explicit IcuLocaleScope(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~IcuLocaleScope() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved, status);
    }
    IcuLocaleScope(const IcuLocaleScope&) = delete;
    IcuLocaleScope& operator=(const IcuLocaleScope&) = delete;
};

}  // namespace orlen::test
