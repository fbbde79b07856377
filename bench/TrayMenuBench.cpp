// The tray's Dock menu on workspaces of 10, 1,000 and 10,000 locations and as many networks (grown from the
// demo's by the tests' generator), read by a tray host over D-Bus as the live client exports it: the menu
// hub's lists taken in, a host's GetLayout of the whole menu (its submenus closed), and opening the All
// Locations submenu (AboutToShow, then its GetLayout; closed again and given back after). "entries" counts
// what the reply carried, "actions" the menu's items held, "images" the flags encoded for the export (each
// once, however many entries show it), "decodes" the flags decoded during the timed runs.
#include "Budgets.h"
#include "DemoMenuFixtures.h"
#include "GrownWorkspaces.h"
#include "menus/DockMenuBarController.h"
#include "platform/DBusMenuExporter.h"
#include "platform/ManualScheduler.h"
#include "sdk/testing/Driver.h"
#include "support/DBusMenuEntry.h"
#include "support/PrivateBus.h"
#include "toolkit/FlagImageCache.h"

#include <QCoreApplication>
#include <QDBusPendingCall>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString menuPath = QStringLiteral("/MenuBar");

// A client on a grown workspace, signed in, its Dock menu exported on a bus of its own.
struct TrayMenu {
    explicit TrayMenu(int entries) {
        driver = std::make_unique<sdk::testing::Driver>(grownWorkspace(entries));
        driver->setLoggedIn(true);
        dock = std::make_unique<DockMenuBarController>(&source, &actions);
        dock->setLoggedInState();
        updateLists();
        exporter.setMenu(dock->dockMenu());
        if (!bus.isValid() || !exporter.serve(client, menuPath)) {
            qFatal("The tray menu cannot be exported on a bus of its own");
        }
        settle();
    }
    void updateLists() {
        dock->updateLocationLists();
        dock->updateGroupedLocations();
    }
    void settle() {
        scheduler.runUntilIdle();
        QCoreApplication::sendPostedEvents();
    }
    // A host's call, answered.
    QDBusMessage call(const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            client.baseService(), menuPath, platform::DBusMenuExporter::interfaceName, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = host.asyncCall(message, 30000);
        while (!pending.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return pending.reply();
    }
    testsupport::DBusMenuEntry layout(int id) {
        const QDBusMessage reply = call(QStringLiteral("GetLayout"), {id, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qFatal("GetLayout failed: %s", qPrintable(reply.errorMessage()));
        }
        return testsupport::DBusMenuEntry::read(reply.arguments().at(1).value<QDBusArgument>());
    }
    int actionCount() const {
        int count = int(dock->dockMenu()->actions().size());
        for (QMenu* list : {dock->groupedListItem(), dock->publicListItem(), dock->privateListItem(),
                            dock->favoritesListItem()}) {
            count += int(list->actions().size());
        }
        return count;
    }

    platform::ManualScheduler scheduler;
    platform::ScopedScheduler scope{scheduler};
    std::unique_ptr<sdk::testing::Driver> driver;
    DemoDataSource source;
    NoActions actions;
    std::unique_ptr<DockMenuBarController> dock;
    PrivateBus bus;
    QDBusConnection client = bus.connect();
    QDBusConnection host = bus.connect();
    platform::DBusMenuExporter exporter{
        [this](const QString& sender) { return sender == host.baseService(); }};
};

void report(benchmark::State& state, TrayMenu& menu, std::size_t entries, int decodesBefore) {
    state.counters["entries"] = double(entries);
    state.counters["actions"] = menu.actionCount();
    state.counters["images"] = menu.exporter.encodedImageCount();
    state.counters["decodes"] = FlagImageCache::shared().decodeCount() - decodesBefore;
}

void BM_TrayMenuUpdate(benchmark::State& state) {
    TrayMenu menu(int(state.range(0)));
    const int decodes = FlagImageCache::shared().decodeCount();
    for (auto _ : state) {
        menu.updateLists();
        menu.settle();
    }
    report(state, menu, 0, decodes);
}
BENCHMARK(BM_TrayMenuUpdate)->Arg(10)->Arg(1000)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_TrayMenuGetLayout(benchmark::State& state) {
    TrayMenu menu(int(state.range(0)));
    menu.layout(0); // the flags of the entries shown decoded once, as by the start
    menu.settle();
    const int decodes = FlagImageCache::shared().decodeCount();
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = menu.layout(0).children.size();
    }
    report(state, menu, entries, decodes);
}
BENCHMARK(BM_TrayMenuGetLayout)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_TrayMenuOpenSubmenu(benchmark::State& state) {
    TrayMenu menu(int(state.range(0)));
    const testsupport::DBusMenuEntry* all =
        menu.layout(0).find(menu.dock->publicListItem()->menuAction()->text());
    const int id = all ? all->id : 0;
    // Opened once first: its flags decoded, as a person's first opening leaves them.
    menu.call(QStringLiteral("AboutToShow"), {id});
    menu.layout(id);
    menu.settle();
    const int decodes = FlagImageCache::shared().decodeCount();
    std::size_t entries = 0;
    for (auto _ : state) {
        menu.call(QStringLiteral("AboutToShow"), {id});
        entries = menu.layout(id).children.size();
        state.PauseTiming();
        menu.call(QStringLiteral("Event"),
                  {id, QStringLiteral("closed"), QVariant::fromValue(QDBusVariant(0)), 0u});
        menu.scheduler.advance(LocationMenusController::closedListKeptSeconds + 1);
        menu.settle();
        state.ResumeTiming();
    }
    report(state, menu, entries, decodes);
}
BENCHMARK(BM_TrayMenuOpenSubmenu)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

std::vector<bench::Budget> bench::budgets() {
    using namespace std::chrono_literals;
    // The closed menu costs the same at every size; an open submenu of 10,000 is filled and sent (and read by
    // the host in this process) within a quarter of a second; no flag is decoded twice, and none is encoded
    // once per entry.
    return {cpuTime("BM_TrayMenuUpdate", 2ms),
            cpuTime("BM_TrayMenuGetLayout", 2ms),
            cpuTime("BM_TrayMenuOpenSubmenu/10/iterations:5", 2ms),
            cpuTime("BM_TrayMenuOpenSubmenu/1000/iterations:5", 25ms),
            cpuTime("BM_TrayMenuOpenSubmenu/10000/iterations:5", 250ms),
            counterAtMost("BM_TrayMenuUpdate", "decodes", 0),
            counterAtMost("BM_TrayMenuGetLayout", "decodes", 0),
            counterAtMost("BM_TrayMenuOpenSubmenu", "decodes", 0),
            counterAtMost("BM_TrayMenuOpenSubmenu", "images", 40),
            counterAtMost("BM_TrayMenuGetLayout", "entries", 40)};
}
