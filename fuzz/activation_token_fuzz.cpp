// The launch time a later start's activation token carries (an X startup id, "..._TIME<server time>"),
// which the running copy reads out of the forwarded token. Input: the token as UTF-8.

#include "FuzzSupport.h"

#include "platform/Application.h"

#include <limits>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString token = fuzz::text(data, size);
    const std::optional<unsigned long> time = platform::Application::startupIdTime(token);

    // A time only from nothing but decimal digits after the last marker, and only one that fits.
    const qsizetype marker = token.lastIndexOf(QLatin1String("_TIME"));
    const QStringView digits = marker < 0 ? QStringView() : QStringView(token).sliced(marker + 5);
    bool allDigits = !digits.isEmpty();
    unsigned __int128 value = 0;
    for (const QChar c : digits) {
        allDigits = allDigits && c >= u'0' && c <= u'9';
        if (allDigits && value <= std::numeric_limits<unsigned long>::max()) {
            value = value * 10 + static_cast<unsigned>(c.unicode() - u'0');
        }
    }
    const bool fits = allDigits && value <= std::numeric_limits<unsigned long>::max();
    FUZZ_CHECK(time.has_value() == fits);
    if (time) {
        FUZZ_CHECK(*time == static_cast<unsigned long>(value));
    }
    return 0;
}
