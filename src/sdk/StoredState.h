#pragma once

// The user's side of a workspace, as the service keeps it between runs: what the user changed through the
// SDK (a switch, the trusted Wi-Fi list, the chosen network, favourites, recent networks, the session) and
// only that, each with the workspace file's value beside it; whatever the user never touched follows the
// workspace file, later changes of it included. One private file per workspace under the user's data
// folder, named by the workspace's identity; the workspace file itself is only ever read, and what it
// enforces wins over anything kept here. The protocol is the client's to keep, not the SDK's.

#include "sdk/PDTypes.h"
#include "sdk/Workspace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

namespace sdk {

// A value the user set, and what the workspace file said when they set it.
template <class T>
struct UserValue {
    T user;
    T workspace;
    bool operator==(const UserValue&) const = default;
};

struct StoredSession {
    bool signedIn = false;
    bool fastLoginAvailable = false;
    bool softLogout = false;
    bool operator==(const StoredSession&) const = default;
};

struct StoredState {
    std::optional<UserValue<StoredSession>> session;
    std::map<std::string, UserValue<bool>> switches; // by the workspace file's setting names
    std::optional<UserValue<QList<PDWiFiNetwork>>> trustedNetworks;
    std::optional<UserValue<bool>> useAutomaticNetwork;
    std::optional<UserValue<QString>> currentNetworkId;
    std::optional<UserValue<QStringList>> favoriteIds;
    std::optional<UserValue<QStringList>> lastUsedIds;

    bool operator==(const StoredState&) const = default;
};

// Every value of the user's side, as the workspace file gives it or as a run holds it.
struct UserSide {
    StoredSession session;
    std::map<std::string, bool> switches;
    QList<PDWiFiNetwork> trustedNetworks;
    bool useAutomaticNetwork = false;
    QString currentNetworkId;
    QStringList favoriteIds;
    QStringList lastUsedIds;
};
UserSide workspaceSide(const Workspace& workspace);

// The biggest state file read; anything bigger is not one of ours.
inline constexpr qint64 kMaxStoredStateBytes = 1024 * 1024;

// Where the state of `workspace` is kept; empty for a workspace without a tenant (nothing is kept).
QString storedStatePath(const Workspace& workspace);
// The folder of every workspace's state file.
QString storedStateDirectory();

// The state a file's text holds, or nothing (`problem` says why) when it is not a state of ours. A file of
// the earlier layout, which held every value, keeps only those that differ from `workspace`'s: the best
// that tells what the user set from what the workspace said.
std::optional<StoredState> parseStoredState(const QByteArray& text, const Workspace& workspace,
                                            QString* problem = nullptr);
QByteArray storedStateText(const StoredState& state);

struct StoredStateRead {
    std::optional<StoredState> state;
    bool writable = true; // false: a file is there that cannot be read; it is left as it is
};
// At a start: the state kept at `path` for `workspace`. Links in the state folder, or in its place, go as
// entries and are never followed, and so do the temporaries of a write a kill cut short. A file that is
// not a state of ours is set aside under a name of its own (platform::setAside) with one
// warning; one that cannot be read is left untouched, with one warning, and answers not writable.
StoredStateRead readStoredState(const QString& path, const Workspace& workspace);
// Writes `state` whole or not at all, readable by the user alone (the folder 0700, the file 0600); false
// (with a warning) when it could not be written.
bool writeStoredState(const QString& path, const StoredState& state);

// `workspace` as the user left it: the user's values over the file's, except where the file enforces one.
void applyStoredState(const StoredState& state, Workspace& workspace);

} // namespace sdk
