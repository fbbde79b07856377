#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace platform {

// Keeps Qt's AT-SPI bridge in step with the desktop. Qt 6.4 reads whether assistive technology runs
// (org.a11y.Status on the session bus) once, when its bridge starts, and never again: a screen reader
// started after the client, as at every log-in where the client starts first, would hear nothing of it until
// a restart. This follows the status's PropertiesChanged and has the bridge's own status reader read again,
// which turns the bridge on (connected, the application registered, its whole tree served) or off.
//
// That reader is an object of Qt's own with no public way to it: it is recognised as it takes its first
// child (the bridge is made on the first accessibility query, after the application object), by its class
// and its slot. A Qt whose reader has no such slot follows the status itself and is left alone.
class AccessibilityBridgeFollower : public QObject {
    Q_OBJECT
public:
    // Installed on the application before any window exists.
    explicit AccessibilityBridgeFollower(QObject* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);

private:
    QObject* m_application;
    QPointer<QObject> m_statusReader;
};

} // namespace platform
