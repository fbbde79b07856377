#pragma once

// Workspaces grown from the demo's by the tests' generator (10, 1,000, 10,000 entries in the benchmarks), for
// the SDK stand-in: what the live client reads at those sizes.

#include "sdk/Workspace.h"
#include "support/GrownWorkspace.h"

#include <QJsonDocument>

inline sdk::Workspace grownWorkspace(int entries) {
    QJsonObject workspace = testsupport::demoWorkspace();
    testsupport::growWorkspace(workspace, entries);
    sdk::WorkspaceLoadResult loaded =
        sdk::parseWorkspace(QJsonDocument(workspace).toJson(), QStringLiteral("grown workspace"), QString());
    if (!loaded.ok()) {
        qFatal("The grown workspace does not load: %s", qPrintable(loaded.error));
    }
    return std::move(*loaded.workspace);
}
