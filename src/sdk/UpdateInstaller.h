#pragma once

// The system's side of an update. A verified package goes through pkexec to the install helper that the
// client's Debian package puts in /usr/lib/veltrix: as root it copies the package and its detached signature
// where only root writes, checks that copy again (the vendor's signature, checksum, package, architecture,
// version) and installs it with apt-get, which removes nothing. Once it is installed, the bundle's
// restart-when-gone starts the client again, with the arguments this copy had, after this copy has ended.
// Every program is named by its fixed path; nothing is looked up on PATH.

#include "sdk/PDTypes.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
struct ShellResult;
}

namespace sdk {

// Where the Debian package installs the client and its helper, and the system's pkexec.
inline constexpr char packagedClientPath[] = "/usr/bin/veltrix";
inline constexpr char installHelperPath[] = "/usr/lib/veltrix/install-update";
inline constexpr char pkexecPath[] = "/usr/bin/pkexec";

// An ar archive whose first member is "debian-binary": enough to spare the user a password prompt for
// another kind of file. The helper checks the package itself.
bool isDebianPackage(const QString& path);

// Why this copy cannot install the package at `packagePath`, or nothing when it can: the package replaces
// only the client it installed (not a build run in place, nor a copy installed elsewhere), and it must be a
// Debian package.
std::optional<QString> installBlocker(const QString& packagePath, bool clientInstalled,
                                      const QString& clientPath = QCoreApplication::applicationFilePath());

// The most characters of a reason: three lines of the update sheet.
inline constexpr qsizetype longestInstallReason = 130;

// What a run of the helper through pkexec came to, in a sentence for the user when it did not install:
// nothing could ask for the password, the user did not authorise it, the helper refused the package (its
// own reason), or the system's installer failed.
SDUpdateInstallResult installResultOf(const platform::ShellResult& result);

// Installs `config`'s package, expected to be `offeredVersion` with `packageSha256` and signed by the vendor
// (`signaturePath()`); `completion` gets the outcome on a global queue.
void installPackage(const PDAppConfig& config, std::function<void(const SDUpdateInstallResult&)> completion);

} // namespace sdk
