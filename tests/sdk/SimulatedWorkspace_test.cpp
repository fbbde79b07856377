/*
 * Exercises the simulated SDK end to end through the fixtures from SdkTestSupport. A virtual
 * scheduler stands in for time: advance moves the clock, and runUntilIdle drains queued SDK work
 * without moving it. The driver holds the simulation state, records each client call and hands
 * browser URLs to a settable forward. The recorder, installed as delegate, logs the events the SDK
 * raises. ConnectionTest signs in during SetUp, and SettingsTest and StateFileTest inherit from
 * it, so their tests start signed in. Many expectations rest on the timings the simulation shows:
 * the browser answers between 0.5 and 1.5 seconds, and a connect completes after 1.5 seconds.
 */
#include "SdkTestSupport.h"

#include "platform/AtomicFile.h"
#include "platform/FileAccess.h"
#include "sdk/UpdateInstaller.h"
#include "support/Permissions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

using namespace sdktest;

// Sign-in -------------------------------------------------------------------------------------------------

class SignInTest : public SdkTest {};

// Shows that the callback URL takes its scheme and its auth host from the endpoint config passed
// to setup, and that the sign-in waits for the client to return the token.
TEST_F(SignInTest, BrowserCallbackCarriesConfiguredSchemeDomainAndTenant) {
    VeltrixXPC::setup(PDEndpointConfig(QStringLiteral("corp.example"), QStringLiteral("sdp.corp.example"),
                                       QStringLiteral("api.corp.example"), 5050));
    VeltrixXPC::login();
    // 0.5 seconds plus 1.0 seconds puts the browser's answer somewhere after 0.5 and by 1.5
    // seconds.
    scheduler.advance(0.5);
    EXPECT_TRUE(driver.browserUrls().empty()) << "the browser answers only after its delay";
    scheduler.advance(1.0);

    ASSERT_EQ(driver.browserUrls().size(), 1u);
    const QUrl url = driver.browserUrls().front();
    EXPECT_EQ(url.scheme(), "veltrix");
    EXPECT_EQ(url.host(), "auth.corp.example");
    EXPECT_EQ(url.path(), "/macos/callback");
    const QUrlQuery query(url);
    // The tenant and token in the query must be the workspace's own, since a later
    // externalAuthSuccess is checked against them.
    EXPECT_EQ(query.queryItemValue("tenant_id"), driver.state().workspace.tenant.id);
    EXPECT_EQ(query.queryItemValue("id_token"), driver.state().workspace.session.idToken);
    EXPECT_EQ(query.queryItemValue("tokenType"), "standard");
    EXPECT_FALSE(VeltrixXPC::isLoggedIn()) << "nothing signs in until the client hands the token back";
}

// Each token contains characters that carry meaning in a URL: a percent escape that must stay
// literal, & = # separators, + and a space, a malformed escape, and a non-ASCII letter with / and
// ?.
TEST_F(SignInTest, TokensReachTheClientAsTheWorkspaceWritesThem) {
    for (const QString token : {"a%41b", "x&y=z#w", "p+q r", "%zz", "\u00e9/?"}) {
        // As the client reads a URL handed over as an argument.
        const QUrl url(driver.engine().callbackUrl(token).toString(QUrl::FullyEncoded), QUrl::StrictMode);
        const QUrlQuery query(url.query(QUrl::FullyEncoded));
        EXPECT_EQ(query.queryItemValue("id_token", QUrl::FullyDecoded), token);
        EXPECT_EQ(query.queryItemValue("tenant_id", QUrl::FullyDecoded), driver.state().workspace.tenant.id);
    }
}

// completeSignIn returns each callback to the SDK, so this sign-in runs through to the loaded
// workspace.
TEST_F(SignInTest, ExternalAuthSuccessSignsInAndLoadsTheWorkspace) {
    driver.setBrowserForward(completeSignIn);
    VeltrixXPC::login();
    scheduler.advance(10);

    EXPECT_TRUE(VeltrixXPC::isLoggedIn());
    EXPECT_EQ(VeltrixXPC::recentUserName(), driver.state().workspace.user.email);
    const QStringList events = recorder.events();
    const QStringList order = {"extendedAuthSucceed", "loginSuccess", "sdpLoginSuccess", "settingsUpdated",
                               "configLoaded",        "dataLoaded",   "publicIp"};
    // Starting at -1 lets the first event sit at index 0. Each indexOf must be above the one
    // before it, so a missing event (-1) or one out of order fails, while unrelated events may
    // fall in between.
    qsizetype at = -1;
    for (const auto& event : order) {
        const qsizetype next = events.indexOf(event);
        ASSERT_GT(next, at) << event.toStdString() << " in " << events.join(", ").toStdString();
        at = next;
    }
    ASSERT_TRUE(recorder.loadedNetworks);
    // The delegate must get the same networks object that networks() returns, not a separate copy
    // of the list.
    EXPECT_EQ(recorder.loadedNetworks, VeltrixXPC::networks()) << "one live model";
    ASSERT_TRUE(VeltrixXPC::currentNetwork());
    EXPECT_EQ(VeltrixXPC::currentNetwork()->id(), "prv-hq");
    EXPECT_EQ(recorder.publicAddresses.value(0), driver.state().workspace.publicAddress);
}

// An at-risk posture lets the token step succeed (loginSuccess) but stops before the SDP step, so
// no data loads and no remembered session is left.
TEST_F(SignInTest, ADeviceAtRiskFailsThePostureStepAndStaysSignedOut) {
    driver.editState([](sdk::SimulationState& s) { s.devicePosture = PD_DevicePostureCheckState::atRisk; });
    driver.setBrowserForward(completeSignIn);
    VeltrixXPC::login();
    scheduler.advance(10);

    EXPECT_FALSE(VeltrixXPC::isLoggedIn());
    EXPECT_FALSE(VeltrixXPC::networks());
    EXPECT_TRUE(recorder.has("loginSuccess"));
    EXPECT_FALSE(recorder.has("sdpLoginSuccess"));
    EXPECT_FALSE(recorder.has("dataLoaded"));
    ASSERT_TRUE(recorder.lastPostureFailure);
    EXPECT_TRUE(recorder.lastPostureFailure->title.has_value());
    // The posture failure carries a title and a message that points the person to help.
    EXPECT_TRUE(recorder.lastPostureFailure->message.value_or(QString()).contains("Please consult"));
    EXPECT_FALSE(driver.state().fastLoginAvailable) << "no remembered session to come back to";
}

// Calls externalAuthSuccess directly with a foreign tenant id. The refusal is a plain error in the
// default domain, not an SDP error.
TEST_F(SignInTest, ATokenOfAnotherTenantIsRefused) {
    VeltrixXPC::externalAuthSuccess(
        PDExtendedAuthResult("other-tenant", driver.state().workspace.session.idToken));
    scheduler.advance(5);
    EXPECT_FALSE(VeltrixXPC::isLoggedIn());
    EXPECT_TRUE(recorder.has("loginError"));
    ASSERT_TRUE(recorder.lastError);
    EXPECT_EQ(recorder.lastError->errorDomain(), PDError::DEFAULT_ERROR_DOMAIN);
    EXPECT_FALSE(recorder.lastError->isSDPError());
}

// Has three phases: a plain sign-out leaves no fast login, a revoked session followed by logout
// leaves a soft logout, and fast login then completes from that soft logout.
TEST_F(SignInTest, SignOutForgetsTheSessionButATimeoutAllowsFastLogin) {
    signIn();
    VeltrixXPC::logout();
    scheduler.runUntilIdle();
    EXPECT_FALSE(VeltrixXPC::isLoggedIn());
    EXPECT_FALSE(VeltrixXPC::networks());
    EXPECT_TRUE(recorder.has("logoutFinished"));
    std::optional<bool> answer;
    VeltrixXPC::shouldLaunchFastLogin([&](bool launch) { answer = launch; });
    scheduler.runUntilIdle();
    // After an ordinary logout, shouldLaunchFastLogin answers false.
    EXPECT_EQ(answer, false);

    signIn();
    // The recorder logs the reason as sessionTimeout:5, the integer this test gets from
    // sessionRevoked.
    driver.expireSession(static_cast<int>(SDPStateReasonCodeType::sessionRevoked));
    scheduler.runUntilIdle();
    EXPECT_TRUE(recorder.has("sessionTimeout:5"));
    VeltrixXPC::logout(); // what the client does on a timeout
    scheduler.runUntilIdle();
    EXPECT_TRUE(VeltrixXPC::softLogoutPerformed());

    // After a soft logout the SDK waits for startFastLogInIfPossible(), then completes without the page.
    driver.setBrowserForward(completeSignIn);
    VeltrixXPC::shouldLaunchFastLogin([&](bool launch) { answer = launch; });
    scheduler.advance(5);
    // A true answer alone does not sign in here. Only startFastLogInIfPossible does.
    EXPECT_EQ(answer, true);
    EXPECT_FALSE(VeltrixXPC::isLoggedIn());
    VeltrixXPC::startFastLogInIfPossible();
    scheduler.advance(5);
    EXPECT_TRUE(VeltrixXPC::isLoggedIn());
    EXPECT_EQ(driver.callNames().count("externalAuthSuccess"), 1);
}

// Two failed attempts in a row must leave nothing behind that would block the third.
TEST_F(SignInTest, ANewSignInReplacesOneThatWasRefusedOrAbandoned) {
    // Abandoned: the browser never hands the callback back (the client refused it, or the person closed it).
    driver.setBrowserForward([](const QUrl&) {});
    VeltrixXPC::login();
    scheduler.advance(5);
    ASSERT_FALSE(VeltrixXPC::isLoggedIn());

    // Refused: a token the workspace does not know.
    driver.setBrowserForward([](const QUrl& url) {
        VeltrixXPC::externalAuthSuccess(
            PDExtendedAuthResult(QUrlQuery(url).queryItemValue(QStringLiteral("tenant_id")), "forged"));
    });
    VeltrixXPC::login();
    scheduler.advance(5);
    ASSERT_FALSE(VeltrixXPC::isLoggedIn());
    EXPECT_TRUE(recorder.has("loginError"));

    driver.setBrowserForward(completeSignIn);
    VeltrixXPC::login();
    scheduler.advance(10);
    EXPECT_TRUE(VeltrixXPC::isLoggedIn());
}

// The second login at 0.5 seconds comes before the first browser answer is due. Only one callback
// reaches the forward, and only one loginSuccess follows, so the earlier round is dropped and does
// not sign in twice.
TEST_F(SignInTest, ALaterSignInDropsTheEarlierBrowserCallback) {
    int callbacks = 0;
    driver.setBrowserForward([&](const QUrl& url) {
        ++callbacks;
        completeSignIn(url);
    });
    VeltrixXPC::login();
    scheduler.advance(0.5);
    VeltrixXPC::login();
    scheduler.advance(10);
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(VeltrixXPC::isLoggedIn());
    EXPECT_EQ(recorder.events().count("loginSuccess"), 1);
}

TEST_F(SignInTest, ACancelledSignInLeavesNothingSignedInAndItsLateCallbackIsIgnored) {
    // The moments fall inside the sign-in timeline: 0.5 seconds is before the browser answers, 1.1
    // seconds is just after the callback is taken, and 1.5 seconds is after sign-in but before the
    // session data arrives.
    const struct {
        const char* moment;
        double seconds;
    } moments[] = {
        {"the browser's page open", 0.5},
        {"the callback accepted, not signed in yet", 1.1},
        {"signed in, the session not loaded yet", 1.5},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        driver.setBrowserForward(completeSignIn);
        // Clearing each row keeps the dataLoaded from the previous row's final sign-in out of this
        // row's checks.
        recorder.clear();
        VeltrixXPC::login();
        scheduler.advance(m.seconds);
        VeltrixXPC::cancelLogin();
        scheduler.advance(10);
        EXPECT_FALSE(VeltrixXPC::isLoggedIn());
        EXPECT_FALSE(VeltrixXPC::networks());
        EXPECT_FALSE(recorder.has("dataLoaded"));

        // Replays the callback by hand with the real token, as a browser answering after the
        // cancel would.
        completeSignIn(driver.engine().callbackUrl(driver.state().workspace.session.idToken));
        scheduler.advance(10);
        EXPECT_FALSE(VeltrixXPC::isLoggedIn()) << "the cancelled sign-in's callback, arriving late";

        // The forward still completes sign-ins, so a new login must succeed. The logout that
        // follows leaves the next row starting signed out.
        VeltrixXPC::login();
        scheduler.advance(10);
        EXPECT_TRUE(VeltrixXPC::isLoggedIn()) << "a new sign-in after the cancel";
        VeltrixXPC::logout();
        scheduler.advance(10);
    }
}

// Covers two reasons a login cannot start: the session is already signed in, and the workspace is
// empty with no tenant. Both reach the login delegate's error, and neither opens the browser.
TEST_F(SignInTest, ASignInThatCannotStartIsReportedToTheLoginDelegate) {
    signIn();
    // Counts the browser URLs so far, which shows the refused login opened no new page.
    const size_t browsed = driver.browserUrls().size();
    VeltrixXPC::login();
    scheduler.advance(5);
    ASSERT_TRUE(recorder.lastError) << "already signed in";
    EXPECT_EQ(driver.browserUrls().size(), browsed);

    // The tests install the recorder again after every reset so it receives the delegate calls
    // from the fresh state.
    driver.reset(sdk::Workspace{});
    recorder.install();
    // Clears the first failure so the next assertion sees only the failure of the empty workspace.
    recorder.lastError.reset();
    VeltrixXPC::login();
    scheduler.advance(5);
    ASSERT_TRUE(recorder.lastError);
    EXPECT_TRUE(recorder.lastError->messageText().contains("could not be loaded"));
    EXPECT_TRUE(driver.browserUrls().empty()) << "no browser for a workspace without a tenant";
}

// Contrasts with the soft-logout case above: with a remembered session in the workspace, the true
// answer is followed by sign-in without startFastLogInIfPossible.
TEST_F(SignInTest, RememberedSessionStartsFastLoginWhenAsked) {
    auto workspace = sdk::testing::Driver::demoWorkspace();
    workspace.session.fastLoginAvailable = true;
    driver.reset(workspace);
    recorder.install();
    driver.setBrowserForward(completeSignIn);

    std::optional<bool> answer;
    VeltrixXPC::shouldLaunchFastLogin([&](bool launch) { answer = launch; });
    scheduler.advance(5);
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(VeltrixXPC::isLoggedIn());
}

// A kept session's data can arrive before the client set its settings and public-address delegates (a slow
// start): once set, they are given the state they missed; signed out there is nothing to give.
TEST_F(SignInTest, DelegatesSetAfterTheSessionsDataGetTheStateTheyMissed) {
    // Passing nullptr removes both delegates, and passing the recorder sets them again.
    const auto setLateDelegates = [&](bool set) {
        VeltrixXPC::setSettingsDelegate(set ? &recorder : nullptr);
        VeltrixXPC::setPublicIpInfoDelegate(set ? &recorder : nullptr);
    };
    setLateDelegates(false);
    // Signed out, a refresh with no delegates must leave nothing queued that the delegates would
    // later receive.
    VeltrixXPC::refreshPublicIpInfo();
    scheduler.advance(10);
    setLateDelegates(true);
    scheduler.runUntilIdle();
    EXPECT_TRUE(recorder.events().isEmpty()) << "signed out";

    signIn();
    setLateDelegates(false);
    // Setup with an app path is a restart that keeps the signed-in session, so the session data
    // arrives while the two delegates are unset.
    VeltrixXPC::setup(QStringLiteral("/opt/veltrix")); // a start with the session kept
    scheduler.advance(10);
    ASSERT_TRUE(recorder.has("dataLoaded"));
    EXPECT_FALSE(recorder.has("settingsUpdated"));
    setLateDelegates(true);
    scheduler.runUntilIdle();
    EXPECT_TRUE(recorder.has("settingsUpdated"));
    // Exactly one address is delivered, the plain public address, because no tunnel is up.
    EXPECT_EQ(recorder.publicAddresses, QStringList{driver.state().publicAddress});
    recorder.clear();
    // Setting the delegates again delivers nothing more, so the missed state is handed over only
    // once.
    setLateDelegates(true);
    scheduler.runUntilIdle();
    EXPECT_TRUE(recorder.events().isEmpty()) << "given once";
}

// Connection ----------------------------------------------------------------------------------------------

class ConnectionTest : public SdkTest {
protected:
    // The base SetUp runs first so the driver, scheduler and recorder exist before signIn uses
    // them.
    void SetUp() override {
        SdkTest::SetUp();
        signIn();
    }
};

TEST_F(ConnectionTest, ConnectGoesThroughConnectingToConnectedAndTheClockTicks) {
    const auto hq = VeltrixXPC::currentNetwork();
    VeltrixXPC::connect(*hq->vpnConfiguration());
    // runUntilIdle runs queued work without moving the clock, so only the connecting event can
    // have fired.
    scheduler.runUntilIdle();
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::connecting);
    EXPECT_EQ(recorder.events(), QStringList{"connecting"});

    // 1.4 seconds and then 0.1 seconds pins the connect delay at exactly 1.5 seconds.
    scheduler.advance(1.4);
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::connecting);
    scheduler.advance(0.1);
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::connected);
    EXPECT_TRUE(VeltrixXPC::isConnectedToVPN());
    EXPECT_TRUE(recorder.has("region:Frankfurt"));
    EXPECT_EQ(VeltrixXPC::internalIPAddress(), driver.state().workspace.connection.internalAddress);
    // While connected, the public address is the network's VPN public IP, not the workspace's own
    // address.
    EXPECT_EQ(recorder.publicAddresses.value(0), hq->vpnConfiguration()->publicIP);
    EXPECT_TRUE(recorder.ticks.empty());

    // 3.5 seconds after connecting, the clock has ticked at 1, 2 and 3 seconds. The half second
    // left over is not yet a tick.
    scheduler.advance(3.5);
    EXPECT_EQ(recorder.ticks, (std::vector<double>{1.0, 2.0, 3.0}));
    const auto connect = driver.lastCall("connect");
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->arguments.value("networkId"), "prv-hq");
}

TEST_F(ConnectionTest, DisconnectStopsTheClockAndRestoresTheAddress) {
    VeltrixXPC::connect(*VeltrixXPC::currentNetwork()->vpnConfiguration());
    // 3.6 seconds is 1.5 seconds to connect plus 2.1 seconds of ticks, so ticksBefore is 2.
    scheduler.advance(3.6);
    const auto ticksBefore = recorder.ticks.size();
    VeltrixXPC::disconnect(true, false, false);
    scheduler.advance(5);

    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::disconnected);
    // The last event is the public address going back to the workspace's own.
    EXPECT_EQ(recorder.events().last(), "publicIp");
    EXPECT_TRUE(recorder.has("disconnected"));
    EXPECT_EQ(recorder.ticks.size(), ticksBefore);
    EXPECT_EQ(recorder.publicAddresses.last(), driver.state().workspace.publicAddress);
    EXPECT_FALSE(VeltrixXPC::internalIPAddress());
    const auto call = driver.lastCall("disconnect");
    ASSERT_TRUE(call);
    // The three bools passed to disconnect are recorded as intentional, forced and keepKillSwitch,
    // in that order.
    EXPECT_EQ(call->arguments.value("intentional").toBool(), true);
    EXPECT_EQ(call->arguments.value("forced").toBool(), false);
    EXPECT_EQ(call->arguments.value("keepKillSwitch").toBool(), false);
}

// A disconnect at 0.5 seconds comes before the 1.5-second connect completes, so connected must
// never fire.
TEST_F(ConnectionTest, ADisconnectWhileConnectingCancelsTheConnection) {
    VeltrixXPC::connect(*VeltrixXPC::currentNetwork()->vpnConfiguration());
    scheduler.advance(0.5);
    VeltrixXPC::disconnect(true, false, false);
    scheduler.advance(5);
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::disconnected);
    EXPECT_FALSE(recorder.has("connected"));
}

// The location change is issued through the Veltrix namespace call, and the driver records it
// under that qualified name.
TEST_F(ConnectionTest, ChangingLocationWhileConnectedMovesTheTunnel) {
    VeltrixXPC::connect(*VeltrixXPC::currentNetwork()->vpnConfiguration());
    scheduler.advance(2);
    recorder.clear();

    const auto tokyo = network("pub-jp-tyo");
    Veltrix::connectToAnotherLocation(*tokyo->vpnConfiguration());
    scheduler.runUntilIdle();
    // The first three events show the order of the move: prepare the new network, a transitional
    // disconnect, then connecting again.
    EXPECT_EQ(recorder.events().mid(0, 3),
              (QStringList{"prepared:pub-jp-tyo", "disconnected(transitional)", "connecting"}));
    scheduler.advance(1.5);
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::connected);
    EXPECT_EQ(VeltrixXPC::currentNetwork(), tokyo);
    EXPECT_TRUE(recorder.has("region:Tokyo"));
    // The new location becomes the last entry in the used list.
    EXPECT_EQ(VeltrixXPC::networks()->lastUsedNetworks().last(), tokyo);
    scheduler.advance(1.0);
    // One second after the move the ticks hold just 1.0, so the clock restarted for the new
    // tunnel.
    EXPECT_EQ(recorder.ticks, std::vector<double>{1.0}) << "the clock starts again for the new tunnel";
    EXPECT_EQ(driver.callNames().count("Veltrix.connectToAnotherLocation"), 1);
}

TEST_F(ConnectionTest, ChangingLocationWhileDisconnectedConnects) {
    VeltrixXPC::connectToAnotherLocation(*network("pub-sg-sin")->vpnConfiguration());
    scheduler.advance(2);
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::connected);
    EXPECT_EQ(VeltrixXPC::currentNetwork()->id(), "pub-sg-sin");
}

// After a drop the SDK reports reconnecting and is connected again within 3 seconds.
TEST_F(ConnectionTest, ADroppedTunnelReconnectsAndAFailedConnectReportsTheError) {
    VeltrixXPC::connect(*VeltrixXPC::currentNetwork()->vpnConfiguration());
    scheduler.advance(2);
    driver.dropConnection();
    scheduler.runUntilIdle();
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::reconnecting);
    EXPECT_TRUE(recorder.has("reconnecting"));
    scheduler.advance(3);
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::connected);

    VeltrixXPC::disconnect(true, false, false);
    // failNextConnect affects only the next connect, and its message must reach the recorder
    // unchanged.
    driver.failNextConnect(PDError(7, false, PDError::DEFAULT_ERROR_DOMAIN, std::nullopt,
                                   QStringLiteral("Gateway unreachable")));
    VeltrixXPC::connect(*VeltrixXPC::currentNetwork()->vpnConfiguration());
    scheduler.advance(2);
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::disconnected);
    ASSERT_TRUE(recorder.lastError);
    EXPECT_EQ(recorder.lastError->messageText(), "Gateway unreachable");
}

TEST_F(ConnectionTest, AConnectToAnUnknownNetworkFails) {
    // An id that matches no network ends at once with a connect error and no state change.
    VeltrixXPC::connect(SDVPNConfig{"nowhere", "nowhere.example", "", ""});
    scheduler.runUntilIdle();
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::disconnected);
    EXPECT_TRUE(recorder.has("connectError"));
}

// Settings ------------------------------------------------------------------------------------------------

class SettingsTest : public ConnectionTest {};

// While the tunnel is up, network settings are held in the unapplied set and take effect only
// through applySettingsChanges.
TEST_F(SettingsTest, NetworkSettingsWaitWhileConnectedAndApplyOnRequest) {
    VeltrixXPC::connect(*VeltrixXPC::currentNetwork()->vpnConfiguration());
    scheduler.advance(2);
    VeltrixXPC::setNetworkSetting(PDNetworkSettingItem::wifiSecurity, true);
    EXPECT_TRUE(VeltrixXPC::unappliedSettings().wifiSecurity.value) << "pending holds the change at once";
    scheduler.advance(1);
    EXPECT_FALSE(VeltrixXPC::settings().wifiSecurity.value);
    EXPECT_FALSE(recorder.has("settingsUpdated"));

    VeltrixXPC::applySettingsChanges();
    scheduler.runUntilIdle();
    EXPECT_TRUE(VeltrixXPC::settings().wifiSecurity.value);
    // The quick getter reflects the applied value only after the apply.
    EXPECT_TRUE(VeltrixXPC::enableWiFiSecurity());
    ASSERT_TRUE(recorder.lastSettings);
    EXPECT_TRUE(recorder.lastSettings->wifiSecurity.value);
}

// General settings apply at once. Network settings wait for the tunnel to go down, and the
// disconnect applies them.
TEST_F(SettingsTest, PendingNetworkSettingsApplyAtTheNextDisconnect) {
    VeltrixXPC::connect(*VeltrixXPC::currentNetwork()->vpnConfiguration());
    scheduler.advance(2);
    VeltrixXPC::setNetworkSetting(PDNetworkSettingItem::trustedNetworks, false);
    VeltrixXPC::setGeneralSetting(PDGeneralSettingItem::notifications, false);
    scheduler.runUntilIdle();
    EXPECT_FALSE(VeltrixXPC::settings().notifications.value) << "general settings do not wait";
    EXPECT_TRUE(VeltrixXPC::settings().trustedNetworks.value);

    VeltrixXPC::disconnect(true, false, false);
    scheduler.runUntilIdle();
    EXPECT_FALSE(VeltrixXPC::settings().trustedNetworks.value);
    // After the disconnect, nothing is left pending: applied and unapplied settings match.
    EXPECT_EQ(VeltrixXPC::settings(), VeltrixXPC::unappliedSettings());
}

// Both items are enforced in the demo workspace, checked first as a precondition. Flipping them
// must change neither set and send no update.
TEST_F(SettingsTest, EnforcedItemsRefuseChanges) {
    const PDSettings before = VeltrixXPC::unappliedSettings();
    ASSERT_TRUE(before.killSwitch.isEnforced);
    ASSERT_TRUE(before.automaticUpdates.isEnforced);
    VeltrixXPC::setNetworkSetting(PDNetworkSettingItem::killSwitch, !before.killSwitch.value);
    VeltrixXPC::setGeneralSetting(PDGeneralSettingItem::automaticUpdates, !before.automaticUpdates.value);
    VeltrixXPC::applySettingsChanges();
    scheduler.runUntilIdle();
    EXPECT_EQ(VeltrixXPC::unappliedSettings(), before);
    EXPECT_EQ(VeltrixXPC::settings(), before);
    EXPECT_FALSE(recorder.has("settingsUpdated"));
}

// Turning on always-on also turns on the kill switch and starts the tunnel without a connect call,
// connected within 2 seconds.
TEST_F(SettingsTest, AlwaysOnBringsTheTunnelUpByItself) {
    VeltrixXPC::setNetworkSetting(PDNetworkSettingItem::alwaysOn, true);
    scheduler.runUntilIdle();
    EXPECT_TRUE(VeltrixXPC::enableAlwaysON());
    EXPECT_TRUE(VeltrixXPC::enableKillSwitch());
    EXPECT_TRUE(recorder.has("autoStart"));
    scheduler.advance(2);
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::connected);
}

// A pending network setting and always-on must not reconnect or outlast the sign-out.
TEST_F(SettingsTest, SignOutUnderAlwaysOnWithAPendingSettingEndsDisconnectedThenSignedOut) {
    VeltrixXPC::setNetworkSetting(PDNetworkSettingItem::alwaysOn, true);
    scheduler.advance(3);
    ASSERT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::connected);
    VeltrixXPC::setNetworkSetting(PDNetworkSettingItem::trustedNetworks, false); // waits for the tunnel
    scheduler.runUntilIdle();
    recorder.clear();

    VeltrixXPC::logout();
    // 30 seconds leaves plenty of time for any autoStart or reconnect to appear if the sign-out
    // let one through.
    scheduler.advance(30);
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::disconnected);
    EXPECT_FALSE(VeltrixXPC::isLoggedIn());
    const QStringList events = recorder.events();
    ASSERT_TRUE(events.contains("disconnected")) << events.join(", ").toStdString();
    ASSERT_TRUE(events.contains("logoutFinished")) << events.join(", ").toStdString();
    EXPECT_LT(events.indexOf("disconnected"), events.indexOf("logoutFinished"))
        << events.join(", ").toStdString();
    // logoutFinished must be the very last event.
    EXPECT_EQ(events.indexOf("logoutFinished"), events.size() - 1)
        << "nothing follows the sign-out: " << events.join(", ").toStdString();
    EXPECT_FALSE(events.contains("autoStart")) << events.join(", ").toStdString();
    EXPECT_FALSE(VeltrixXPC::settings().trustedNetworks.value)
        << "the pending setting applied on the way out";
}

TEST_F(SettingsTest, TrustedNetworksAreReplacedUnlessEnforced) {
    bool completed = false;
    // The list given replaces the stored one, and the completion runs once the change is handled.
    VeltrixXPC::userUpdateTrustedNetworks({PDWiFiNetwork("Cafe", "Cafe")}, [&] { completed = true; });
    scheduler.runUntilIdle();
    EXPECT_TRUE(completed);
    EXPECT_EQ(VeltrixXPC::settings().trustedNetworksList.value,
              QList<PDWiFiNetwork>{PDWiFiNetwork("Cafe", "Cafe")});

    auto locked = VeltrixXPC::settings();
    locked.trustedNetworksList.isEnforced = true;
    // Marks the list enforced in the driver's settings, so the empty list that follows is refused.
    driver.setSettings(locked);
    completed = false;
    VeltrixXPC::userUpdateTrustedNetworks({}, [&] { completed = true; });
    scheduler.runUntilIdle();
    EXPECT_TRUE(completed) << "the completion runs also when the change is refused";
    // The refused change leaves the single Cafe entry in place.
    EXPECT_EQ(VeltrixXPC::settings().trustedNetworksList.value.size(), 1);
}

// The state file ------------------------------------------------------------------------------------------

class StateFileTest : public SettingsTest {
protected:
    // The state file's path comes from the demo workspace, and its folder from
    // storedStateDirectory.
    const QString path = sdk::storedStatePath(sdk::testing::Driver::demoWorkspace());
    const QString folder = sdk::storedStateDirectory();
    // Reads at most 1 << 20 bytes, which is 1 MiB.
    static QByteArray contents(const QString& file) { return platform::readRegularFile(file, 1 << 20).bytes; }
    static void write(const QString& file, const QByteArray& bytes) {
        ASSERT_TRUE(platform::writeFileAtomically(file, bytes));
    }
    // lstat does not follow a link, so a link reports its own mode. Masking with 07777 keeps the
    // permission and special bits. A failed lstat returns 07777, which matches none of the modes
    // the tests expect.
    static mode_t modeOf(const QString& file) {
        struct stat status {};
        return ::lstat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_mode & 07777 : 07777;
    }
};

TEST_F(StateFileTest, TheFileAndItsFolderAreTheUsersAloneWhateverTheUmask) {
    // With umask 0, a file created without a narrowed mode would get wide permissions, so the 0700
    // and 0600 checks show the SDK sets them itself.
    const mode_t umask = ::umask(0);
    // Widens the existing folder and file to show that the next write narrows what is already
    // there.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    VeltrixXPC::setGeneralSetting(PDGeneralSettingItem::notifications, false);
    sdk::SimulatedWorkspace::finishStateWrites(); // the quit road writes what the SDK's queue holds
    EXPECT_EQ(modeOf(folder), 0700u) << "narrowed at the next write";
    EXPECT_EQ(modeOf(path), 0600u);
    // Removes the stored state so the next write must create the folder and file from nothing.
    sdk::testing::Driver::forgetStoredStates();
    VeltrixXPC::setGeneralSetting(PDGeneralSettingItem::notifications, true);
    scheduler.runUntilIdle();
    EXPECT_EQ(modeOf(folder), 0700u) << "made so";
    EXPECT_EQ(modeOf(path), 0600u);
    ::umask(umask);
}

TEST_F(StateFileTest, AtAStartNoLinkIsFollowedAndNoHalfWrittenFileStays) {
    // A hidden sibling named like the atomic writer's temporary file, with a truncated JSON body,
    // stands for a write killed before its rename.
    const QString temporary = folder + "/." + QFileInfo(path).fileName() + ".k3x9";
    write(temporary, "{\"layout\": 2");
    // A reset is a fresh start: it must delete the leftover and still read the real state file.
    driver.reset();
    EXPECT_FALSE(QFileInfo::exists(temporary)) << "what a kill left between naming and renaming";
    EXPECT_TRUE(VeltrixXPC::isLoggedIn()) << "the state itself stays";

    const QByteArray signedIn = contents(path);
    QTemporaryDir outside;
    // The first row replaces the file with a link and the second replaces the folder, each
    // pointing into a temporary directory outside.
    const struct {
        const char* what;
        QString link;
        QString target;
    } rows[] = {{"the file", path, outside.filePath("state.json")},
                {"the folder", folder, outside.filePath("sdk")}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Moves the real item outside and puts a symlink in its place that points at it.
        ASSERT_TRUE(QDir().rename(row.link, row.target));
        ASSERT_TRUE(QFile::link(row.target, row.link));
        driver.reset();
        EXPECT_FALSE(VeltrixXPC::isLoggedIn()) << "the link's state is not read";
        VeltrixXPC::setGeneralSetting(PDGeneralSettingItem::crashReports, false);
        scheduler.runUntilIdle();
        EXPECT_FALSE(QFileInfo(row.link).isSymLink());
        EXPECT_EQ(modeOf(path), 0600u) << "written in a file of its own";
        // For the file row the link led to the target itself. For the folder row it led to the
        // file inside the moved folder.
        const QString reached = row.link == path ? row.target : row.target + '/' + QFileInfo(path).fileName();
        EXPECT_EQ(contents(reached), signedIn) << "nothing written through the link";
        // Puts a regular file back with the signed-in contents so the next row starts as this one
        // did.
        ASSERT_TRUE(QFile::remove(path));
        write(path, signedIn);
    }
}

TEST_F(StateFileTest, EachDamagedFileIsKeptAsideTheNewestFiveAndTheWorkspaceFileHolds) {
    // Each text is unusable as stored state: empty, not JSON, the wrong JSON type, missing fields,
    // a wrongly typed field, an unknown layout, and layout 2 with a plain bool where settings
    // expect more. Each must be moved aside and the start must fall back to the workspace values.
    const QList<QByteArray> damaged{"",
                                    "not json",
                                    "[]",
                                    "{}",
                                    R"({"session": {"signedIn": "yes"}})",
                                    R"({"layout": 3})",
                                    R"({"layout": 2, "settings": {"alwaysOn": true}})"};
    for (const QByteArray& text : damaged) {
        SCOPED_TRACE(text.toStdString());
        write(path, text);
        driver.reset();
        EXPECT_FALSE(VeltrixXPC::isLoggedIn());
        EXPECT_EQ(VeltrixXPC::settings(), sdk::testing::Driver::demoWorkspace().settings);
        EXPECT_FALSE(QFile::exists(path));
    }
    QStringList aside = QDir(folder).entryList({QFileInfo(path).fileName() + ".damaged-*"});
    std::sort(aside.begin(), aside.end(), [](const QString& a, const QString& b) {
        // Ordering by length first keeps numeric suffixes in number order, such as -2 before -10,
        // which plain string order would reverse.
        return a.size() != b.size() ? a.size() < b.size() : a < b; // "-2" before "-10"
    });
    // Seven files were set aside but only five stay. They match damaged[2] to damaged[6], so the
    // two oldest were dropped.
    ASSERT_EQ(aside.size(), 5);
    for (qsizetype i = 0; i < aside.size(); ++i) {
        EXPECT_EQ(contents(folder + '/' + aside[i]), damaged[i + 2]) << aside[i].toStdString();
    }
}

// An unreadable file is neither damaged nor to be replaced. The run starts from the workspace
// values and keeps changes in memory only.
TEST_F(StateFileTest, AFileItMayNotReadIsLeftAsItIsAndTheRunKeepsNothing) {
    const QByteArray kept = contents(path);
    // Mode 0 removes every permission, including the owner's read access.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    {
        WithoutPermissionOverride asItsOwner;
        driver.reset();
        EXPECT_FALSE(VeltrixXPC::isLoggedIn()) << "the workspace file's values";
        VeltrixXPC::setGeneralSetting(PDGeneralSettingItem::notifications, false);
        EXPECT_FALSE(VeltrixXPC::unappliedSettings().notifications.value) << "the change holds for the run";
    }
    // The mode is still 0 afterwards, so nothing rewrote or replaced the file.
    EXPECT_EQ(modeOf(path), 0u);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    EXPECT_EQ(contents(path), kept);
    EXPECT_TRUE(QDir(folder).entryList({"*.damaged-*"}).isEmpty());
}

TEST_F(StateFileTest, AFileOfTheEarlierLayoutIsReadAsItIsAndKeepsOnlyWhatDiffersAtTheNextChange) {
    // This layout has no "layout" key and stores settings as plain bools, along with protocol and
    // network fields.
    const QByteArray earlier =
        R"({"session": {"signedIn": true, "fastLoginAvailable": true, "softLogout": false},
        "settings": {"notifications": false, "crashReports": true}, "vpnProtocol": 6, "useAutomaticNetwork": false,
        "currentNetworkId": "prv-hq", "favoriteIds": ["pub-nl-ams", "pub-us-nyc", "prv-hq"],
        "lastUsedIds": ["pub-gb-lon", "prv-dev"]})";
    write(path, earlier);
    driver.reset();
    scheduler.advance(5);
    EXPECT_TRUE(VeltrixXPC::isLoggedIn());
    EXPECT_FALSE(VeltrixXPC::settings().notifications.value);
    // Reading the earlier layout must not rewrite it. The file is written only on the next change.
    EXPECT_EQ(contents(path), earlier) << "a start writes nothing";

    VeltrixXPC::setGeneralSetting(PDGeneralSettingItem::crashReports, false);
    scheduler.runUntilIdle();
    // Parsed JSON is compared, so key order and spacing do not matter. Layout 2 stores user and
    // workspace values side by side, and the expected text has no vpnProtocol or network ids.
    EXPECT_EQ(nlohmann::json::parse(contents(path).toStdString()), nlohmann::json::parse(R"({"layout": 2,
        "session": {"user": {"signedIn": true, "fastLoginAvailable": true, "softLogout": false},
                    "workspace": {"signedIn": false, "fastLoginAvailable": false, "softLogout": false}},
        "settings": {"notifications": {"user": false, "workspace": true},
                     "crashReports": {"user": false, "workspace": true}}})"))
        << "what differs from the workspace file, the change, and no protocol";
}

// A start on a workspace's outline ----------------------------------------------------------------------

class OutlineStartTest : public SdkTest {
protected:
    // An engine on the outline of the demo with its session kept, set up as a start sets it up, the lists
    // not there yet.
    void start(const QByteArray& text) {
        // Parses only the outline of the demo, so the engine is built before any network lists
        // exist.
        auto outline = sdk::parseWorkspaceOutline(text, QStringLiteral("demo"), {});
        ASSERT_TRUE(outline.ok()) << outline.error.toStdString();
        engine.reset(sdk::SimulatedWorkspace::madeAwaitingNetworks(std::move(*outline.workspace)));
        // The local recorder is set directly on this engine's delegates, apart from the driver's
        // recorder.
        engine->loginDelegate.set(&own);
        engine->dataLoadingDelegate.set(&own);
        // An empty string passed to whenLoaded means the load worked, and any other text is its
        // error.
        engine->whenLoaded([this](const QString& error) { loaded = error; });
        engine->setup(QStringLiteral("/app"));
        scheduler.advance(5);
        EXPECT_TRUE(signedIn());
        // The session is signed in, but with no lists yet there are no networks, no dataLoaded
        // event and no load result.
        EXPECT_FALSE(engine->read([](const sdk::SimulationState& s) { return s.networks; }));
        EXPECT_FALSE(own.has("dataLoaded") || loaded);
    }
    bool signedIn() const {
        return engine->read([](const sdk::SimulationState& s) { return s.loggedIn; });
    }
    // Reads the demo workspace file, marks its session signed in, applies an optional edit and
    // serializes it again.
    static QByteArray demoText(const std::function<void(nlohmann::json&)>& change = {}) {
        QFile file(sdk::workspacePath({}));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        nlohmann::json demo = nlohmann::json::parse(file.readAll().toStdString());
        demo["session"]["signedIn"] = true;
        if (change) {
            change(demo);
        }
        return QByteArray::fromStdString(demo.dump());
    }

    Recorder own;
    std::unique_ptr<sdk::SimulatedWorkspace> engine;
    std::optional<QString> loaded;
};

TEST_F(OutlineStartTest, TheSessionsDataComesOnceTheNetworksAreThere) {
    const QByteArray text = demoText();
    ASSERT_NO_FATAL_FAILURE(start(text));
    const auto whole = sdk::parseWorkspace(text, QStringLiteral("demo"), {});
    // The full parse supplies the lists, and the waiting session data is sent once they arrive.
    engine->takeNetworks(whole);
    scheduler.advance(5);
    EXPECT_EQ(loaded, QString());
    ASSERT_TRUE(own.loadedNetworks);
    // The live model holds every private network, shared network and public location from the full
    // parse.
    EXPECT_EQ(own.loadedNetworks->allNetworks().size(), whole.workspace->privateNetworks.size() +
                                                            whole.workspace->sharedNetworks.size() +
                                                            whole.workspace->publicLocations.size());
    const auto current = engine->read([](const sdk::SimulationState& s) { return s.currentNetwork; });
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id(), whole.workspace->currentNetworkId);
}

TEST_F(OutlineStartTest, ListsThatFailToLoadEndTheSessionWithTheirError) {
    // Removing the first private network's id makes the full parse fail at a known path.
    const QByteArray text =
        demoText([](nlohmann::json& demo) { demo["networks"]["private"][0].erase("id"); });
    ASSERT_NO_FATAL_FAILURE(start(text));
    engine->takeNetworks(sdk::parseWorkspace(text, QStringLiteral("demo"), {}));
    scheduler.advance(5);
    EXPECT_FALSE(signedIn());
    EXPECT_TRUE(own.has("logoutFinished"));
    EXPECT_FALSE(own.has("dataLoaded"));
    ASSERT_TRUE(loaded);
    // The load error names the failing field by its path, here networks.private[0].id.
    EXPECT_TRUE(loaded->contains("networks.private[0].id")) << loaded->toStdString();
}

// Update package ------------------------------------------------------------------------------------------

class UpdatePackageTest : public SdkTest {
protected:
    // Uses EXPECT, not ASSERT, because an ASSERT cannot return from a function that returns a
    // value.
    QString write(const QString& name, const QByteArray& contents) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }
    // Writes the given bytes as the package and records the SHA-256 of expected as lowercase hex,
    // so different bytes give a mismatch. Returns nullopt if the completion never ran.
    std::optional<SDUpdateInstallResult> install(const QByteArray& contents, const QByteArray& expected) {
        PDAppConfig config = VeltrixXPC::appConfig();
        config.packagePath = write("update.pkg", contents);
        config.packageSha256 =
            QString::fromLatin1(QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex());
        driver.setAppConfig(config);
        std::optional<SDUpdateInstallResult> result;
        VeltrixXPC::prepareToInstallAppAutoUpdate([&](const SDUpdateInstallResult& r) { result = r; });
        scheduler.runUntilIdle();
        return result;
    }
    static std::optional<SDUpdateInstallResult::Outcome>
    outcome(const std::optional<SDUpdateInstallResult>& r) {
        return r ? std::optional(r->outcome) : std::nullopt;
    }
    QTemporaryDir dir;
};

TEST_F(UpdatePackageTest, APackageIsAcceptedOnlyWhenItsHashMatches) {
    QStringList handed;
    driver.editState([&](sdk::SimulationState& s) {
        // Swaps in an installer that records each path it receives and reports success, so the
        // test can see whether a package was handed over.
        s.installer = [&](const QString& path) {
            handed.append(path);
            return SDUpdateInstallResult{SDUpdateInstallResult::Outcome::installed, {}};
        };
    });
    // A hash mismatch is refused before the installer runs, and no install path is stored.
    EXPECT_EQ(outcome(install("tampered package", "genuine package")),
              SDUpdateInstallResult::Outcome::refused);
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_TRUE(driver.state().installedPackagePath.isEmpty());
    EXPECT_EQ(outcome(install("genuine package", "genuine package")),
              SDUpdateInstallResult::Outcome::installed);
    EXPECT_EQ(handed, QStringList{dir.filePath("update.pkg")});
    EXPECT_EQ(driver.state().installedPackagePath, dir.filePath("update.pkg"));
}

// installBlocker returns nothing only when all three conditions hold: the file is a Debian
// package, the client is installed, and it runs from the packaged client path.
TEST_F(UpdatePackageTest, OnlyThePackagesOwnClientHandsOverAndOnlyADebianPackage) {
    const QString debian =
        write("debian.deb", "!<arch>\ndebian-binary   1700000000  0     0     100644  4  `\n2.0\n");
    const QString packaged = QLatin1String(sdk::packagedClientPath);
    const struct {
        QString package;
        bool installed;
        QString client;
        bool handedOver;
    } cases[] = {
        {debian, true, packaged, true},
        {debian, false, packaged, false},
        {debian, true, QStringLiteral("/home/user/.local/bin/veltrix"), false},
        {write("other.pkg", "Veltrix 2.1.0 package"), true, packaged, false},
        {write("short.deb", "!<arch>\ndebian"), true, packaged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package.toStdString() + (c.installed ? " installed " : " in place ") +
                     c.client.toStdString());
        EXPECT_EQ(!sdk::installBlocker(c.package, c.installed, c.client), c.handedOver);
    }
}

// A package path that was never written is refused, not passed on.
TEST_F(UpdatePackageTest, AMissingPackageIsRefused) {
    PDAppConfig config = VeltrixXPC::appConfig();
    config.packagePath = dir.filePath("never-downloaded.pkg");
    driver.setAppConfig(config);
    std::optional<SDUpdateInstallResult> result;
    VeltrixXPC::prepareToInstallAppAutoUpdate([&](const SDUpdateInstallResult& r) { result = r; });
    scheduler.runUntilIdle();
    EXPECT_EQ(outcome(result), SDUpdateInstallResult::Outcome::refused);
}

// The demo offers version 2.1.0 from a local file whose SHA-256 must equal the config's
// packageSha256.
TEST_F(UpdatePackageTest, TheDemoPackageMatchesItsPublishedHash) {
    const PDAppConfig config = VeltrixXPC::appConfig();
    EXPECT_EQ(config.offeredVersion, "2.1.0");
    const QUrl url(config.packageUrl);
    ASSERT_TRUE(url.isLocalFile());
    QFile package(url.toLocalFile());
    ASSERT_TRUE(package.open(QIODevice::ReadOnly)) << url.toLocalFile().toStdString();
    EXPECT_EQ(
        QString::fromLatin1(QCryptographicHash::hash(package.readAll(), QCryptographicHash::Sha256).toHex()),
        config.packageSha256);
}

// Analytics and diagnostics -------------------------------------------------------------------------------

TEST_F(SdkTest, AnalyticsAreRecordedInOrderWithTheirParameters) {
    VeltrixXPC::sendAnalytics(
        AnalyticsEvent(0, 10, std::nullopt, AnalyticsTrigger::button("Connect"),
                       AnalyticsEvent::Parameters{{AnalyticsParameter::networkId, "prv-hq"}}, std::nullopt));
    VeltrixXPC::sendAnalytics(AnalyticsEvent(0, 14, std::nullopt, AnalyticsTrigger::menuItem("Disconnect"),
                                             std::nullopt, std::nullopt));
    VeltrixXPC::sendAnalytics(
        AnalyticsEvent(0, 9, std::nullopt, AnalyticsTrigger::none(), std::nullopt, std::nullopt));

    const auto events = driver.analytics();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, 10);
    EXPECT_EQ(events[0].parameter(AnalyticsParameter::networkId), "prv-hq");
    EXPECT_EQ(events[1].triggeredBy, AnalyticsTrigger::menuItem("Disconnect"));
    EXPECT_EQ(events[2].type, 9);
    // The driver's record of the first call flattens the trigger title and parameters into plain
    // values.
    const auto call = driver.calls("sendAnalytics").front();
    EXPECT_EQ(call.arguments.value("triggerTitle"), "Connect");
    EXPECT_EQ(call.arguments.value("parameters").toMap().value("networkId"), "prv-hq");
}

TEST_F(SdkTest, AnEventThatAsksToBeSkippedIsDroppedWhenSentRecently) {
    // The last argument, true, asks to skip the event if it was sent recently.
    const AnalyticsEvent event(0, 18, std::nullopt, AnalyticsTrigger::none(), std::nullopt, true);
    VeltrixXPC::sendAnalytics(event);
    scheduler.advance(30);
    VeltrixXPC::sendAnalytics(event);
    scheduler.advance(31);
    VeltrixXPC::sendAnalytics(event);
    // Sent at 0, 30 and 61 seconds: the one at 30 falls inside the skip window and is dropped, and
    // the one at 61 is past it. All three calls are still recorded.
    EXPECT_EQ(driver.analytics().size(), 2u);
    EXPECT_EQ(driver.calls("sendAnalytics").size(), 3u);
}

// The report includes the tenant, the protocol by name and the warnings. It leaves out debug
// lines, source file names and the session token.
TEST_F(SdkTest, LogCollectionReturnsATextAndCanBeStopped) {
    VeltrixXPC::logger().warning("Collect me", "Main.cpp", "main", 7);
    VeltrixXPC::logger().debug("Leave me", "Main.cpp", "main", 8);
    std::optional<QString> text;
    VeltrixXPC::collectLogsAndStats([&](const auto& result, const auto&) { text = result; });
    scheduler.advance(5);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(driver.state().workspace.tenant.name));
    EXPECT_TRUE(text->contains("Protocol: Automatic")) << "the protocol by its name";
    EXPECT_TRUE(text->contains("Collect me")) << "what went wrong";
    EXPECT_FALSE(text->contains("Leave me")) << "a report, not the debug lines";
    EXPECT_FALSE(text->contains("Main.cpp"));
    EXPECT_FALSE(text->contains(driver.state().workspace.session.idToken));

    bool called = false;
    VeltrixXPC::collectLogsAndStats([&](const auto&, const auto&) { called = true; });
    // Stopping before the clock moves means the pending collection's callback never runs.
    VeltrixXPC::stopCollectLogsAndStats();
    scheduler.advance(5);
    EXPECT_FALSE(called);

    // The next collection fails, and its error, with the archive path, reaches the callback.
    driver.failLogCollection(PDTroubleshootingHelperError{
        PDTroubleshootingHelperError::Kind::archiveTooLarge, "/tmp/logs.zip", {}});
    std::optional<PDTroubleshootingHelperError> failure;
    VeltrixXPC::collectLogsAndStats([&](const auto&, const auto& error) { failure = error; });
    scheduler.advance(5);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->archivePath, "/tmp/logs.zip");
}

TEST_F(SdkTest, TheLoggerPassesThePlaceOfEachLine) {
    VeltrixXPC::logger().warning("Something odd", "Controllers/Main.cpp", "connectToVPN", 42);
    const auto lines = driver.loggedLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, VeltrixLogger::Level::warning);
    EXPECT_EQ(lines[0].message, "Something odd");
    EXPECT_EQ(lines[0].file, "Controllers/Main.cpp");
    EXPECT_EQ(lines[0].function, "connectToVPN");
    EXPECT_EQ(lines[0].line, 42);
}

// Each setup overload is recorded under its own name, setupWithConfig or setupAppPath.
TEST_F(SdkTest, TheDriverRecordsClientCallsInOrder) {
    VeltrixXPC::getInitialState([] {});
    VeltrixXPC::setup(PDEndpointConfig(PDEndpointEnv::cloud, SDEnvironment::staging));
    VeltrixXPC::setup(QStringLiteral("/opt/veltrix"));
    VeltrixXPC::setCustomMTU("1380");
    VeltrixXPC::changeVPNProtocol(static_cast<int>(PDVPNProtocol::wireGuard));
    VeltrixXPC::setGeneralSetting(PDGeneralSettingItem::crashReports, false);
    EXPECT_EQ(driver.callNames(), (QStringList{"getInitialState", "setupWithConfig", "setupAppPath",
                                               "setCustomMTU", "changeVPNProtocol", "setGeneralSetting"}));
    // The staging environment sets the auth domain.
    EXPECT_EQ(driver.lastCall("setupWithConfig")->arguments.value("authDomain"),
              "auth.staging.veltrix.example");
    // Choosing wireGuard stores 6 as the protocol. The unknown value 9 is then ignored and leaves
    // it at 6.
    EXPECT_EQ(driver.state().vpnProtocol, 6);
    EXPECT_EQ(driver.state().customMTUs, QStringList{"1380"});
    VeltrixXPC::changeVPNProtocol(9);
    EXPECT_EQ(driver.state().vpnProtocol, 6) << "an unknown protocol is ignored";
}

TEST_F(SdkTest, TheDriverSetsStateAndFiresCallbacks) {
    driver.setConnectionState(SDVPNConnectionState::reconnecting);
    driver.setAlwaysOn(true);
    driver.setForcedUpdateAvailable(true);
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::reconnecting);
    EXPECT_TRUE(VeltrixXPC::enableAlwaysON());
    EXPECT_TRUE(VeltrixXPC::isForcedUpdateAvailable());

    // Without a delivery argument, fire calls the delegate at once on this thread.
    driver.fire<PDVPNConnectionStatusUpdatesDelegate>([](auto& d) { d.onConnectedToVPN(); });
    EXPECT_EQ(recorder.events(), QStringList{"connected"});
    driver.fire<PDSettingsDelegate>([](auto& d) { d.onUpdatedWithSettings(PDSettings{}); },
                                    sdk::testing::Driver::Delivery::otherThread);
    EXPECT_TRUE(recorder.has("settingsUpdated"));
    EXPECT_NE(recorder.threads().back(), std::this_thread::get_id());
    // sdkQueue delivery waits in the SDK queue until the scheduler runs it.
    driver.fire<PDDataLoadingDelegate>([](auto& d) { d.onSessionTimeoutWithReason(3); },
                                       sdk::testing::Driver::Delivery::sdkQueue);
    EXPECT_FALSE(recorder.has("sessionTimeout:3"));
    scheduler.runUntilIdle();
    EXPECT_TRUE(recorder.has("sessionTimeout:3"));
}

TEST_F(SdkTest, AResetDropsWorkStillPending) {
    signIn();
    VeltrixXPC::connect(*VeltrixXPC::currentNetwork()->vpnConfiguration());
    scheduler.runUntilIdle();
    // The connect is still pending when reset comes, and reset drops it along with the recorded
    // calls, so nothing connects later.
    driver.reset();
    recorder.install();
    scheduler.advance(5);
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::disconnected);
    EXPECT_FALSE(recorder.has("connected"));
    EXPECT_TRUE(driver.calls().empty());
}
