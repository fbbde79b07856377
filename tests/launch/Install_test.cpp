// The client installed as a desktop installs it: `cmake --install` into a temporary prefix, the tree it
// leaves checked with the desktop's own validators, and the installed client reached the way a browser
// reaches it, through its URL scheme and xdg-open.
#include "platform/Bundle.h"
#include "platform/LaunchAgent.h"
#include "sdk/PDTypes.h"
#include "sdk/UpdateInstaller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString sourceDir = QStringLiteral(VELTRIX_SOURCE_DIR);
const QStringList iconSizes = {"16", "22", "24", "32", "48", "64", "128", "256"};

QString appId() {
    return platform::Bundle::main().bundleIdentifier();
}

struct Ran {
    bool finished = false;
    int code = -1;
    QString output;
};

// Runs a tool to its end (at most `limitMs`), its output and errors together.
Ran runTool(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
            int limitMs = 60000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Ran ran;
    ran.finished = process.waitForStarted(5000) && process.waitForFinished(limitMs) &&
                   process.exitStatus() == QProcess::NormalExit;
    if (!ran.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    ran.code = process.exitCode();
    ran.output = QString::fromUtf8(process.readAll());
    return ran;
}

// Installs the build into `prefix`, staged under `destdir` when one is given.
::testing::AssertionResult install(const QString& prefix, const QString& destdir = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!destdir.isEmpty()) {
        environment.insert(QStringLiteral("DESTDIR"), destdir);
    }
    const Ran ran =
        runTool(QStringLiteral(VELTRIX_CMAKE),
                {"--install", QStringLiteral(VELTRIX_BUILD_DIR), "--prefix", prefix}, environment);
    if (!ran.finished || ran.code != 0) {
        return ::testing::AssertionFailure() << "cmake --install failed: " << ran.output.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Every file under `root`, as paths relative to it.
QStringList filesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(root).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(InstallTreeTest, AnyPrefixGetsTheClientItsResourcesAndDesktopFilesThatTheValidatorsAccept) {
    QTemporaryDir stage;
    // Blanks and a per cent sign: the desktop entry's Exec line must quote and escape them.
    const QString prefix = QStringLiteral("/opt/veltrix test 100%");
    ASSERT_TRUE(install(prefix, stage.path()));
    const QString root = stage.path() + prefix;

    // The resource folders whole, whatever they hold, and the files a desktop looks for.
    QStringList expected;
    for (const QString folder : {"scripts", "demo"}) {
        for (const QString& file : filesUnder(sourceDir + "/resources/" + folder)) {
            expected.append("share/veltrix/" + folder + "/" + file);
        }
    }
    expected += {"bin/veltrix",
                 "lib/veltrix/install-update",
                 "share/veltrix/update-signing-key.gpg",
                 "share/polkit-1/actions/" + appId() + ".install-update.policy",
                 "share/applications/" + appId() + ".desktop",
                 "share/metainfo/" + appId() + ".metainfo.xml",
                 "share/icons/hicolor/scalable/apps/" + appId() + ".svg",
                 "share/doc/veltrix/copyright",
                 "share/doc/veltrix/changelog.gz",
                 "share/man/man1/veltrix.1.gz"};
    for (const QString& size : iconSizes) {
        expected.append("share/icons/hicolor/" + size + "x" + size + "/apps/" + appId() + ".png");
    }
    expected.sort();
    EXPECT_EQ(filesUnder(root), expected);

    EXPECT_EQ(contents(root + "/share/veltrix/update-signing-key.gpg"),
              contents(sourceDir + "/packaging/demo-key/update-signing-key.gpg"));
    for (const QString& file : expected.filter(QRegularExpression("^share/veltrix/(scripts|demo)/"))) {
        const QString source = sourceDir + "/resources/" + file.mid(QStringLiteral("share/veltrix/").size());
        EXPECT_EQ(contents(root + "/" + file), contents(source)) << file.toStdString();
        EXPECT_EQ(QFileInfo(root + "/" + file).isExecutable(), file.contains("/scripts/"))
            << file.toStdString();
    }
    EXPECT_TRUE(QFileInfo(root + "/bin/veltrix").isExecutable());
    // pkexec asks under the client's own action only for the helper at the path the client runs.
    EXPECT_TRUE(contents(root + "/share/polkit-1/actions/" + appId() + ".install-update.policy")
                    .contains("<annotate key=\"org.freedesktop.policykit.exec.path\">" +
                              QByteArray(sdk::installHelperPath) + "</annotate>"));
    const platform::Bundle::ResourceLocation resources = platform::Bundle::locateResources({}, root + "/bin");
    EXPECT_TRUE(resources.installed) << "the installed client finds its resources beside it";
    EXPECT_EQ(resources.path, QDir(root + "/share/veltrix").canonicalPath());

    // The icon: the drawing, and each size rendered from it.
    EXPECT_EQ(contents(root + "/share/icons/hicolor/scalable/apps/" + appId() + ".svg"),
              contents(sourceDir + "/resources/images/AppIcon.svg"));
    for (const QString& size : iconSizes) {
        const QImage icon(root + "/share/icons/hicolor/" + size + "x" + size + "/apps/" + appId() + ".png");
        EXPECT_EQ(icon.size(), QSize(size.toInt(), size.toInt())) << size.toStdString();
        EXPECT_EQ(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 255)
            << "drawn, not blank: " << size.toStdString();
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "the rounded corner stays clear: " << size.toStdString();
    }

    // Compressed as Debian wants: best compression, no file name, no time stamp.
    for (const QString file : {"share/doc/veltrix/changelog.gz", "share/man/man1/veltrix.1.gz"}) {
        const QByteArray gz = contents(root + "/" + file);
        ASSERT_GE(gz.size(), 10) << file.toStdString();
        EXPECT_EQ(gz.left(3), QByteArray("\x1f\x8b\x08")) << file.toStdString();
        EXPECT_EQ(gz[3] & 0x08, 0) << "no stored name: " << file.toStdString();
        EXPECT_EQ(gz.mid(4, 4), QByteArray(4, '\0')) << "no time stamp: " << file.toStdString();
        EXPECT_EQ(gz[8], 2) << "best compression: " << file.toStdString();
        EXPECT_EQ(runTool("gzip", {"-t", root + "/" + file}).code, 0) << file.toStdString();
    }

    // The desktop entry: named after the bundle identifier, handling the callback's scheme, starting this
    // installation with the URL.
    const QString applications = root + "/share/applications";
    const platform::LaunchAgent entry(appId(), applications);
    EXPECT_EQ(entry.value("MimeType"), "x-scheme-handler/" + PDEndpointConfig().urlScheme() + ";");
    EXPECT_EQ(entry.value("Exec"), "\"" + QString(prefix).replace("%", "%%") + "/bin/veltrix\" %u");
    EXPECT_EQ(entry.value("TryExec"), prefix + "/bin/veltrix");
    EXPECT_EQ(entry.value("Icon"), appId());
    const Ran desktopCheck = runTool("desktop-file-validate", {entry.path()});
    EXPECT_TRUE(desktopCheck.finished && desktopCheck.code == 0) << desktopCheck.output.toStdString();

    const QString metainfo = root + "/share/metainfo/" + appId() + ".metainfo.xml";
    EXPECT_TRUE(
        contents(metainfo).contains("<launchable type=\"desktop-id\">" + appId().toUtf8() + ".desktop<"));
    const Ran metainfoCheck = runTool("appstreamcli", {"validate", "--no-net", metainfo});
    EXPECT_TRUE(metainfoCheck.finished && metainfoCheck.code == 0) << metainfoCheck.output.toStdString();
}

namespace {

// The client installed for one user (prefix ~/.local) in a temporary home, on a desktop that xdg-open and
// xdg-mime see as a generic one reading only that home's XDG folders.
class InstalledClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        for (const QString folder : {"runtime", ".config", "xdg-config-dirs", "xdg-data-dirs"}) {
            QDir().mkpath(home.filePath(folder));
        }
        QFile::setPermissions(home.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(install(prefix(), stage()));
    }

    // Whatever a failed scenario left running: the launchers, and the client xdg-open started.
    void TearDown() override {
        if (const qint64 pid = lockHolder(); pid > 0 && QFileInfo::exists(socketPath())) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        for (auto* process : {client.get(), browser.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // The running copy's process, as its single-instance lock names it; 0 when none holds it.
    qint64 lockHolder() const {
        QLockFile lock(home.filePath("runtime/" + appId() + ".lock"));
        qint64 pid = 0;
        return lock.getLockInfo(&pid, nullptr, nullptr) ? pid : 0;
    }

    virtual QString prefix() const { return home.filePath(".local"); }
    // Where the install is staged (DESTDIR), if anywhere.
    virtual QString stage() const { return {}; }
    QString executable() const { return prefix() + "/bin/veltrix"; }
    QString socketPath() const { return home.filePath("runtime/" + appId() + ".socket"); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The suite points the client at the source tree's resources; installed, it must find its own.
        for (const char* name :
             {"VELTRIX_RESOURCES", "VELTRIX_WORKSPACE", "DISPLAY", "QT_LOGGING_RULES", "BROWSER",
              "DESKTOP_SESSION", "XDG_SESSION_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
              "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG"}) {
            env.remove(QString::fromLatin1(name));
        }
        // The client's own lines, which the scenarios wait for, are written only on request.
        env.insert("QT_LOGGING_RULES", "veltrix.info=true");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
        // Nothing of the machine's: no system-wide defaults or applications.
        env.insert("XDG_CONFIG_DIRS", home.filePath("xdg-config-dirs"));
        env.insert("XDG_DATA_DIRS", home.filePath("xdg-data-dirs"));
        env.insert("XDG_CURRENT_DESKTOP", "X-Generic");
        // xdg-open hands URLs to scheme handlers only in a graphical session; the client itself draws
        // offscreen and never connects to this display.
        env.insert("WAYLAND_DISPLAY", "veltrix-test-no-compositor");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const QString& name : extraEnvironment.keys()) {
            env.insert(name, extraEnvironment.value(name));
        }
        return env;
    }

    // The installed desktop entry becomes the handler of the callback's scheme.
    void registerSchemeHandler() {
        const QString type = "x-scheme-handler/" + PDEndpointConfig().urlScheme();
        const Ran made = runTool("xdg-mime", {"default", appId() + ".desktop", type}, environment());
        ASSERT_TRUE(made.finished && made.code == 0) << made.output.toStdString();
        const Ran asked = runTool("xdg-mime", {"query", "default", type}, environment());
        ASSERT_EQ(asked.output.trimmed(), appId() + ".desktop") << asked.output.toStdString();
    }

    // The callback the identity provider's page sends the browser to, for the installed demo workspace.
    QUrl callbackUrl() const {
        const QJsonObject workspace =
            QJsonDocument::fromJson(contents(prefix() + "/share/veltrix/demo/workspace.json")).object();
        const PDEndpointConfig endpoints;
        QUrl url;
        url.setScheme(endpoints.urlScheme());
        url.setHost(endpoints.authDomain());
        url.setPath("/macos/callback");
        QUrlQuery query;
        query.addQueryItem("id_token", workspace["session"].toObject()["idToken"].toString());
        query.addQueryItem("tenant_id", workspace["tenant"].toObject()["id"].toString());
        url.setQuery(query);
        return url;
    }

    std::unique_ptr<QProcess> startProcess(const QString& program, const QStringList& arguments) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    // Reads `process`'s output until it holds `text` or `limitMs` passes.
    static bool waitForOutput(QProcess& process, QString& output, const QString& text, int limitMs) {
        QElapsedTimer waited;
        waited.start();
        while (!output.contains(text) && waited.elapsed() < limitMs) {
            process.waitForReadyRead(100);
            output += QString::fromUtf8(process.readAll());
        }
        return output.contains(text);
    }

    static bool waitForFile(const QString& path, bool present, int limitMs) {
        QElapsedTimer waited;
        waited.start();
        while (QFileInfo::exists(path) != present && waited.elapsed() < limitMs) {
            QThread::msleep(50);
        }
        return QFileInfo::exists(path) == present;
    }

    // The client's own line once the workspace has accepted the sign-in.
    static inline const QString signedIn = QStringLiteral("onLoginSuccess");
    static constexpr int signInLimitMs = 30000;

    QTemporaryDir home;
    // Set by a test before it starts anything: what it adds to the environment.
    QProcessEnvironment extraEnvironment;
    std::unique_ptr<QProcess> client;
    std::unique_ptr<QProcess> browser;
};

} // namespace

TEST_F(InstalledClientTest, ACallbackOpenedWithXdgOpenReachesTheRunningClientWhichSignsIn) {
    registerSchemeHandler();
    client = startProcess(executable(), {});
    ASSERT_TRUE(waitForFile(socketPath(), true, 10000)) << "the client listens for later launches";

    // As a browser does: xdg-open starts the handler's Exec line with the URL and waits for it.
    const Ran opened =
        runTool("xdg-open", {callbackUrl().toString(QUrl::FullyEncoded)}, environment(), 30000);
    EXPECT_TRUE(opened.finished) << "the second copy hands the URL over and exits";
    EXPECT_EQ(opened.code, 0) << opened.output.toStdString();

    QString output;
    EXPECT_TRUE(waitForOutput(*client, output, signedIn, signInLimitMs)) << output.toStdString();

    // Installed, the client keeps its start-at-login entry, which starts this installation.
    const platform::LaunchAgent entry(appId(), home.filePath(".config/autostart"));
    ASSERT_TRUE(waitForFile(entry.path(), true, 10000));
    EXPECT_EQ(entry.value("Exec"), "\"" + executable() + "\" -RunAsAgent");
    EXPECT_EQ(entry.value("TryExec"), executable()) << "a removed installation leaves no entry acting";
    EXPECT_EQ(entry.runAtLoad(), true);

    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
    ASSERT_TRUE(client->waitForFinished(10000));
    EXPECT_EQ(client->exitCode(), 0);
}

TEST_F(InstalledClientTest, WithNoClientRunningXdgOpenStartsItWithTheCallbackAndItSignsInAfterStartUp) {
    registerSchemeHandler();
    // With a blank and quotes left unencoded, as a browser may hand the link over.
    browser = startProcess("xdg-open", {callbackUrl().toString(QUrl::FullyEncoded) + "&state=\"a b\""});

    QString output;
    EXPECT_TRUE(waitForOutput(*browser, output, signedIn, signInLimitMs)) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(socketPath())) << "the started client is the running copy";

    // Stopped like any running copy, the client ends cleanly and its launcher with it.
    const qint64 pid = lockHolder();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(browser->waitForFinished(10000));
    EXPECT_FALSE(QFileInfo::exists(socketPath())) << "the client closed its socket on the way out";
}

namespace {

void writeFile(const QString& path, const QByteArray& contents, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
    file.close();
    if (executable) {
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
}

// An update offered silently to a signed-in user, its package a Debian package of the client that runs as a
// later version. The client is installed where its package puts it, in a scratch root: a mount namespace of
// the client's own whose /usr is the staged install over the machine's, with the system's pkexec and
// apt-get at their fixed paths played by scripts (the machine's dpkg and the rest as they are). Making the
// namespace takes root.
class InstalledUpdateTest : public InstalledClientTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the scratch root is a mount namespace, which only root makes";
        }
        InstalledClientTest::SetUp();
        const QString usr = stage() + "/usr";
        // Plays pkexec as a mode file says: no agent, a dismissed prompt, or a prompt that waits for a word
        // from the test; then runs the program as pkexec does, as root with a clean environment.
        ASSERT_NO_FATAL_FAILURE(writeFile(
            usr + "/bin/pkexec",
            QStringLiteral(
                "#!/bin/sh\nshift # --disable-internal-agent\n"
                "case $(cat '%1' 2>/dev/null) in\n"
                "no-agent) echo 'Error executing command as another user: No authentication agent "
                "found.' >&2; exit 127 ;;\n"
                "dismissed) echo 'Error executing command as another user: Request dismissed' >&2; "
                "exit 126 ;;\n"
                "unrunnable) echo \"Error executing $1: Permission denied\" >&2; exit 127 ;;\n"
                "wait) : > '%2'; i=0; while [ ! -e '%3' ] && [ $i -lt 1200 ]; do sleep 0.05; "
                "i=$((i+1)); done ;;\n"
                "esac\nexec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin PKEXEC_UID=0 \"$@\"\n")
                .arg(pkexecMode(), home.filePath("pkexec-waits"), home.filePath("pkexec-go"))
                .toUtf8(),
            true));
        // Records each run. Its plan removes every package the archive conflicts with; an install puts the
        // package's client in place as dpkg does, beside, then renamed.
        ASSERT_NO_FATAL_FAILURE(writeFile(
            usr + "/bin/apt-get",
            QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\nfor last; do :; done\n"
                           "case \" $* \" in *' --simulate '*)\n"
                           "  if [ -e '%2' ]; then : > '%3'; i=0; while [ ! -e '%4' ] && [ $i -lt 1200 ]; do "
                           "sleep 0.05; i=$((i+1)); done; fi\n"
                           "  dpkg-deb --field \"$last\" Conflicts | tr ',' '\\n' | sed 's/(.*)//; s/ //g; "
                           "/^$/d; s/.*/Remv & [1.0]/'\n  exit 0 ;;\nesac\n"
                           "stage=$(mktemp -d) && dpkg-deb -x \"$last\" \"$stage\" &&\n"
                           "cp \"$stage/usr/bin/veltrix\" /usr/bin/.veltrix.new && "
                           "mv -f /usr/bin/.veltrix.new /usr/bin/veltrix\n")
                .arg(aptRecord(), home.filePath("plan-held"), home.filePath("plan-waits"),
                     home.filePath("plan-go"))
                .toUtf8(),
            true));
        // One on PATH, which nothing may run.
        ASSERT_NO_FATAL_FAILURE(writeFile(
            home.filePath("fake-bin/pkexec"),
            QStringLiteral("#!/bin/sh\n: > '%1'\nexit 1\n").arg(home.filePath("path-pkexec-ran")).toUtf8(),
            true));
        for (const QString folder : {"upper", "work"}) {
            QDir().mkpath(home.filePath(folder));
        }
        // The demo key signs what the tests offer, as the vendor's would; another key is one the package
        // does not know.
        QDir().mkpath(gnupg());
        QFile::setPermissions(gnupg(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QStringList& arguments :
             {QStringList{"--import", sourceDir + "/packaging/demo-key/demo-only-secret-key.asc"},
              QStringList{"--passphrase", "", "--quick-gen-key", otherKey, "ed25519", "sign", "never"}}) {
            const Ran ran = runTool("gpg", QStringList{"--homedir", gnupg(), "--batch"} + arguments);
            ASSERT_TRUE(ran.finished && ran.code == 0) << ran.output.toStdString();
        }
        extraEnvironment.insert("PATH", home.filePath("fake-bin") + ":" + qEnvironmentVariable("PATH"));
        extraEnvironment.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        extraEnvironment.insert("VELTRIX_PROBE_TEXTS", home.filePath("texts"));
    }

    void TearDown() override {
        InstalledClientTest::TearDown();
        runTool("gpgconf", {"--homedir", gnupg(), "--kill", "all"});
    }

    QString prefix() const override { return QStringLiteral("/usr"); }
    QString stage() const override { return home.filePath("stage"); }

    QString gnupg() const { return home.filePath("gnupg"); }
    static inline const QString demoKey = QStringLiteral("<demo-updates@veltrix.example>");
    static inline const QString otherKey = QStringLiteral("<other@veltrix.example>");
    // A detached signature of `file` at `signature`, by `key`.
    void sign(const QString& key, const QString& file, const QString& signature) const {
        const Ran ran = runTool("gpg", {"--homedir", gnupg(), "--batch", "--yes", "--local-user", key,
                                        "--detach-sign", "--output", signature, file});
        ASSERT_TRUE(ran.finished && ran.code == 0) << ran.output.toStdString();
    }

    // Builds the next version's package at `path` with `control` added to its fields, signed beside it
    // (`path`.sig) by the demo key.
    void buildPackage(const QString& path, const QByteArray& control = {},
                      const QString& client = VELTRIX_NEXT_VERSION_BINARY) {
        const QString root = home.filePath("package");
        QDir(root).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(writeFile(root + "/DEBIAN/control",
                                          "Package: veltrix\nVersion: " VELTRIX_PROBE_VERSION "\n"
                                          "Architecture: all\nMaintainer: Tests <tests@veltrix.example>\n" +
                                              control + "Description: the client as its next version\n"));
        QDir().mkpath(root + "/usr/bin");
        ASSERT_TRUE(QFile::copy(client, root + "/usr/bin/veltrix"));
        // Uncompressed: the debug build of the client is large, and xz takes half a minute over it.
        const Ran built = runTool("dpkg-deb", {"--build", "--root-owner-group", "-Znone", root, path});
        ASSERT_TRUE(built.finished && built.code == 0) << built.output.toStdString();
        ASSERT_NO_FATAL_FAILURE(sign(demoKey, path, path + ".sig"));
    }

    // Offers the package `buildPackage` makes, with its signature, in the workspace file.
    void offer(const QString& path, const QByteArray& control = {}) {
        ASSERT_NO_FATAL_FAILURE(buildPackage(path, control));
        QJsonObject workspace =
            QJsonDocument::fromJson(contents(sourceDir + "/resources/demo/workspace-silent-update.json"))
                .object();
        QJsonObject session = workspace["session"].toObject();
        session["signedIn"] = true;
        workspace["session"] = session;
        QJsonObject config = workspace["appConfig"].toObject();
        config["offeredVersion"] = VELTRIX_PROBE_VERSION;
        config["packageUrl"] = QUrl::fromLocalFile(path).toString();
        config["packageSha256"] =
            QString::fromLatin1(QCryptographicHash::hash(contents(path), QCryptographicHash::Sha256).toHex());
        config["signatureUrl"] = QUrl::fromLocalFile(path + ".sig").toString();
        workspace["appConfig"] = config;
        ASSERT_NO_FATAL_FAILURE(writeFile(workspaceFile(), QJsonDocument(workspace).toJson()));
    }

    // `command` run in the scratch root.
    std::unique_ptr<QProcess> startInScratchRoot(const QStringList& command) const {
        const QString mount =
            "mount -t overlay overlay -o lowerdir=\"$1\":/usr,upperdir=\"$2\",workdir=\"$3\" /usr "
            "&& shift 3 && exec \"$@\"";
        return startProcess("unshare",
                            QStringList{"--mount", "--propagation", "private", "/bin/sh", "-c", mount, "sh",
                                        stage() + "/usr", home.filePath("upper"), home.filePath("work")} +
                                command);
    }
    // Stops the running copy, whichever it is, and waits until it has gone.
    void stopClient() {
        if (const qint64 pid = lockHolder(); pid > 0) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        }
        EXPECT_TRUE(waitForFile(socketPath(), false, 10000));
        if (client) {
            client->waitForFinished(10000);
        }
    }

    QString package() const { return home.filePath("veltrix_" VELTRIX_PROBE_VERSION "_all.deb"); }
    QString workspaceFile() const { return home.filePath("workspace.json"); }
    QString aptRecord() const { return home.filePath("apt-record"); }
    QString pkexecMode() const { return home.filePath("pkexec-mode"); }
    // Where the client put the package it downloaded; empty when there is none.
    QString downloaded() const {
        QDirIterator found(home.filePath(".cache"), {"*.deb"}, QDir::Files, QDirIterator::Subdirectories);
        return found.hasNext() ? found.next() : QString();
    }
    static inline const QString announced = QStringLiteral(
        "Version " VELTRIX_PROBE_VERSION "." VELTRIX_BUILD_NUMBER " has been successfully installed.");
};

} // namespace

TEST_F(InstalledUpdateTest, ThePackagesOwnHelperInstallsItAndTheNewVersionStartsWithTheSameArguments) {
    // Served under a name the system's installer would not take.
    ASSERT_NO_FATAL_FAILURE(offer(home.filePath("update.pkg")));
    const QStringList arguments = {"--workspace", workspaceFile()};
    client = startInScratchRoot(QStringList{executable()} + arguments);
    // Downloaded, verified and installed, the old copy ends by itself.
    ASSERT_TRUE(client->waitForFinished(60000)) << QString::fromUtf8(client->readAll()).toStdString();
    const QString output = QString::fromUtf8(client->readAll());
    EXPECT_EQ(client->exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.filePath("path-pkexec-ran"))) << "the pkexec on PATH is never run";
    // apt-get's plan, then the install of root's own copy, with nothing to remove.
    const QStringList runs = QString::fromUtf8(contents(aptRecord())).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(runs.size(), 2) << output.toStdString();
    EXPECT_TRUE(runs[0].contains("--simulate")) << runs[0].toStdString();
    EXPECT_TRUE(runs[1].startsWith("install --yes --no-remove ")) << runs[1].toStdString();
    EXPECT_TRUE(QRegularExpression("^/tmp/veltrix-update\\.\\w+/veltrix\\.deb$")
                    .match(runs[1].section(' ', -1))
                    .hasMatch())
        << "root's copy, never the user's file: " << runs[1].toStdString();

    // Started again from the installed path: now the new version, which names itself.
    QElapsedTimer waited;
    waited.start();
    while (!contents(home.filePath("texts")).contains(announced.toUtf8()) && waited.elapsed() < 30000) {
        QThread::msleep(100);
    }
    EXPECT_TRUE(contents(home.filePath("texts")).contains(announced.toUtf8()))
        << contents(home.filePath("texts")).toStdString() << output.toStdString();
    const qint64 pid = lockHolder();
    ASSERT_GT(pid, 0);
    EXPECT_NE(pid, client->processId());
    EXPECT_EQ(QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget(), executable());
    EXPECT_EQ(contents(QString("/proc/%1/cmdline").arg(pid)).split('\0').mid(1, 2).join(' '),
              arguments.join(' ').toUtf8());
    // In the environment the old copy was started with, without what it set for Qt's start.
    for (const QByteArray& variable : contents(QString("/proc/%1/environ").arg(pid)).split('\0')) {
        EXPECT_FALSE(variable.startsWith("QT_XCB_NO_MITSHM=") ||
                     variable.startsWith("QT_LINUX_ACCESSIBILITY_ALWAYS_ON="))
            << variable.toStdString();
    }
    stopClient();
}

// pkexec's outcomes, and what the helper refuses: each is told, and nothing is installed. A swap puts another
// file in the downloaded package's place while pkexec waits, after the client's own check.
TEST_F(InstalledUpdateTest, APackageNotAuthorisedOrRefusedIsNotInstalledAndTheClientSaysWhy) {
    enum Change { none, noSignature, otherSigner, otherBytes, swapBytes, swapSigned, swapFifo, swapHuge };
    const struct {
        const char* name;
        QByteArray pkexec;
        QByteArray control;
        Change change;
        QString told;
    } cases[] = {
        {"no authentication agent", "no-agent", {}, none, "Nothing could ask for your password"},
        {"prompt dismissed", "dismissed", {}, none, "The installation was not authorised."},
        {"the helper cannot run", "unrunnable", {}, none, "The install helper could not be run: Error"},
        {"would remove others",
         {},
         "Conflicts: victim, other (<< 2)\n",
         none,
         "Installing it would remove victim, other, so nothing was installed."},
        {"unsigned", {}, {}, noSignature, "The package carries no signature"},
        {"another key's signature", {}, {}, otherSigner, "The package is signed by a key other than"},
        {"a signature of other bytes", {}, {}, otherBytes, "The package does not match its signature"},
        {"swapped while pkexec waits", "wait", {}, swapBytes, "The package does not match its signature"},
        {"the right signature, a wrong checksum", "wait", {}, swapSigned, "The package changed after it was"},
        {"a FIFO", "wait", {}, swapFifo, "The downloaded package is not a regular file"},
        {"an oversized file", "wait", {}, swapHuge, "The downloaded package is larger than 512 MiB"},
    };
    const QString other = home.filePath("other.deb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& file : {aptRecord(), home.filePath("pkexec-go"), home.filePath("pkexec-waits"),
                                    other, other + ".sig"}) {
            QFile::remove(file);
        }
        ASSERT_NO_FATAL_FAILURE(writeFile(pkexecMode(), c.pkexec));
        ASSERT_NO_FATAL_FAILURE(offer(package(), c.control));
        if (c.change == noSignature) {
            ASSERT_NO_FATAL_FAILURE(writeFile(package() + ".sig", "no signature\n"));
        } else if (c.change == otherSigner) {
            ASSERT_NO_FATAL_FAILURE(sign(otherKey, package(), package() + ".sig"));
        } else if (c.change == otherBytes) {
            ASSERT_NO_FATAL_FAILURE(sign(demoKey, workspaceFile(), package() + ".sig"));
        }
        client = startInScratchRoot({executable(), "--workspace", workspaceFile()});
        QString output;
        if (c.change >= swapBytes) {
            ASSERT_TRUE(waitForFile(home.filePath("pkexec-waits"), true, 60000));
            QFile huge(other);
            switch (c.change) {
            case swapBytes:
                ASSERT_NO_FATAL_FAILURE(writeFile(other, "another package"));
                break;
            case swapSigned:
                ASSERT_NO_FATAL_FAILURE(buildPackage(other, "Homepage: https://other.veltrix.example/\n"));
                break;
            case swapFifo:
                ASSERT_EQ(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
                break;
            default: // sparse: it takes no room
                ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(512LL * 1024 * 1024 + 1));
            }
            const QString target = downloaded();
            for (const QString suffix : {"", ".sig"}) { // as mv does, over the checked files
                ASSERT_TRUE(!QFileInfo::exists(other + suffix) ||
                            std::rename(QFile::encodeName(other + suffix).constData(),
                                        QFile::encodeName(target + suffix).constData()) == 0);
            }
            ASSERT_NO_FATAL_FAILURE(writeFile(home.filePath("pkexec-go"), {}));
        }
        // The client refuses a package without the vendor's good signature itself, before pkexec.
        const bool clientRefuses =
            c.change == noSignature || c.change == otherSigner || c.change == otherBytes;
        EXPECT_TRUE(waitForOutput(
            *client, output,
            (clientRefuses ? "Update refused: " : "prepareToInstallAppAutoUpdate FAILED -- ") + c.told,
            60000))
            << output.toStdString();
        EXPECT_FALSE(contents(aptRecord()).contains("install --yes")) << "nothing installed";
        EXPECT_EQ(client->state(), QProcess::Running) << "the client goes on";
        stopClient();
    }
}

namespace {

// Files of root's that processes of `uid` hold open for writing (a descriptor's link in /proc has the owner
// of its process and the mode it was opened with), as "descriptor: file" lines.
std::string rootFilesWritableBy(uid_t uid) {
    QStringList held;
    for (QDirIterator fds("/proc", {"[1-9]*"}, QDir::Dirs); fds.hasNext();) {
        for (const QFileInfo& fd : QDir(fds.next() + "/fd").entryInfoList(QDir::AllEntries | QDir::System)) {
            struct stat link = {}, file = {};
            const QByteArray path = QFile::encodeName(fd.filePath());
            if (::lstat(path, &link) == 0 && link.st_uid == uid && (link.st_mode & S_IWUSR) &&
                ::stat(path, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == 0) {
                held.append(fd.filePath() + ": " + fd.symLinkTarget());
            }
        }
    }
    return held.join('\n').toStdString();
}

} // namespace

// The helper run as pkexec runs it for a user who is not root (a uid of no account) on that user's package.
// Its reader, held as it opens the package, holds nothing of root's; another process of the user takes its
// input and output and writes its own package through them once the package is checked: in vain.
TEST_F(InstalledUpdateTest, NoProcessOfTheUserWhoAskedEverHoldsAFileThatRootChecksOrInstalls) {
    uid_t user = 61000 + ::getpid() % 3000;
    while (::getpwuid(user)) {
        ++user;
    }
    // Not in the tests' private temporary folder, which the user cannot enter.
    QTemporaryDir own(QStringLiteral("/tmp/veltrix-user-XXXXXX"));
    const QString package = own.filePath("veltrix.deb"), taken = own.filePath("taken.deb");
    ASSERT_NO_FATAL_FAILURE(buildPackage(taken, {}, QStringLiteral("/bin/true")));
    ASSERT_NO_FATAL_FAILURE(buildPackage(package));
    for (const QString& file : {own.path(), package, package + ".sig", taken}) {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), user, user), 0);
    }
    const QString sha256 = QCryptographicHash::hash(contents(package), QCryptographicHash::Sha256).toHex();
    ASSERT_NO_FATAL_FAILURE(writeFile(home.filePath("plan-held"), {}));
    // From here on an open of the package waits for the test's word.
    const int watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    ASSERT_EQ(::fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, QFile::encodeName(package)), 0);
    auto helper = startInScratchRoot({"/usr/bin/env", "-i", "PKEXEC_UID=" + QString::number(user),
                                      sdk::installHelperPath, VELTRIX_PROBE_VERSION, package,
                                      package + ".sig", sha256});
    pollfd ready{watch, POLLIN, 0};
    fanotify_event_metadata opened{};
    ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "the reader opens the package";
    ASSERT_EQ(::read(watch, &opened, sizeof opened), ssize_t(sizeof opened));
    EXPECT_EQ(rootFilesWritableBy(user), "") << "its output is a pipe, not root's copy";
    // pidfd_open and pidfd_getfd, numbered alike on every architecture.
    QProcess taker;
    taker.start("setpriv",
                {"--reuid=" + QString::number(user), "--regid=" + QString::number(user), "--clear-groups",
                 "--", "perl", "-e",
                 "$| = 1; $SIG{PIPE} = 'IGNORE'; my $pidfd = syscall(434, $ARGV[0] + 0, 0);"
                 "my @taken = map { syscall(438, $pidfd, $_, 0) } 0, 1; print \"@taken\\n\"; <STDIN>;"
                 "open(my $in, '<', $ARGV[1]) or die; my $bytes = do { local $/; <$in> };"
                 "for (@taken) { open(my $out, '>&=', $_) or next; truncate($out, 0); sysseek($out, 0, 0);"
                 "  syswrite($out, $bytes) } print \"wrote\\n\"; <STDIN>;",
                 QString::number(opened.pid), taken});
    ASSERT_TRUE(taker.waitForReadyRead(60000));
    EXPECT_FALSE(taker.readLine().contains('-')) << "it took the reader's descriptors";
    const fanotify_response allow{opened.fd, FAN_ALLOW};
    ASSERT_EQ(::write(watch, &allow, sizeof allow), ssize_t(sizeof allow));
    ::close(opened.fd);
    ASSERT_TRUE(waitForFile(home.filePath("plan-waits"), true, 60000)) << "the package is checked";
    taker.write("\n");
    ASSERT_TRUE(taker.waitForReadyRead(60000));
    ASSERT_NO_FATAL_FAILURE(writeFile(home.filePath("plan-go"), {}));
    ASSERT_TRUE(helper->waitForFinished(60000));
    EXPECT_EQ(helper->exitCode(), 0) << helper->readAll().toStdString();
    EXPECT_TRUE(contents(home.filePath("upper/bin/veltrix")) == contents(VELTRIX_NEXT_VERSION_BINARY));
    taker.kill();
    taker.waitForFinished();
}

TEST_F(InstalledUpdateTest, AClientRunFromItsBuildTreeInstallsNothingAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(offer(package()));
    extraEnvironment.insert("VELTRIX_RESOURCES", sourceDir + "/resources");
    extraEnvironment.insert("VELTRIX_WORKSPACE", workspaceFile());
    client = startProcess(VELTRIX_CLIENT_BINARY, {});
    QString output;
    EXPECT_TRUE(waitForOutput(*client, output,
                              "prepareToInstallAppAutoUpdate FAILED -- This copy runs from its build folder",
                              60000))
        << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(aptRecord())) << "the system's installer is not asked";
    QElapsedTimer waited;
    waited.start();
    while (!downloaded().isEmpty() && waited.elapsed() < 5000) {
        QThread::msleep(50);
    }
    EXPECT_EQ(downloaded(), QString()) << "the package is deleted";
    EXPECT_EQ(client->state(), QProcess::Running) << "the client goes on";
    ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
    ASSERT_TRUE(client->waitForFinished(10000));
    EXPECT_EQ(lockHolder(), 0) << "nothing started again";
}
