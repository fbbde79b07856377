#include "support/DBusMenuEntry.h"

#include <QDBusVariant>

namespace testsupport {

DBusMenuEntry DBusMenuEntry::read(const QDBusArgument& argument) {
    DBusMenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children.push_back(read(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    const QVariantMap& p = entry.properties;
    entry.label = p.value(QStringLiteral("label")).toString();
    entry.enabled = p.value(QStringLiteral("enabled"), true).toBool();
    entry.visible = p.value(QStringLiteral("visible"), true).toBool();
    entry.type = p.value(QStringLiteral("type"), QStringLiteral("standard")).toString();
    entry.toggleType = p.value(QStringLiteral("toggle-type")).toString();
    entry.toggleState = p.value(QStringLiteral("toggle-state"), -1).toInt();
    return entry;
}

QString DBusMenuEntry::text() const {
    QString text;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) == QLatin1Char('_')) {
            if (i + 1 < label.size() && label.at(i + 1) == QLatin1Char('_')) {
                text += QLatin1Char('_'); // "__" is a literal underscore
                ++i;
            }
            continue;
        }
        text += label.at(i);
    }
    return text;
}

const DBusMenuEntry* DBusMenuEntry::find(const QString& wanted) const {
    if (text() == wanted) {
        return this;
    }
    for (const DBusMenuEntry& child : children) {
        if (const DBusMenuEntry* found = child.find(wanted)) {
            return found;
        }
    }
    return nullptr;
}

QStringList DBusMenuEntry::visibleTexts() const {
    QStringList texts;
    for (const DBusMenuEntry& child : children) {
        if (child.visible) {
            texts << (child.isSeparator() ? QStringLiteral("-") : child.text());
        }
    }
    return texts;
}

} // namespace testsupport
