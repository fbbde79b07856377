// The SDK on the real Qt scheduler: its own thread, real (short) delays.
#include "SdkTestSupport.h"

#include "platform/FileAccess.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <future>

using namespace sdktest;

namespace {

// Fixture for the SDK on its real thread: SetUp shortens the simulated delays so sign-in, connect
// and the other steps finish within a test's wait, and installs the recorder that logs each
// callback with the thread it arrived on. TearDown clears the delegates held by the shared
// workspace singleton, so no delegate set by a test outlives it.
class SdkThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The delays are in seconds: connecting takes 50 ms and each other step 10 ms.
        driver.editState([](sdk::SimulationState& s) {
            s.connectDelaySeconds = 0.05;
            s.browserDelaySeconds = 0.01;
            s.stepDelaySeconds = 0.01;
            s.publicIpDelaySeconds = 0.01;
        });
        recorder.install();
    }
    void TearDown() override { sdk::SimulatedWorkspace::instance().clearDelegates(); }

    sdk::testing::Driver driver;
    Recorder recorder;
};

// Counts its calls and holds each one for a moment, so a setter can run while a call is in flight.
class SlowDelegate : public PDVPNConnectionStatusUpdatesDelegate {
public:
    // `entered` is set before the 100 ms sleep and `finished` after it, so between the two flags a
    // call is known to be in flight. `calls` is counted before `finished` is set, so once
    // `finished` reads true the count already includes this call.
    void onConnectedToVPN() override {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++calls;
        finished = true;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
};

} // namespace

// Every callback, from the initial state through sign-in and connect, must arrive on a thread
// other than the test's, and all on the same one.
TEST_F(SdkThreadTest, CallbacksArriveOnTheSdkThreadNotTheGuiThread) {
    std::atomic<bool> initialized{false};
    std::thread::id initialThread;
    // `initialThread` is a plain field written on the SDK thread; reading it is sound only after
    // `initialized` has been seen true, because the atomic store and load order the write before
    // the read.
    VeltrixXPC::getInitialState([&] {
        initialThread = std::this_thread::get_id();
        initialized = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return initialized.load(); }));
    EXPECT_NE(initialThread, std::this_thread::get_id());

    // The forwarded browser step lets `login` run through to the `dataLoaded` callback with no one
    // at a browser.
    driver.setBrowserForward(completeSignIn);
    VeltrixXPC::login();
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.has("dataLoaded"); }));
    // `currentNetwork()` is dereferenced only after `dataLoaded`, when the loaded data supplies
    // it.
    VeltrixXPC::connect(*VeltrixXPC::currentNetwork()->vpnConfiguration());
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.has("connected"); }));
    EXPECT_EQ(VeltrixXPC::connectionState(), SDVPNConnectionState::connected);

    const auto threads = recorder.threads();
    ASSERT_FALSE(threads.empty());
    for (const auto& id : threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, threads.front()) << "one serial SDK thread";
    }
}

// The setter must block until the old delegate's call returns, and later calls must reach only the
// new delegate. `slow.calls` staying at 1 shows the second call skipped `slow`. The delegate is
// reset to null at the end because both delegates are locals of this test.
TEST_F(SdkThreadTest, ReplacingADelegateWaitsForTheCallInFlight) {
    SlowDelegate slow;
    Recorder replacement;
    VeltrixXPC::setVpnStatusUpdatesDelegate(&slow);
    driver.fire<PDVPNConnectionStatusUpdatesDelegate>([](auto& d) { d.onConnectedToVPN(); },
                                                      sdk::testing::Driver::Delivery::sdkQueue);
    ASSERT_TRUE(testsupport::waitUntil([&] { return slow.entered.load(); }));

    VeltrixXPC::setVpnStatusUpdatesDelegate(&replacement);
    // Read right after the setter returns: if the setter had not waited, the 100 ms sleep would
    // still be running and `finished` would be false.
    EXPECT_TRUE(slow.finished.load()) << "the setter returned while the old delegate was still being called";

    driver.fire<PDVPNConnectionStatusUpdatesDelegate>([](auto& d) { d.onConnectedToVPN(); },
                                                      sdk::testing::Driver::Delivery::sdkQueue);
    ASSERT_TRUE(testsupport::waitUntil([&] { return replacement.has("connected"); }));
    EXPECT_EQ(slow.calls.load(), 1);
    VeltrixXPC::setVpnStatusUpdatesDelegate(nullptr);
}

// A delegate clears itself from inside its own callback on the SDK thread. If the setter waited
// there for the call in flight, it would wait on itself and `done` would never be set.
TEST_F(SdkThreadTest, ADelegateMayReplaceItselfFromItsOwnCallback) {
    struct SelfRemoving : PDSettingsDelegate {
        void onUpdatedWithSettings(const PDSettings&) override {
            VeltrixXPC::setSettingsDelegate(nullptr);
            done = true;
        }
        std::atomic<bool> done{false};
    } delegate;
    VeltrixXPC::setSettingsDelegate(&delegate);
    driver.fire<PDSettingsDelegate>([](auto& d) { d.onUpdatedWithSettings(PDSettings{}); },
                                    sdk::testing::Driver::Delivery::sdkQueue);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.done.load(); }));
    EXPECT_EQ(VeltrixXPC::settingsDelegate(), nullptr);
}

// The write gate runs on the thread that writes the stored state and holds it until the promise is
// set. The setting change must return while the write is held, with no callback yet. Once the
// write is released, the callback reads the file and must find the new value, which shows the
// callback comes after the write.
TEST_F(SdkThreadTest, ASwitchReturnsWhileTheDiskHoldsItsWriteAndItsCallbackFollowsTheWrite) {
    struct KeptAtCallback : PDSettingsDelegate {
        void onUpdatedWithSettings(const PDSettings&) override {
            const QString path = sdk::storedStatePath(sdk::testing::Driver::demoWorkspace());
            kept = nlohmann::json::parse(platform::readRegularFile(path, 1 << 20).bytes.toStdString(),
                                         nullptr, false);
            done = true;
        }
        nlohmann::json kept;
        std::atomic<bool> done{false};
    } delegate;
    std::promise<void> disk;
    const std::shared_future<void> answered = disk.get_future().share();
    std::atomic<bool> writing{false};
    std::thread::id writer;
    auto& engine = sdk::SimulatedWorkspace::instance();
    engine.setStateWriteGate([&] {
        writer = std::this_thread::get_id();
        writing = true;
        answered.wait_for(std::chrono::seconds(60)); // a call that waited for the disk fails, late
    });
    VeltrixXPC::setSettingsDelegate(&delegate);

    // Flipping the current value ensures the write changes the stored state, whatever the value
    // was before.
    const bool notifications = !VeltrixXPC::unappliedSettings().notifications.value;
    VeltrixXPC::setGeneralSetting(PDGeneralSettingItem::notifications, notifications);
    ASSERT_TRUE(testsupport::waitUntil([&] { return writing.load(); }));
    // `writer` is read only after `writing` has been seen true, which orders the plain write
    // before the read.
    EXPECT_NE(writer, std::this_thread::get_id()) << "written by the caller";
    EXPECT_FALSE(delegate.done) << "the callback came before its change was on disk";

    disk.set_value();
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.done.load(); }));
    EXPECT_EQ(delegate.kept["settings"]["notifications"]["user"], notifications);
    // The gate captures this test's locals, so it is removed before they go out of scope; the
    // engine singleton outlives the test.
    engine.setStateWriteGate({});
}
