// The client as a screen reader user meets it: assistive technology that starts after the client (as at a
// log-in, where the client starts first) reaches it, and a real screen reader speaks what the client does.
#include "DesktopScenario.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QStandardPaths>

#include <unistd.h>

using namespace desktop;

using ScreenReaderTest = DesktopScenario;

// Started as the autostart entry starts it (in the background, no window) on a desktop that says no assistive
// technology runs: once the desktop says one does, its first change of the status, the client is served. A
// client that does not have Qt's bridge serve its tree from the start fails here (Qt 6.4 follows no change).
TEST_F(ScreenReaderTest, TheClientStartedInTheBackgroundIsServedOnceAssistiveTechnologyStarts) {
    DesktopOptions options = readable();
    options.accessibilityOnAtStart = false;
    ASSERT_NO_FATAL_FAILURE(startClient(options, {QStringLiteral("-RunAsAgent")}));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    session->accessibility()->setEnabled(true);
    ASSERT_TRUE(waitForTrayMenu([](const QStringList& texts) {
                    return texts.contains("Sign In");
                }).contains("Sign In"));
    EXPECT_TRUE(openSignInWindowFromTheTray()) << "not served";
}

// A desktop whose accessibility bus never answers (a socket that takes connections and says nothing), found
// through the desktop's accessibility service or the environment: the start waits for it no more than a
// moment, and the client answers the tray host.
TEST_F(ScreenReaderTest, AnAccessibilityBusThatNeverAnswersHoldsNoStartUp) {
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(QStringLiteral("silent-accessibility-bus-%1").arg(::getpid())));
    const QString address = QStringLiteral("unix:path=") + silent.fullServerName();
    DesktopOptions throughTheService = readable();
    throughTheService.accessibilityBusAddress = address;
    DesktopOptions throughTheEnvironment;
    throughTheEnvironment.clientEnvironment.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), address);
    for (const DesktopOptions& options : {throughTheService, throughTheEnvironment}) {
        ASSERT_NO_FATAL_FAILURE(startClient(options, {QStringLiteral("-RunAsAgent")}));
        ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
        EXPECT_TRUE(waitForTrayMenu([](const QStringList& texts) {
                        return texts.contains("Sign In");
                    }).contains("Sign In"));
    }
}

namespace {

// A real screen reader (Orca) on the desktop's own accessibility bus, its speech appended to a file line by
// line through speech-dispatcher's generic module.
class OrcaTest : public DesktopScenario {
protected:
    static QString launcherPath() {
        for (const char* path :
             {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"}) {
            if (QFileInfo(QString::fromLatin1(path)).isExecutable()) {
                return QString::fromLatin1(path);
            }
        }
        return {};
    }
    static bool installed() {
        return !launcherPath().isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("orca")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty();
    }

    QString spokenPath() const { return session->home() + QStringLiteral("/spoken.txt"); }

    // Speech goes to a file: the generic module runs a shell command for each text.
    void writeSpeechConfiguration() {
        const QDir config(session->home() + QStringLiteral("/.config/speech-dispatcher"));
        QDir().mkpath(config.filePath(QStringLiteral("modules")));
        QFile daemon(config.filePath(QStringLiteral("speechd.conf")));
        ASSERT_TRUE(daemon.open(QIODevice::WriteOnly));
        daemon.write("AddModule \"file\" \"sd_generic\" \"file.conf\"\n"
                     "DefaultModule file\n"
                     "LanguageDefaultModule \"en\" \"file\"\n"
                     // The module opens an audio output though its command plays nothing: ALSA's null device.
                     "AudioOutputMethod \"alsa\"\n"
                     "AudioALSADevice \"null\"\n");
        QFile module(config.filePath(QStringLiteral("modules/file.conf")));
        ASSERT_TRUE(module.open(QIODevice::WriteOnly));
        module.write(QStringLiteral("GenericExecuteSynth \"printf '%s\\\\n' '$DATA' >> %1\"\n"
                                    "AddVoice \"en\" \"MALE1\" \"default\"\n")
                         .arg(spokenPath())
                         .toUtf8());
    }

    // The desktop's programs keep their settings in memory, not in a settings store of the machine.
    QProcessEnvironment desktopEnvironment() const {
        QProcessEnvironment environment = session->environment();
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        return environment;
    }

    QStringList spoken() const {
        QFile file(spokenPath());
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList{};
    }
    // Waits for a line spoken after the first `from` that `wanted` picks.
    bool waitForSpoken(qsizetype from, const std::function<bool(const QString&)>& wanted,
                       int boundMs = reactionBoundMs) {
        return waitFor(
            [&] {
                const QStringList lines = spoken();
                return std::any_of(lines.begin() + std::min(from, lines.size()), lines.end(), wanted);
            },
            boundMs);
    }
    static std::function<bool(const QString&)> saying(const QString& text) {
        return [text](const QString& line) { return line.contains(text); };
    }
    // Waits until Orca has said all it says of a focus: that can take more than a line (the panel entered,
    // then the control; a control, then its state), and a key pressed before the last would move the focus
    // on before Orca speaks of where it went.
    void waitForQuiet() {
        constexpr int quietMs = 250;
        qsizetype heard = spoken().size();
        QDeadlineTimer quiet(quietMs);
        waitFor(
            [&] {
                if (const qsizetype now = spoken().size(); now != heard) {
                    heard = now;
                    quiet.setRemainingTime(quietMs);
                }
                return quiet.hasExpired();
            },
            3000);
    }
    // Presses `key` until a line `wanted` picks is spoken (none where the last line spoken is one); false
    // after `limit` presses. Each press waits for what Orca says of the focus after the key's own echo ("tab
    // "), to its end, before the next.
    bool pressUntilSpoken(const QString& key, const std::function<bool(const QString&)>& wanted, int limit) {
        const QStringList said = spoken();
        const auto lastOfTheFocus = std::find_if(said.rbegin(), said.rend(),
                                                 [](const QString& line) { return !line.endsWith(u' '); });
        if (lastOfTheFocus != said.rend() && wanted(*lastOfTheFocus)) {
            return true; // already there
        }
        for (int press = 0; press < limit; ++press) {
            const qsizetype before = spoken().size();
            session->x11().pressKey(key);
            waitForSpoken(
                before, [&](const QString& line) { return wanted(line) || !line.endsWith(u' '); }, 3000);
            waitForQuiet();
            if (waitForSpoken(before, wanted, 0)) {
                return true;
            }
        }
        return false;
    }
    // Before the client: the desktop's accessibility service, which says no assistive technology runs.
    void SetUp() override {
        if (!installed()) {
            GTEST_SKIP()
                << "no screen reader here (scripts/install-deps installs orca, speech-dispatcher and "
                   "at-spi2-core)";
        }
        // Orca runs once per user: another one (a person's own) would keep this one from starting, and its
        // --replace would end that one.
        if (QProcess::execute(QStringLiteral("pgrep"), {QStringLiteral("-u"), QString::number(::getuid()),
                                                        QStringLiteral("-x"), QStringLiteral("orca")}) == 0) {
            GTEST_SKIP() << "Orca already runs for this user";
        }
        session = std::make_unique<DesktopSession>();
        ASSERT_TRUE(session->isReady()) << session->problem().toStdString();
        ASSERT_NO_FATAL_FAILURE(writeSpeechConfiguration());
        ASSERT_TRUE(
            session->startProgram(launcherPath(), {QStringLiteral("--a11y=0")}, desktopEnvironment()));
        QDBusConnection bus = session->bus().connect();
        ASSERT_TRUE(
            waitFor([&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")); },
                    startBoundMs));
    }
    // Orca, which turns accessibility on as it starts. Its own first words come before anything of the
    // client's: a machine where Orca or its speech cannot start (a missing module, no audio layer) has no
    // screen reader to try the client with.
    void startOrca() {
        const qsizetype mark = spoken().size();
        m_orca = session->startProgram(QStringLiteral("orca"), {}, desktopEnvironment());
        ASSERT_TRUE(m_orca);
        if (!waitForSpoken(mark, saying(QStringLiteral("Screen reader on")), startBoundMs)) {
            GTEST_SKIP() << "Orca said nothing here: " << session->programLog(m_orca).toStdString();
        }
    }
    std::string lastSpoken() const {
        return spoken().mid(spoken().size() - 30).join(QStringLiteral(" | ")).toStdString();
    }

    QProcess* m_orca = nullptr;
};

} // namespace

// As the autostart entry starts the client: in the background, no window; Orca ten seconds later, as a log-in
// that starts it late does, and again once it has been stopped.
TEST_F(OrcaTest, AScreenReaderStartedAfterTheClientHearsItsWindowsAndItsConnectionAndAgainOnceRestarted) {
    ASSERT_TRUE(session->startClient({QStringLiteral("-RunAsAgent")}));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    ASSERT_TRUE(waitForTrayMenu([](const QStringList& texts) {
                    return texts.contains("Sign In");
                }).contains("Sign In"));
    runEventsFor(10'000);
    startOrca();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }

    // The client is heard: its sign-in window, and its Sign In button.
    qsizetype mark = spoken().size();
    ASSERT_TRUE(session->tray()->aboutToShow() && session->tray()->clickEntry(QStringLiteral("Sign In")));
    ASSERT_TRUE(waitForSpoken(mark, saying(QStringLiteral("Veltrix - Sign in")))) << lastSpoken();
    // Its first focus, spoken after its title, before any key.
    ASSERT_TRUE(waitForSpoken(mark, saying(QStringLiteral("push button")))) << lastSpoken();
    ASSERT_TRUE(pressUntilSpoken(QStringLiteral("Tab"), saying(QStringLiteral("Sign In push button")), 20))
        << lastSpoken();
    mark = spoken().size();
    session->x11().pressKey(QStringLiteral("Return"));
    ASSERT_TRUE(waitForSpoken(mark, saying(QStringLiteral("Veltrix - Home")), startBoundMs)) << lastSpoken();
    // The demo offers an update: its banner is heard as it comes, once.
    EXPECT_TRUE(waitForSpoken(mark, saying(QStringLiteral("notification Update available")))) << lastSpoken();
    runEventsFor(1000);
    EXPECT_EQ(spoken().mid(mark).filter(QStringLiteral("Update available")).size(), 1) << lastSpoken();

    // Connect on the home tab: the connection's changes are announced, wherever the focus is.
    ASSERT_TRUE(pressUntilSpoken(QStringLiteral("Tab"), saying(QStringLiteral("Connect push button")), 30))
        << lastSpoken();
    mark = spoken().size();
    session->x11().pressKey(QStringLiteral("Return"));
    EXPECT_TRUE(waitForSpoken(mark, saying(QStringLiteral("notification Connecting to ")))) << lastSpoken();
    EXPECT_TRUE(waitForSpoken(mark, saying(QStringLiteral("notification Connected to ")), startBoundMs))
        << lastSpoken();

    // Once each: the announcement is not repeated as the home tab redraws.
    runEventsFor(1000);
    EXPECT_EQ(spoken().filter(QStringLiteral("notification Connected to ")).size(), 1) << "once a change";

    // Orca stopped and started again hears the client still.
    m_orca->terminate();
    ASSERT_TRUE(m_orca->waitForFinished(startBoundMs));
    startOrca();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    EXPECT_TRUE(pressUntilSpoken(QStringLiteral("Tab"), saying(QStringLiteral("push button")), 5))
        << lastSpoken();

    // The sidebar's Settings button opens its page and takes the keyboard into it, which is heard.
    session->x11().pressKey(QStringLiteral("Escape")); // the sheet that says the connection is made
    waitForQuiet();
    ASSERT_TRUE(pressUntilSpoken(QStringLiteral("Tab"), saying(QStringLiteral("Settings push button")), 40))
        << lastSpoken();
    mark = spoken().size();
    session->x11().pressKey(QStringLiteral("Return"));
    EXPECT_TRUE(waitForSpoken(mark, saying(QStringLiteral("General page tab")))) << lastSpoken();
    // On the way the banner's Tab stop read what the banner says.
    const QStringList said = spoken();
    const qsizetype close = said.indexOf(QStringLiteral("Close push button."));
    EXPECT_TRUE(close >= 0 && said.value(close + 1).contains(QStringLiteral("Update available")))
        << lastSpoken();

    // Esc in the quick-access window's networks window takes the keyboard back to the group's row, the
    // window heard once.
    if (waitForWindow(isQuickAccess, 0)) {
        clickTrayIcon(); // it opened beside the main window: this click closes it
        ASSERT_TRUE(waitForNoWindow(isQuickAccess));
    }
    mark = spoken().size();
    clickTrayIcon();
    ASSERT_TRUE(waitForSpoken(mark, saying(QStringLiteral("Veltrix - Quick Access")))) << lastSpoken();
    ASSERT_TRUE(pressUntilSpoken(QStringLiteral("Tab"), saying(QStringLiteral("Private Networks")), 20))
        << lastSpoken();
    session->x11().pressKey(QStringLiteral("Return"));
    ASSERT_TRUE(waitForWindow(isNetworksChild)) << lastSpoken();
    waitForQuiet();
    mark = spoken().size();
    session->x11().pressKey(QStringLiteral("Escape"));
    EXPECT_TRUE(waitForSpoken(mark, saying(QStringLiteral("Private Networks")))) << lastSpoken();
    runEventsFor(1000);
    EXPECT_EQ(spoken().mid(mark).filter(QStringLiteral("Veltrix - Quick Access")).size(), 1) << lastSpoken();
}

// The welcome pages in the quick-access window, opened from the tray and turned with the arrow keys: the
// first is heard as the window opens, each after it as it comes, once.
TEST_F(OrcaTest, TheWelcomePagesAreHeardOnceEachWhateverTurnsThem) {
    ASSERT_TRUE(session->startClient({QStringLiteral("-RunAsAgent")}));
    ASSERT_NO_FATAL_FAILURE(waitForTrayItem());
    startOrca();
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    for (int page = 1; page <= 4; ++page) {
        const QString number = QStringLiteral("Page %1 of 4").arg(page);
        const qsizetype mark = spoken().size();
        if (page == 1) {
            clickTrayIcon();
        } else {
            session->x11().pressKey(QStringLiteral("Right"));
        }
        ASSERT_TRUE(waitForSpoken(mark, saying(number))) << lastSpoken();
        waitForQuiet();
        EXPECT_EQ(spoken().mid(mark).filter(number).size(), 1) << lastSpoken();
    }
}
