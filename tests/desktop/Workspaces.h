#pragma once

// Workspaces the scenarios start the client on: the demo workspace, changed as a scenario needs and
// written into the desktop's own home.

#include "support/GrownWorkspace.h"
#include "support/desktop/DesktopSession.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace desktop {

// Writes the demo workspace, after `change`, into the session's home; returns the client's arguments that
// load it, or none when the demo workspace cannot be read.
inline QStringList workspaceArguments(const DesktopSession& session,
                                      const std::function<void(QJsonObject&)>& change) {
    QJsonObject workspace = testsupport::demoWorkspace();
    if (workspace.isEmpty()) {
        return {};
    }
    change(workspace);
    const QString path = session.home() + QStringLiteral("/workspace.json");
    QFile file(path);
    if (workspace.isEmpty() || !file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(workspace).toJson()) < 0) {
        return {};
    }
    return {QStringLiteral("--workspace"), path};
}

inline void signIn(QJsonObject& workspace) {
    QJsonObject account = workspace.value(QStringLiteral("session")).toObject();
    account.insert(QStringLiteral("signedIn"), true);
    workspace.insert(QStringLiteral("session"), account);
}

// The demo workspace with its user still signed in from an earlier run, after `change`.
inline QStringList signedInWorkspaceWith(const DesktopSession& session,
                                         const std::function<void(QJsonObject&)>& change) {
    return workspaceArguments(session, [&](QJsonObject& workspace) {
        signIn(workspace);
        change(workspace);
    });
}

// The same, grown to `entries` locations and as many networks.
inline std::function<QStringList(const DesktopSession&)> signedInWorkspaceOf(int entries) {
    return [entries](const DesktopSession& session) {
        return signedInWorkspaceWith(
            session, [entries](QJsonObject& workspace) { testsupport::growWorkspace(workspace, entries); });
    };
}

// The demo workspace with its user still signed in from an earlier run.
inline QStringList signedInWorkspace(const DesktopSession& session) {
    return signedInWorkspaceWith(session, [](QJsonObject&) {});
}

} // namespace desktop
