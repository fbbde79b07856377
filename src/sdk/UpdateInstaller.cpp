#include "sdk/UpdateInstaller.h"

#include "platform/Bundle.h"
#include "platform/Scheduler.h"
#include "platform/Shell.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QUrl>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcSdk)

namespace sdk {

namespace {

// A person may take a while to authorise; apt may fetch the package's dependencies.
constexpr double kInstallTimeLimitSeconds = 15 * 60;
// pkexec's own exit statuses, which the helper never uses: a dismissed prompt, and every other refusal.
constexpr int kDismissed = 126;
constexpr int kNotAuthorised = 127;

SDUpdateInstallResult notInstalled(const QString& reason) {
    return {SDUpdateInstallResult::Outcome::notInstalled, reason};
}

// One line of another program's output, fit to be shown: no control characters, bounded.
QString shownLine(const QString& line) {
    QString shown;
    shown.reserve(std::min(line.size(), longestInstallReason));
    for (const QChar c : line) {
        shown.append(c.isPrint() || c.isSurrogate() ? c : QChar(QLatin1Char(' ')));
    }
    shown = shown.simplified();
    if (shown.size() > longestInstallReason) {
        qsizetype cut = longestInstallReason - 1;
        if (shown.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        shown = shown.left(cut) + QChar(0x2026);
    }
    return shown;
}

// The last line of `lines` that starts with `prefix` and says more.
std::optional<QString> lastLineAfter(const QStringList& lines, QLatin1String prefix) {
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->startsWith(prefix) && !shownLine(line->mid(prefix.size())).isEmpty()) {
            return *line;
        }
    }
    return std::nullopt;
}

QString reasonOf(const platform::ShellResult& result) {
    switch (result.status) {
    case platform::ShellResult::Status::failedToStart:
        return QStringLiteral("pkexec could not be started, so the installation could not be authorised.");
    case platform::ShellResult::Status::timedOut:
        return QStringLiteral("The installation did not finish within 15 minutes.");
    case platform::ShellResult::Status::crashed:
    case platform::ShellResult::Status::abandoned:
        return QStringLiteral("The installation was stopped before it finished.");
    case platform::ShellResult::Status::finished:
        break;
    }
    const QStringList lines = QString::fromUtf8(result.standardError).split(QLatin1Char('\n'));
    if (result.exitCode == kDismissed) {
        return QStringLiteral("The installation was not authorised.");
    }
    if (result.exitCode == kNotAuthorised) {
        // pkexec's own words, which it does not translate.
        const QString pkexecSaid = lines.join(QLatin1Char(' '));
        if (pkexecSaid.contains(QLatin1String("No authentication agent found"))) {
            return QStringLiteral("Nothing could ask for your password (no authentication agent runs in this "
                                  "session), so the update was not installed.");
        }
        if (pkexecSaid.contains(QLatin1String("Not authorized"))) {
            return QStringLiteral("The installation was not authorised.");
        }
        // pkexec's word that it could not run the helper itself (missing, not executable), which no
        // authorisation would change.
        for (const QString& line : lines) {
            if (line.contains(QLatin1String(installHelperPath))) {
                return QStringLiteral("The install helper could not be run: ") + line;
            }
        }
        if (const auto said = lastLineAfter(lines, QLatin1String("Error "))) {
            return QStringLiteral("The installation could not be authorised: ") + *said;
        }
        return QStringLiteral("The installation could not be authorised.");
    }
    static const QLatin1String helper("install-update: ");
    if (const auto said = lastLineAfter(lines, helper)) {
        return said->mid(helper.size());
    }
    return QStringLiteral("The installation failed (exit status %1).").arg(result.exitCode);
}

// The arguments this copy was started with, for the copy that replaces it; a sign-in callback was handled
// once and is not handed over again.
QStringList restartArguments() {
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString scheme = PDEndpointConfig().urlScheme();
    arguments.removeIf([&](const QString& argument) {
        return QUrl(argument).scheme().compare(scheme, Qt::CaseInsensitive) == 0;
    });
    return arguments;
}

} // namespace

bool isDebianPackage(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(21) == QByteArrayLiteral("!<arch>\ndebian-binary");
}

std::optional<QString> installBlocker(const QString& packagePath, bool clientInstalled,
                                      const QString& clientPath) {
    if (!clientInstalled) {
        return QStringLiteral("This copy runs from its build folder, not from an installation, so it cannot "
                              "replace itself.");
    }
    if (clientPath != QLatin1String(packagedClientPath)) {
        return QStringLiteral("This copy runs from %1, where its Debian package would not replace it.")
            .arg(clientPath);
    }
    if (!isDebianPackage(packagePath)) {
        return QStringLiteral("The downloaded package is not a Debian package, so the system's installer "
                              "cannot take it.");
    }
    return std::nullopt;
}

SDUpdateInstallResult installResultOf(const platform::ShellResult& result) {
    if (result.succeeded()) {
        return {SDUpdateInstallResult::Outcome::installed, {}};
    }
    return notInstalled(shownLine(reasonOf(result)));
}

void installPackage(const PDAppConfig& config, std::function<void(const SDUpdateInstallResult&)> completion) {
    if (!QFileInfo(QLatin1String(pkexecPath)).isExecutable()) {
        completion(
            notInstalled(QStringLiteral("pkexec is missing (%1), so the installation cannot be authorised.")
                             .arg(QLatin1String(pkexecPath))));
        return;
    }
    if (!QFileInfo(QLatin1String(installHelperPath)).isExecutable()) {
        completion(notInstalled(QStringLiteral("The installation lacks its install helper (%1).")
                                    .arg(QLatin1String(installHelperPath))));
        return;
    }
    // The helper installs only what the vendor signed: without a signature nobody is asked for a password.
    if (config.signaturePath().isEmpty()) {
        completion(
            notInstalled(QStringLiteral("The update carries no signature of its vendor, so it cannot be "
                                        "installed.")));
        return;
    }
    // Taken now: once the package has replaced the client, the running executable's path names a deleted
    // file.
    QStringList restart = {QString::number(QCoreApplication::applicationPid()),
                           QCoreApplication::applicationFilePath()};
    restart += restartArguments();
    const QString restarter =
        platform::Bundle::main().pathForResource(QStringLiteral("scripts/restart-when-gone"));

    platform::ShellOptions options;
    options.timeLimitSeconds = kInstallTimeLimitSeconds;
    options.outputLimit = 4 * 1024 * 1024; // apt's account comes before the helper's last word
    // The session's environment finds its authentication agent; pkexec's messages, which the outcome is
    // read from, in their own words.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    options.environment = environment;
    // pkexec's own text prompt would wait on a terminal nobody looks at.
    const QStringList arguments = {QStringLiteral("--disable-internal-agent"),
                                   QLatin1String(installHelperPath),
                                   config.offeredVersion,
                                   config.packagePath,
                                   config.signaturePath(),
                                   config.packageSha256};
    platform::Shell::run(
        QLatin1String(pkexecPath), arguments, platform::DispatchQueue::global(),
        [completion = std::move(completion), restart, restarter](const platform::ShellResult& result) {
            qCInfo(lcSdk).noquote() << "install-update:" << QString::fromUtf8(result.standardError).trimmed();
            const SDUpdateInstallResult answer = installResultOf(result);
            if (answer.outcome == SDUpdateInstallResult::Outcome::installed) {
                // The environment stays the client's own: the copy started again runs in the same session.
                platform::ShellOptions restartOptions;
                restartOptions.environment = QProcessEnvironment::systemEnvironment();
                if (!platform::Shell::run(restarter, restart, restartOptions).succeeded()) {
                    qCWarning(lcSdk) << "Installed, but the new version could not be started";
                }
            }
            completion(answer);
        },
        options);
}

} // namespace sdk
