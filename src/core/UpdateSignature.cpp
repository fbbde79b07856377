#include "core/UpdateSignature.h"

#include "core/LocalizedStrings.h"
#include "platform/Bundle.h"
#include "platform/Shell.h"

#include <QFileInfo>
#include <QList>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace updates {

namespace {

// The program the install helper checks with, by its path.
constexpr char kGpgv[] = "/usr/bin/gpgv";
// gpgv reads the whole package (at most 512 MiB): well within this.
constexpr double kCheckTimeLimitSeconds = 300;

} // namespace

SignatureVerdict readSignatureStatus(const QByteArray& status, int exitCode) {
    QList<QByteArray> keywords;
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("[GNUPG:] ")) {
            keywords.append(line.mid(9).split(' ').constFirst().trimmed());
        }
    }
    if (exitCode == 0 && keywords.contains("GOODSIG") && keywords.contains("VALIDSIG")) {
        return SignatureVerdict::good;
    }
    if (keywords.contains("BADSIG")) {
        return SignatureVerdict::otherBytes;
    }
    if (keywords.contains("NO_PUBKEY")) {
        return SignatureVerdict::foreignKey;
    }
    if (keywords.isEmpty() || keywords.contains("NODATA")) {
        return SignatureVerdict::missing;
    }
    return SignatureVerdict::invalid;
}

QString signingKeyring() {
    const platform::Bundle& bundle = platform::Bundle::main();
    if (bundle.isInstalled()) {
        return bundle.pathForResource(QStringLiteral("update-signing-key.gpg"));
    }
    return QStringLiteral(VELTRIX_CONFIGURED_SIGNING_KEY);
}

SignatureCheck checkSignature(const QString& package, const QString& signature, const QString& keyring,
                              std::function<bool()> abandon) {
    if (keyring.isEmpty() || !QFileInfo(keyring).isFile()) {
        return {SignatureVerdict::unchecked, QStringLiteral("the update signing key is missing")};
    }
    // gpgv reads no file of the user's GnuPG home: only the keyring counts.
    const QTemporaryDir home;
    platform::ShellOptions options;
    options.timeLimitSeconds = kCheckTimeLimitSeconds;
    options.outputLimit = 64 * 1024;
    options.abandon = std::move(abandon);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    options.environment = environment;
    const platform::ShellResult result = platform::Shell::run(
        QLatin1String(kGpgv),
        {QStringLiteral("--homedir"), home.filePath(QStringLiteral("gnupg")), QStringLiteral("--keyring"),
         QFileInfo(keyring).absoluteFilePath(), QStringLiteral("--status-fd"), QStringLiteral("1"),
         QStringLiteral("--"), signature, package},
        options);
    switch (result.status) {
    case platform::ShellResult::Status::finished:
        return {readSignatureStatus(result.standardOutput, result.exitCode), {}};
    case platform::ShellResult::Status::failedToStart:
        return {SignatureVerdict::unchecked,
                QStringLiteral("%1 cannot be started").arg(QLatin1String(kGpgv))};
    case platform::ShellResult::Status::timedOut:
        return {SignatureVerdict::unchecked, QStringLiteral("gpgv did not finish")};
    case platform::ShellResult::Status::crashed:
    case platform::ShellResult::Status::abandoned:
        break;
    }
    return {SignatureVerdict::unchecked, QStringLiteral("gpgv stopped before it finished")};
}

QString refusalReason(SignatureVerdict verdict, const QString& problem) {
    switch (verdict) {
    case SignatureVerdict::good:
        return {};
    case SignatureVerdict::missing:
        return L10n::auto_update_signature_missing_msg();
    case SignatureVerdict::foreignKey:
        return L10n::auto_update_signature_foreign_key_msg();
    case SignatureVerdict::otherBytes:
        return L10n::auto_update_signature_mismatch_msg();
    case SignatureVerdict::invalid:
        return L10n::auto_update_signature_invalid_msg();
    case SignatureVerdict::unchecked:
        break;
    }
    return L10n::format(L10n::auto_update_signature_unchecked_msg(), {problem});
}

} // namespace updates
