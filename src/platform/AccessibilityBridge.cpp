#include "platform/AccessibilityBridge.h"

#include <QDBusConnection>
#include <QEvent>
#include <QMetaObject>

#include <algorithm>

namespace platform {

namespace {

constexpr const char* rereadSlot = "serviceRegistered()";

bool isBridgeStatusReader(const QObject* object) {
    const QMetaObject* meta = object->metaObject();
    const QLatin1String name(meta->className());
    return (name == QLatin1String("DBusConnection") || name == QLatin1String("QAtSpiDBusConnection")) &&
           meta->indexOfSlot(rereadSlot) >= 0;
}

} // namespace

AccessibilityBridgeFollower::AccessibilityBridgeFollower(QObject* application)
    : QObject(application), m_application(application) {
    application->installEventFilter(this);
}

bool AccessibilityBridgeFollower::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded && !watched->isWidgetType() && isBridgeStatusReader(watched)) {
        m_statusReader = watched;
        m_application->removeEventFilter(this);
        // Only once Qt makes its bridge, which is on the session bus already: a process without one (the
        // offscreen platform) never starts the bus's thread for this.
        QDBusConnection::sessionBus().connect(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("PropertiesChanged"), this,
                                              SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    return false;
}

void AccessibilityBridgeFollower::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                      const QStringList& invalidated) {
    if (interface != QLatin1String("org.a11y.Status") || !m_statusReader) {
        return;
    }
    const auto concernsStatus = [](const QString& name) {
        return name == QLatin1String("IsEnabled") || name == QLatin1String("ScreenReaderEnabled");
    };
    if (std::ranges::any_of(changed.keys(), concernsStatus) ||
        std::ranges::any_of(invalidated, concernsStatus)) {
        // Reads both properties again; on a change it turns the bridge on (connecting it first) or off.
        QMetaObject::invokeMethod(m_statusReader, "serviceRegistered", Qt::QueuedConnection);
    }
}

} // namespace platform
