#pragma once

// A menu entry as a tray host reads it from a com.canonical.dbusmenu layout (GetLayout's (ia{sv}av)).

#include <QDBusArgument>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace testsupport {

struct DBusMenuEntry {
    int id = 0;
    QString label; // as exported: mnemonics marked with '_'
    bool enabled = true;
    bool visible = true;
    QString type;       // "standard" or "separator"
    QString toggleType; // "", "checkmark" or "radio"
    int toggleState = -1;
    QVariantMap properties; // everything exported, defaults left out as on the bus
    std::vector<DBusMenuEntry> children;

    static DBusMenuEntry read(const QDBusArgument& argument);

    QString text() const; // the label without mnemonic marks
    bool isSeparator() const { return type == QLatin1String("separator"); }
    // The first entry, this one or below, whose text is `text`.
    const DBusMenuEntry* find(const QString& text) const;
    // Visible entries' texts at this level, separators as "-".
    QStringList visibleTexts() const;
};

} // namespace testsupport
