#include "sdk/StateKeeper.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSdk)

namespace sdk {

namespace {

// A value that moved since it was last seen is the user's now, the workspace file's beside it.
template <class T>
void noteValue(std::optional<UserValue<T>>& stored, T& seen, const T& now, const T& inFile) {
    if (now != seen) {
        stored = UserValue<T>{now, inFile};
        seen = now;
    }
}

} // namespace

void StateKeeper::restore(Workspace& workspace) {
    m_path = storedStatePath(workspace);
    m_fileSide = workspaceSide(workspace);
    StoredStateRead stored = readStoredState(m_path, workspace);
    m_stored = std::move(stored.state).value_or(StoredState{});
    m_writable = stored.writable;
    applyStoredState(m_stored, workspace);
}

void StateKeeper::takeNetworkIds(Workspace& whole) {
    m_fileSide.currentNetworkId = whole.currentNetworkId;
    m_fileSide.favoriteIds = whole.favoriteIds;
    m_fileSide.lastUsedIds = whole.lastUsedIds;
    applyStoredState(m_stored, whole);
}

bool StateKeeper::useAutomaticNetwork() const {
    return m_stored.useAutomaticNetwork && m_stored.useAutomaticNetwork->user;
}

void StateKeeper::see(const UserSide& side, const PDNetworksModelPtr& networks) {
    m_seen = side;
    m_seenNetworks = networks;
}

void StateKeeper::seeNetworkChoices(const UserSide& side, const PDNetworksModelPtr& networks) {
    m_seen.currentNetworkId = side.currentNetworkId;
    m_seen.favoriteIds = side.favoriteIds;
    m_seen.lastUsedIds = side.lastUsedIds;
    m_seenNetworks = networks;
}

bool StateKeeper::note(const UserSide& now, const PDNetworksModelPtr& networks, const PDSettings& pending,
                       Workspace& workspace) {
    if (m_path.isEmpty()) {
        return false;
    }
    const StoredState before = m_stored;
    // A model just made holds what was kept, which is nobody's change.
    if (networks && m_seenNetworks.lock() != networks) {
        seeNetworkChoices(now, networks);
    }
    noteValue(m_stored.session, m_seen.session, now.session, m_fileSide.session);
    for (const SettingSwitch& setting : kSettingSwitches) {
        bool& seen = m_seen.switches[setting.name];
        const bool value = now.switches.at(setting.name);
        if (!(pending.*setting.member).isEnforced && value != seen) {
            m_stored.switches[setting.name] = {value, m_fileSide.switches[setting.name]};
        }
        seen = value;
    }
    if (!pending.trustedNetworksList.isEnforced) {
        noteValue(m_stored.trustedNetworks, m_seen.trustedNetworks, now.trustedNetworks,
                  m_fileSide.trustedNetworks);
    }
    noteValue(m_stored.useAutomaticNetwork, m_seen.useAutomaticNetwork, now.useAutomaticNetwork,
              m_fileSide.useAutomaticNetwork);
    noteValue(m_stored.currentNetworkId, m_seen.currentNetworkId, now.currentNetworkId,
              m_fileSide.currentNetworkId);
    noteValue(m_stored.favoriteIds, m_seen.favoriteIds, now.favoriteIds, m_fileSide.favoriteIds);
    noteValue(m_stored.lastUsedIds, m_seen.lastUsedIds, now.lastUsedIds, m_fileSide.lastUsedIds);
    applyStoredState(m_stored, workspace);
    if (m_stored == before || !m_writable) {
        return false;
    }
    std::lock_guard lock(m_pendingMutex);
    m_pending = Write{m_path, m_stored};
    return true;
}

void StateKeeper::writePending() {
    std::lock_guard writing(m_writing);
    writeLocked();
}

bool StateKeeper::finishWrites(std::chrono::milliseconds patience) {
    std::unique_lock writing(m_writing, std::defer_lock);
    if (!writing.try_lock_for(patience)) {
        qCWarning(lcSdk) << "The state file's write did not end within" << patience.count()
                         << "ms; the last changes may not be kept";
        return false;
    }
    writeLocked();
    return true;
}

void StateKeeper::setWriteGate(std::function<void()> gate) {
    std::lock_guard lock(m_pendingMutex);
    m_gate = std::move(gate);
}

void StateKeeper::writeLocked() {
    std::optional<Write> write;
    std::function<void()> gate;
    {
        std::lock_guard lock(m_pendingMutex);
        write = std::exchange(m_pending, std::nullopt);
        gate = m_gate;
    }
    if (!write) {
        return;
    }
    if (gate) {
        gate();
    }
    writeStoredState(write->path, write->state);
}

} // namespace sdk
