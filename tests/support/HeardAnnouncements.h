#pragma once

#include "toolkit/Accessibility.h"

#include <QStringList>

#include <utility>

namespace testsupport {

// What the client tells screen readers to speak while this lives, in order.
class HeardAnnouncements {
public:
    HeardAnnouncements() {
        toolkit::setAnnouncementListener([this](const QString& message) { m_heard << message; });
    }
    ~HeardAnnouncements() { toolkit::setAnnouncementListener({}); }
    HeardAnnouncements(const HeardAnnouncements&) = delete;
    HeardAnnouncements& operator=(const HeardAnnouncements&) = delete;

    // Those heard since the last call.
    QStringList take() { return std::exchange(m_heard, {}); }

private:
    QStringList m_heard;
};

} // namespace testsupport
