#pragma once

// The vendor's detached signature on a downloaded update, checked as the user before anything calls the
// package ready, so that a package root would refuse never costs anyone a password prompt. The check is
// gpgv's, against the keyring the install helper checks the package with again as root.

#include <QByteArray>
#include <QString>

#include <functional>

namespace updates {

enum class SignatureVerdict {
    good,       // a good signature by a key of the keyring, neither expired nor revoked
    missing,    // no signature, or a file that holds none
    foreignKey, // signed by a key the keyring does not hold
    otherBytes, // a signature of other bytes
    invalid,    // an expired or revoked key, or another flaw gpgv reports
    unchecked,  // gpgv could not judge: it is missing, failed, or there is no keyring
};

// gpgv's verdict from its status lines (`--status-fd`) and exit status: good only with GOODSIG, VALIDSIG
// and exit status 0, as the install helper judges it.
SignatureVerdict readSignatureStatus(const QByteArray& status, int exitCode);

// The keyring the package's install helper uses: the installed client's share/veltrix/
// update-signing-key.gpg; in a build run in place, the key the build was configured with. Empty when there
// is none.
QString signingKeyring();

struct SignatureCheck {
    SignatureVerdict verdict = SignatureVerdict::unchecked;
    QString problem; // what kept gpgv from judging, when unchecked
};
// Checks `signature` on `package` with gpgv against `keyring` and waits for it: never on the main thread
// (platform::Shell refuses it there). Once `abandon` answers true, gpgv is killed and the check ends
// unchecked.
SignatureCheck checkSignature(const QString& package, const QString& signature, const QString& keyring,
                              std::function<bool()> abandon = {});

// Why a package with `verdict` is refused, in a sentence for the user; empty for a good one.
QString refusalReason(SignatureVerdict verdict, const QString& problem = {});

} // namespace updates
