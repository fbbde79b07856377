// The Dock menu (the tray's context menu) and its menu-style twin for the status item, read through their
// QAction lists: no menu is ever popped up.
#include "core/LocalizedStrings.h"
#include "menus/DockMenuBarController.h"
#include "menus/MenusTestSupport.h"
#include "menus/StatusItemController.h"
#include "menus/StatusItemMenuController.h"

#include "platform/StatusBar.h"
#include "toolkit/FlagImageCache.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTime>

#include <functional>

using namespace menus_test;

namespace {

// Lists and flags a test sets directly.
class ListsDataSource : public MenuControllerDataSource {
public:
    // Returned by isAppInUserAgentMode; the status-item tests set it to make the show-application
    // item appear.
    bool agent = false;
    // isDisconnectAllowed returns the negation of this flag, so true here means Always-On forbids
    // disconnecting.
    bool alwaysOn = false;
    bool forcedUpgrade = false;
    // Null by default; with no current network the dock's "Connected to" line shows "N/A".
    PDNetworkItemPtr current;
    QList<PDNetworkItemPtr> publicList, privateList, favorites, grouped;

    bool isAppInUserAgentMode() const override { return agent; }
    // Inverted on purpose: the controllers ask whether disconnecting is allowed, while the tests
    // think in terms of Always-On.
    bool isDisconnectAllowed() const override { return !alwaysOn; }
    bool isInForcedUpgradeState() const override { return forcedUpgrade; }
    PDNetworkItemPtr currentNetwork() const override { return current; }
    QList<PDNetworkItemPtr> publicLocations() const override { return publicList; }
    QList<PDNetworkItemPtr> privateLocations() const override { return privateList; }
    QList<PDNetworkItemPtr> favoriteLocations() const override { return favorites; }
    QList<PDNetworkItemPtr> groupedLocations() const override { return grouped; }
};

// Builds a location whose title equals its id, so menu texts match the id, and whose flag image
// comes from a file URL built from the country code.
PDNetworkItemPtr flagged(const QString& id, const QString& country) {
    PDNetworkItem::Data data;
    data.id = id;
    data.title = id;
    data.flagImage = std::make_shared<PDCacheableImage>(
        QUrl(QStringLiteral("file:///usr/share/iso-flags-svg/country-4x3/%1.svg").arg(country)));
    return std::make_shared<PDNetworkItem>(data);
}

// Separators carry no text, so they are rendered as "---" to let expected lists show where
// separators stand.
QStringList texts(const QList<QAction*>& items) {
    QStringList result;
    for (const QAction* item : items) {
        result << (item->isSeparator() ? QStringLiteral("---") : item->text());
    }
    return result;
}

// The controllers hide items rather than remove them, so only visible items count when comparing
// what a user would see.
QStringList visibleTexts(const QMenu* menu) {
    QList<QAction*> shown;
    for (QAction* item : menu->actions()) {
        if (item->isVisible()) {
            shown << item;
        }
    }
    return texts(shown);
}

// The items of `menu` between `after` and `before` (both excluded).
QList<QAction*> between(const QMenu* menu, const QAction* after, const QAction* before) {
    const QList<QAction*> all = menu->actions();
    // indexOf gives -1 for a missing item. If `after` is missing, or `before` is missing or comes
    // first, the result is empty. Example: for [A, s1, x, y, s2], from 1 and to 4 give mid(2, 2),
    // which is x and y.
    const qsizetype from = all.indexOf(after);
    const qsizetype to = all.indexOf(before);
    return from < 0 || to < from ? QList<QAction*>() : all.mid(from + 1, to - from - 1);
}

// A submenu's items as a person opens it: they fill as it opens.
QList<QAction*> opened(QMenu* submenu) {
    // Submenus are filled lazily, so emitting aboutToShow makes the controller populate the
    // submenu before its actions are read.
    emit submenu->aboutToShow();
    return submenu->actions();
}

// std::ranges::all_of is true on an empty range, so callers should check the count first, as the
// forced-upgrade test does.
bool allEnabled(const QList<QAction*>& items, bool enabled) {
    return std::ranges::all_of(items,
                               [enabled](const QAction* item) { return item->isEnabled() == enabled; });
}

// Uses the delegate recorder `actions` and the fake `scheduler` from MenusTest; `scheduler` stands
// in for timers and queued work.
class DockMenuTest : public MenusTest {
protected:
    ListsDataSource lists;
    // The base class and `lists` are built before `dock` because of declaration order, so the
    // pointers handed over already point at live objects.
    DockMenuBarController dock{&lists, &actions};
    // Each menu passed to the dock-menu-changed callback, in order.
    QList<QMenu*> announced;

    void SetUp() override {
        // The callback is installed only after construction, so only switches made during a test
        // are recorded.
        dock.setDockMenuChanged([this](QMenu* menu) { announced << menu; });
    }
    QMenu* signedIn() const { return dock.dockMenuForLoggedInState(); }
    // Gathers the grouped items plus the contents of the three submenus, opening each one so that
    // it fills.
    QList<QAction*> locationItems() const {
        QList<QAction*> items = dock.groupedLocationItems();
        for (QMenu* list : {dock.publicListItem(), dock.privateListItem(), dock.favoritesListItem()}) {
            items += opened(list);
        }
        return items;
    }
};

} // namespace

TEST_F(DockMenuTest, StartsSignedOutAndSwitchesMenusWithTheSignInState) {
    ASSERT_EQ(dock.dockMenu(), dock.dockMenuForLoggedOutState());
    EXPECT_EQ(visibleTexts(dock.dockMenu()), QStringList{"Sign In"});
    // The signed-in menu shows placeholder information lines before any connection exists.
    EXPECT_EQ(visibleTexts(signedIn()), (QStringList{"Connect", "---", "Connected to -----",
                                                     "IP address: -----", "Time Connected: -----", "---",
                                                     "---", "Support", "Settings", "Minimize", "Sign Out"}));
    // The information lines are display-only, so they stay disabled.
    for (QAction* line : {dock.connectedItem(), dock.ipItem(), dock.timeConnectedItem()}) {
        EXPECT_FALSE(line->isEnabled()) << line->text().toStdString();
    }

    dock.setLoggedInState();
    // Repeating the current state neither switches menus nor calls the callback, which is why only
    // two announcements are expected below.
    dock.setLoggedInState(); // no switch, no news
    EXPECT_EQ(dock.dockMenu(), signedIn());
    dock.setLoggedOutState();
    EXPECT_EQ(dock.dockMenu(), dock.dockMenuForLoggedOutState());
    EXPECT_EQ(announced, (QList<QMenu*>{signedIn(), dock.dockMenuForLoggedOutState()}));

    dock.signInItem()->trigger();
    EXPECT_EQ(actions.calls, QStringList{"signIn"});
}

TEST_F(DockMenuTest, TheConnectionLooksFollowAlwaysOn) {
    struct Row {
        // A pointer to a no-argument member function, so each row can pick which look to apply.
        void (DockMenuBarController::*look)();
        bool alwaysOn;
        const char* title;
        bool enabled;
    };
    const Row rows[] = {
        {&DockMenuBarController::setDisconnectedState, false, "Connect", true},
        {&DockMenuBarController::setDisconnectedState, true, "Connect", false},
        {&DockMenuBarController::setUpgradeState, false, "Upgrade", true},
        {&DockMenuBarController::setUpgradeState, true, "Upgrade", true},
        {&DockMenuBarController::setConnectingState, false, "Disconnect", true},
        {&DockMenuBarController::setConnectingState, true, "Disconnect", false},
        {&DockMenuBarController::setConnectedState, false, "Disconnect", true},
        {&DockMenuBarController::setConnectedState, true, "Disconnect", false},
    };
    for (const Row& row : rows) {
        // Set before the look is applied, because the look reads isDisconnectAllowed when it is
        // called.
        lists.alwaysOn = row.alwaysOn;
        (dock.*row.look)();
        // "Upgrade" stays enabled even under Always-On. The other looks are disabled exactly when
        // disconnecting is not allowed.
        EXPECT_EQ(dock.connectItem()->text(), QString::fromLatin1(row.title));
        EXPECT_EQ(dock.connectItem()->isEnabled(), row.enabled) << row.title << " always-on " << row.alwaysOn;
    }
    // Once Always-On is off again the disconnected look offers a working "Connect".
    lists.alwaysOn = false;
    dock.setDisconnectedState();
    EXPECT_TRUE(dock.connectItem()->isEnabled());
}

TEST_F(DockMenuTest, TheInformationLinesShowTheConnectionAndItsPlaceholders) {
    dock.setConnectedState();
    EXPECT_EQ(dock.connectedItem()->text(), QStringLiteral("Connected to N/A"));
    // The name holds an ampersand and a tab. The expected text doubles the ampersand, which Qt
    // menus render as a single literal one, and turns the tab into a space.
    lists.current = network(QStringLiteral("R&D\tLab"));
    dock.setConnectedState();
    EXPECT_EQ(dock.connectedItem()->text(), QStringLiteral("Connected to R&&D Lab"));
    dock.updateIPAddress(std::make_shared<PDPublicIPInfo>(QStringLiteral("203.0.113.9")));
    dock.updateTimeConnected(QStringLiteral("00:01:02"));
    EXPECT_EQ(dock.ipItem()->text(), QStringLiteral("IP address: 203.0.113.9"));
    // Ties the line to the localized label: the address is appended with no extra separator.
    EXPECT_EQ(dock.ipItem()->text(), L10n::menu_bar_menu_IP_address_label() + QStringLiteral("203.0.113.9"))
        << "the address follows the label directly";
    EXPECT_EQ(dock.timeConnectedItem()->text(), QStringLiteral("Time Connected: 00:01:02"));
    // Connecting again keeps the last network name instead of going back to the placeholder.
    dock.setConnectingState(); // a reconnect keeps what it showed
    EXPECT_EQ(dock.connectedItem()->text(), QStringLiteral("Connected to R&&D Lab"));

    // Disconnecting resets all three lines to their "-----" placeholders.
    dock.setDisconnectedState();
    EXPECT_EQ(texts({dock.connectedItem(), dock.ipItem(), dock.timeConnectedItem()}),
              (QStringList{"Connected to -----", "IP address: -----", "Time Connected: -----"}));
    EXPECT_FALSE(dock.connectedItem()->isEnabled());
}

TEST_F(DockMenuTest, TheClosedMenuTakesTheTimeConnectedOnceAMinuteAndTheLatestWhenShown) {
    dock.setConnectedState();
    int second = 0;
    // Each tick advances the fake scheduler by one second and feeds the time elapsed so far,
    // formatted as HH:mm:ss. `second` keeps the running total.
    auto clock = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            scheduler.advance(1.0);
            ++second;
            dock.updateTimeConnected(QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss")));
        }
    };
    // Counts QAction::changed, so each time the item's text really changes can be checked.
    QSignalSpy changes(dock.timeConnectedItem(), &QAction::changed);
    auto line = [this] { return dock.timeConnectedItem()->text(); };

    clock(1);
    EXPECT_EQ(line(), QStringLiteral("Time Connected: 00:00:01")) << "the first time shows at once";
    clock(119);
    // Over 120 seconds the line changes only twice: once at second 1 and once at second 61, a
    // minute later. Second 121 has not come yet.
    EXPECT_EQ(changes.count(), 2) << "closed, the line changes once a minute";
    EXPECT_EQ(line(), QStringLiteral("Time Connected: 00:01:01"));

    struct Way {
        const char* name;
        std::function<void()> act;
    };
    // Three events, each of which should make the held-back latest time appear at once.
    const Way ways[] = {
        {"the host asks to show the menu", [this] { emit signedIn()->aboutToShow(); }},
        {"the connection look changes", [this] { dock.setConnectingState(); }},
        {"connected again", [this] { dock.setConnectedState(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Five more ticks land inside the minute, so the line lags behind until the event fires.
        clock(5);
        EXPECT_NE(line(),
                  QStringLiteral("Time Connected: ") + QTime(0, 0).addSecs(second).toString("HH:mm:ss"));
        way.act();
        EXPECT_EQ(line(),
                  QStringLiteral("Time Connected: ") + QTime(0, 0).addSecs(second).toString("HH:mm:ss"));
    }

    // Disconnected, the placeholder stays: a time held back is not shown later.
    dock.setDisconnectedState();
    // Showing the menu after a disconnect must not bring back a time that was held back before it.
    emit signedIn()->aboutToShow();
    EXPECT_EQ(line(), QStringLiteral("Time Connected: -----"));
}

TEST_F(DockMenuTest, GroupedLocationsStandDirectlyBelowTheConnectionDetailsOncePerLocation) {
    lists.grouped = {network("Berlin"), network("Oslo"), network("Partners", PDNetworkKind::sharedNetwork)};
    dock.updateGroupedLocations();
    // A second update with the same list must not add duplicate items.
    dock.updateGroupedLocations();
    EXPECT_EQ(texts(between(signedIn(), dock.connectedSeparator(), dock.topSeparator())),
              (QStringList{"Berlin", "Oslo", "Partners"}));
    EXPECT_TRUE(dock.topSeparator()->isVisible());

    // Triggering an item passes its location to the delegate; the recorder logs the title.
    dock.groupedLocationItems().at(1)->trigger();
    EXPECT_EQ(actions.calls, QStringList{"didSelectLocation Oslo"});

    // A QPointer turns null when its QAction is deleted, which shows whether old items were freed.
    const QPointer<QAction> last = dock.groupedLocationItems().last();
    lists.grouped = {network("Oslo")};
    dock.updateGroupedLocations();
    EXPECT_EQ(texts(between(signedIn(), dock.connectedSeparator(), dock.topSeparator())),
              QStringList{"Oslo"});
    EXPECT_TRUE(last.isNull()) << "items no longer needed are deleted";
    // The remaining item must be the one for Oslo, not a reused item still bound to another
    // location.
    dock.groupedLocationItems().first()->trigger();
    EXPECT_EQ(actions.calls, (QStringList{"didSelectLocation Oslo", "didSelectLocation Oslo"}));

    lists.grouped.clear();
    dock.updateGroupedLocations();
    EXPECT_TRUE(between(signedIn(), dock.connectedSeparator(), dock.topSeparator()).isEmpty());
    // With no grouped locations the top separator is hidden, so two separators do not stand
    // together.
    EXPECT_FALSE(dock.topSeparator()->isVisible());
    lists.grouped = {network("Berlin")};
    dock.updateGroupedLocations();
    EXPECT_TRUE(dock.topSeparator()->isVisible()) << "the separator returns with the locations";
}

TEST_F(DockMenuTest, SubmenusHideWhenEmptyAndAForcedUpgradeDisablesEveryLocation) {
    lists.publicList = {network("Paris", PDNetworkKind::publicLocation)};
    lists.privateList = {network("Berlin")};
    lists.grouped = {network("Berlin")};
    dock.updateLocationLists();
    dock.updateGroupedLocations();
    EXPECT_TRUE(dock.publicHeaderItem()->isVisible());
    EXPECT_TRUE(dock.privateHeaderItem()->isVisible());
    // An empty list hides its header, and its submenu stays empty even when opened.
    EXPECT_FALSE(dock.favoritesHeaderItem()->isVisible());
    EXPECT_TRUE(opened(dock.favoritesListItem()).isEmpty());

    lists.favorites = {network("Paris", PDNetworkKind::publicLocation)};
    dock.updateLocationLists();
    EXPECT_TRUE(dock.favoritesHeaderItem()->isVisible());
    // The favorites submenu was opened above and never hidden, so an update refills it right away
    // without another aboutToShow.
    EXPECT_EQ(texts(dock.favoritesListItem()->actions()), QStringList{"Paris"}) << "open: shown at once";

    lists.forcedUpgrade = true;
    dock.updateLocationLists();
    dock.updateGroupedLocations();
    // Four items: the grouped Berlin, the public Paris, the private Berlin and the favorite Paris.
    // The size check keeps allEnabled from passing on an empty list.
    ASSERT_EQ(locationItems().size(), 4);
    EXPECT_TRUE(allEnabled(locationItems(), false));
    lists.forcedUpgrade = false;
    dock.updateLocationLists();
    dock.updateGroupedLocations();
    EXPECT_TRUE(allEnabled(locationItems(), true));
}

// A workspace of thousands: the menus hold what is open.
TEST_F(DockMenuTest, ASubmenuHoldsItsItemsWhileOpenAndAWhileAfterAndALongGroupedListIsOneSubmenu) {
    // The <= makes directGroupedLimit + 1 entries, one over the limit, for both lists.
    for (int i = 0; i <= LocationMenusController::directGroupedLimit; ++i) {
        lists.publicList << network(QStringLiteral("Location %1").arg(i), PDNetworkKind::publicLocation);
        lists.grouped << network(QStringLiteral("Network %1").arg(i));
    }
    dock.updateLocationLists();
    dock.updateGroupedLocations();
    QMenu* all = dock.publicListItem();
    // A closed submenu holds no items, however long its list.
    EXPECT_TRUE(all->isEmpty()) << "closed, it holds nothing";
    EXPECT_TRUE(dock.groupedLocationItems().isEmpty());
    // Over the limit, grouped locations go into one submenu instead of standing directly in the
    // menu.
    EXPECT_TRUE(dock.groupedListItem()->menuAction()->isVisible());
    EXPECT_EQ(opened(dock.groupedListItem()).size(), lists.grouped.size());
    EXPECT_EQ(opened(all).size(), lists.publicList.size());

    // Closing starts a keep period. Reopening within half of it, then closing again, restarts the
    // period from that second close.
    emit all->aboutToHide();
    scheduler.advance(LocationMenusController::closedListKeptSeconds / 2);
    emit all->aboutToShow(); // open again in time: kept
    emit all->aboutToHide();
    scheduler.advance(LocationMenusController::closedListKeptSeconds / 2);
    // Half a period after the second close, the items are still there, even though a full period
    // has passed since the first close.
    EXPECT_EQ(all->actions().size(), lists.publicList.size()) << "a click may still come";
    // A full period after the second close, the items are released.
    scheduler.advance(LocationMenusController::closedListKeptSeconds);
    EXPECT_TRUE(all->isEmpty());

    // Exactly at the limit, the locations stand directly in the menu and the grouped submenu is
    // hidden.
    lists.grouped.resize(LocationMenusController::directGroupedLimit);
    dock.updateGroupedLocations();
    EXPECT_EQ(dock.groupedLocationItems().size(), lists.grouped.size()) << "a screenful stands in the menu";
    EXPECT_FALSE(dock.groupedListItem()->menuAction()->isVisible());
}

TEST_F(DockMenuTest, CommandsReachTheDelegateAndStrangeSendersAreIgnored) {
    dock.setUpgradeState();
    // All three looks of the connect item ("Upgrade", "Connect" and "Disconnect") send the same
    // "connect" call.
    dock.connectItem()->trigger(); // "Upgrade"
    dock.setDisconnectedState();
    dock.connectItem()->trigger();
    dock.setConnectedState();
    dock.connectItem()->trigger(); // "Disconnect"
    for (QAction* item : {dock.supportItem(), dock.settingsItem(), dock.minimizeItem(), dock.signOutItem()}) {
        item->trigger();
    }
    QAction plain(QStringLiteral("Berlin"));
    QObject notAnItem;
    // None of these three senders leads to a delegate call: a QAction not created by the
    // controller, an object that is not a QAction, and a null pointer.
    dock.onLocationItemSelected(&plain);
    dock.onLocationItemSelected(&notAnItem);
    dock.onLocationItemSelected(nullptr);
    EXPECT_EQ(actions.calls, (QStringList{"connect", "connect", "connect", "openSupport", "openSettings",
                                          "minimize", "signOut"}));
}

TEST_F(DockMenuTest, ARebuildWhileFlagsLoadGivesTheNewItemsTheirFlagsDecodedOnce) {
    lists.grouped = {flagged("Stockholm", "se"), flagged("Helsinki", "fi"), network("No flag")};
    // The flag cache is shared across tests, so decodes are measured from this baseline.
    const int decodesBefore = FlagImageCache::shared().decodeCount();
    dock.updateGroupedLocations();
    // This rebuild happens while the flag loads are still pending; runUntilIdle lets them finish.
    dock.updateGroupedLocations(); // before any flag arrived
    scheduler.runUntilIdle();
    dock.updateGroupedLocations(); // flags at hand now
    scheduler.runUntilIdle();
    const QList<QAction*> items = dock.groupedLocationItems();
    ASSERT_EQ(items.size(), 3);
    // Loaded flags are given to the items as 19×19 icons.
    EXPECT_EQ(items[0]->icon().availableSizes(), QList<QSize>{QSize(19, 19)});
    EXPECT_FALSE(items[1]->icon().isNull());
    // An item without a flag image gets no icon.
    EXPECT_TRUE(items[2]->icon().isNull());
    // Three rebuilds still decode each of the two flags only once.
    EXPECT_EQ(FlagImageCache::shared().decodeCount() - decodesBefore, 2);
}

namespace {

class StatusItemMenuTest : public MenusTest {
protected:
    ListsDataSource lists;
    StatusItemMenuController menu{&lists, &actions};

    QMenu* signedIn() const { return menu.statusItemMenuForLoggedInState(); }
    // The separators of the signed-in menu that the controller added itself.
    QList<QAction*> ownSeparators() const {
        const QList<QAction*> outlets{menu.connectSeparator(),          menu.connectedSeparator(),
                                      menu.disconnectSeparator(),       menu.topSeparator(),
                                      menu.groupedLocationsSeparator(), menu.showSeparator(),
                                      menu.settingsSeparator()};
        QList<QAction*> own;
        for (QAction* item : signedIn()->actions()) {
            if (item->isSeparator() && !outlets.contains(item)) {
                own << item;
            }
        }
        return own;
    }
    // Returns -1 when the item is not in the signed-in menu.
    qsizetype indexOf(const QAction* item) const { return signedIn()->actions().indexOf(item); }
};

} // namespace

TEST_F(StatusItemMenuTest, GroupedLocationsKeepOneSeparatorOfTheirOwnOverUpdates) {
    lists.grouped = {network("Berlin"), network("Oslo")};
    for (int update = 0; update < 3; ++update) {
        menu.updateGroupedLocations();
    }
    const QList<QAction*> items = menu.groupedLocationItems();
    EXPECT_EQ(texts(items), (QStringList{"Berlin", "Oslo"}));
    ASSERT_EQ(ownSeparators().size(), 1);
    // The controller's own separator stands directly above the first grouped item, and the
    // disconnect separator directly below the last.
    EXPECT_EQ(indexOf(ownSeparators().first()), indexOf(items.first()) - 1);
    EXPECT_EQ(indexOf(menu.disconnectSeparator()), indexOf(items.last()) + 1);
    EXPECT_TRUE(menu.disconnectSeparator()->isVisible());

    lists.grouped.clear();
    menu.updateGroupedLocations();
    menu.updateGroupedLocations();
    EXPECT_TRUE(menu.groupedLocationItems().isEmpty());
    ASSERT_EQ(ownSeparators().size(), 1);
    // With no grouped locations, the controller's own separator stays visible just above the
    // disconnect separator, which is hidden, so one separator shows there.
    EXPECT_EQ(indexOf(ownSeparators().first()), indexOf(menu.disconnectSeparator()) - 1);
    EXPECT_TRUE(ownSeparators().first()->isVisible());
    EXPECT_FALSE(menu.disconnectSeparator()->isVisible()) << "one visible separator stands there";
}

TEST_F(StatusItemMenuTest, LooksShowOneCommandAndApplyEnabledStatesAfterThePass) {
    // Disconnected, the menu shows only "Connect"; the disconnect command and the information
    // lines are hidden.
    EXPECT_TRUE(menu.connectItem()->isVisible());
    EXPECT_EQ(menu.connectItem()->text(), QStringLiteral("Connect"));
    EXPECT_FALSE(menu.disconnectItem()->isVisible());
    EXPECT_FALSE(menu.connectedItem()->isVisible());
    EXPECT_FALSE(menu.ipItem()->isVisible());

    lists.alwaysOn = true;
    lists.current = network("Berlin");
    menu.setConnectedState();
    EXPECT_FALSE(menu.connectItem()->isVisible());
    EXPECT_TRUE(menu.disconnectItem()->isVisible());
    // The enabled state is applied by queued work, so right after the look change the item is
    // still enabled.
    EXPECT_TRUE(menu.disconnectItem()->isEnabled()) << "until the queued block runs";
    scheduler.runUntilIdle();
    EXPECT_FALSE(menu.disconnectItem()->isEnabled());
    // Connected, the information lines become visible but stay disabled.
    for (QAction* line : {menu.connectedItem(), menu.ipItem(), menu.timeConnectedItem()}) {
        EXPECT_TRUE(line->isVisible());
        EXPECT_FALSE(line->isEnabled());
    }
    EXPECT_EQ(menu.connectedItem()->text(), QStringLiteral("Connected to Berlin"));

    lists.alwaysOn = false;
    menu.setConnectingState();
    scheduler.runUntilIdle();
    EXPECT_TRUE(menu.disconnectItem()->isEnabled());
    // Unlike the dock menu, connecting hides the information lines here.
    EXPECT_FALSE(menu.connectedItem()->isVisible());

    menu.setUpgradeState();
    // The upgrade look says "Update required", and both the connect and disconnect items send
    // "connect".
    EXPECT_EQ(menu.connectItem()->text(), QStringLiteral("Update required"));
    menu.connectItem()->trigger();
    menu.disconnectItem()->trigger();
    EXPECT_EQ(actions.calls, (QStringList{"connect", "connect"}));
}

TEST_F(StatusItemMenuTest, AgentModeShowsTheApplicationItemAndForcedUpgradesDisableLocations) {
    EXPECT_FALSE(menu.showItem()->isVisible());
    EXPECT_FALSE(menu.showSeparator()->isVisible());
    lists.agent = true;
    menu.updateShowApplicationItem();
    EXPECT_TRUE(menu.showItem()->isVisible());
    EXPECT_TRUE(menu.showSeparator()->isVisible());
    menu.showItem()->trigger();
    // The first action of the signed-out menu is the one that signs in.
    menu.statusItemMenuForLoggedOutState()->actions().value(0)->trigger();
    EXPECT_EQ(actions.calls, (QStringList{"showApplication", "signIn"}));

    lists.forcedUpgrade = true;
    lists.privateList = {network("Berlin")};
    // The same Berlin item appears in the private list and among the grouped locations.
    lists.grouped = lists.privateList;
    menu.updateLocationLists();
    menu.updateGroupedLocations();
    EXPECT_TRUE(allEnabled(opened(menu.privateListItem()) + menu.groupedLocationItems(), false));
}

TEST_F(StatusItemMenuTest, AStatusItemHoldingItOffersTheMenuOfTheSignInState) {
    // A QDBusConnection made from a connection name that was never opened is not connected, so no
    // session bus is used.
    platform::StatusBar bar{QDBusConnection(QStringLiteral("veltrix-no-bus"))};
    // Wraps the menu controller and offers its menus according to the sign-in state.
    StatusItemController item(&lists, &actions, &menu, bar);
    EXPECT_EQ(item.statusItemMenu(), menu.statusItemMenuForLoggedOutState());
    item.setLoggedInState();
    EXPECT_EQ(item.statusItemMenu(), signedIn());
    lists.grouped = {network("Berlin")};
    // The update goes through to the wrapped menu controller.
    item.updateGroupedLocations(); // passed on
    EXPECT_EQ(texts(menu.groupedLocationItems()), QStringList{"Berlin"});
    item.setLoggedOutState();
    EXPECT_EQ(item.statusItemMenu(), menu.statusItemMenuForLoggedOutState());
}
