#pragma once

// Workspaces of any size for the tests and benchmarks, grown from the demo's: its public locations and its
// networks copied over and over, each copy with an id and a name of its own. Made when asked, never kept as
// data.

#include "platform/Bundle.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace testsupport {

// The demo workspace with `entries` public locations and as many networks, half private, half shared;
// references to entries left out (a favourite, the current network) go with them.
inline void growWorkspace(QJsonObject& workspace, int entries) {
    QSet<QString> ids;
    const auto grown = [&ids](const QJsonArray& demo, int count) {
        QJsonArray copies;
        for (int i = 0; i < count && !demo.isEmpty(); ++i) {
            QJsonObject entry = demo.at(i % demo.size()).toObject();
            if (const int copy = i / int(demo.size()); copy > 0) {
                entry.insert("id", QStringLiteral("%1-%2").arg(entry.value("id").toString()).arg(copy));
                entry.insert("name",
                             QStringLiteral("%1 %2").arg(entry.value("name").toString()).arg(copy + 1));
            }
            ids.insert(entry.value("id").toString());
            copies.append(entry);
        }
        return copies;
    };
    QJsonObject networks = workspace.value("networks").toObject();
    networks.insert("public", grown(networks.value("public").toArray(), entries));
    networks.insert("private", grown(networks.value("private").toArray(), (entries + 1) / 2));
    QJsonObject shared = networks.value("shared").toObject();
    shared.insert("networks", grown(shared.value("networks").toArray(), entries / 2));
    networks.insert("shared", shared);
    for (const char* list : {"favorites", "lastUsed"}) {
        QJsonArray kept;
        for (const QJsonValue& id : networks.value(list).toArray()) {
            if (ids.contains(id.toString())) {
                kept.append(id);
            }
        }
        networks.insert(list, kept);
    }
    for (const char* reference : {"automatic", "current"}) {
        if (!ids.contains(networks.value(reference).toString())) {
            networks.remove(reference);
        }
    }
    workspace.insert("networks", networks);
}

// The bundle's demo workspace; empty when it cannot be read.
inline QJsonObject demoWorkspace() {
    QFile demo(platform::Bundle::main().pathForResource(QStringLiteral("demo/workspace.json")));
    return demo.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(demo.readAll()).object() : QJsonObject();
}

} // namespace testsupport
