// What the client makes of a run of its install helper through pkexec: how the run ended and what pkexec,
// the helper and apt-get wrote on standard error, whose last words the user is shown.
// Input: one byte for how the run ended (finished, crashed, timed out, not started), one for the exit
// status, then standard error.

#include "FuzzSupport.h"

#include "platform/Shell.h"
#include "sdk/UpdateInstaller.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    using Status = platform::ShellResult::Status;
    platform::ShellResult run;
    run.status = static_cast<Status>(data[0] % 4);
    run.exitCode = data[1];
    run.standardError = fuzz::bytes(data + 2, size - 2);

    const SDUpdateInstallResult result = sdk::installResultOf(run);
    const bool installed = run.status == Status::finished && run.exitCode == 0;
    FUZZ_CHECK((result.outcome == SDUpdateInstallResult::Outcome::installed) == installed);
    if (installed) {
        FUZZ_CHECK(result.reason.isEmpty());
        return 0;
    }
    FUZZ_CHECK(result.outcome == SDUpdateInstallResult::Outcome::notInstalled);
    // A sentence the sheet shows on its own: one line of bounded length with nothing drawn as a control.
    FUZZ_CHECK(!result.reason.trimmed().isEmpty());
    FUZZ_CHECK(result.reason.size() <= sdk::longestInstallReason);
    FUZZ_CHECK(QStringView(result.reason).isValidUtf16());
    for (const QChar c : result.reason) {
        FUZZ_CHECK(c.isPrint() || c.isSurrogate());
    }
    // A dismissed prompt is never read as anything else, whatever came with it.
    if (run.status == Status::finished && run.exitCode == 126) {
        FUZZ_CHECK(result.reason == QLatin1String("The installation was not authorised."));
    }
    return 0;
}
