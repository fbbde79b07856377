#pragma once

#include "toolkit/Accessibility.h"

#include <QStringList>

#include <utility>

namespace testsupport {

// What the client tells screen readers to speak while this lives, in order.
class HeardAnnouncements {
public:
    HeardAnnouncements() {
        toolkit::setAnnouncementListener([this](const QString& said) { m_heard << said; });
    }
    ~HeardAnnouncements() { toolkit::setAnnouncementListener({}); }
    QStringList take() { return std::exchange(m_heard, {}); } // those heard since the last call

private:
    QStringList m_heard;
};

} // namespace testsupport
