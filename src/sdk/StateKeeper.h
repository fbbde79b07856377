#pragma once

// What the engine keeps of the user's side between runs (StoredState.h): which values the user changed,
// noted as the engine's state moves, and the state file, written by whichever thread asks for the write
// (the SDK's) and never by the one that made the change.

#include "sdk/PDNetworks.h"
#include "sdk/PDTypes.h"
#include "sdk/StoredState.h"
#include "sdk/Workspace.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace sdk {

class StateKeeper {
public:
    // The bookkeeping, each call with the engine's lock held.

    // At a start: the state kept for `workspace`, read and applied to it.
    void restore(Workspace& workspace);
    // The ids of networks only the whole workspace file holds (its outline does not), the kept ones
    // applied over them.
    void takeNetworkIds(Workspace& whole);
    bool useAutomaticNetwork() const;
    // The workspace file's values, and the user's side as the last note saw it.
    const UserSide& fileSide() const { return m_fileSide; }
    const UserSide& seen() const { return m_seen; }
    // What a start finds is nobody's change: `side` is taken as seen, `networks` the model whose choices
    // it holds; seeNetworkChoices() takes only those choices, once the networks are there.
    void see(const UserSide& side, const PDNetworksModelPtr& networks);
    void seeNetworkChoices(const UserSide& side, const PDNetworksModelPtr& networks);
    // Takes what moved since seen() into the kept state, the file's value beside it, and applies the kept
    // state to `workspace` (for a model made again in this run). `pending` says which settings are
    // enforced: for those the user's own value stays kept. True when a write is due.
    bool note(const UserSide& now, const PDNetworksModelPtr& networks, const PDSettings& pending,
              Workspace& workspace);

    // The writes, from any thread.

    // Writes the newest kept state not yet written, after a write in flight: once it returns, every
    // change noted before it is on disk (or could not be written, with a warning).
    void writePending();
    // The quit road's writePending(), waiting at most `patience` for a write in flight. False (with a
    // warning) when the disk kept it waiting longer.
    bool finishWrites(std::chrono::milliseconds patience);
    // Tests: runs on the writing thread before each write, so that a test can hold the disk.
    void setWriteGate(std::function<void()> gate);

private:
    struct Write {
        QString path;
        StoredState state;
    };
    void writeLocked();

    QString m_path;         // empty: nothing is kept
    bool m_writable = true; // false: a file is there that cannot be read, and it is left alone
    StoredState m_stored;   // what the user changed, as the state file holds it
    UserSide m_fileSide;
    UserSide m_seen;
    std::weak_ptr<PDNetworksModel> m_seenNetworks; // the model whose choices m_seen holds

    std::timed_mutex m_writing; // one write at a time; taken before m_pendingMutex
    std::mutex m_pendingMutex;
    std::optional<Write> m_pending;
    std::function<void()> m_gate;
};

} // namespace sdk
