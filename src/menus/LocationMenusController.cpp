/*
 * Builds the tray's signed-in and signed-out menus, gives every menu and submenu the same look,
 * and forwards each command and location pick to the delegate. Location lists are stored by
 * setLocations, turned into actions only when their submenu opens, and their actions are released
 * a while after it closes unless it reopens first. Each location action carries its network in its
 * data, so items can be reused in place and selection reads the network back. The connection lines
 * are disabled text, and the connection time is throttled: a new value is shown at once only after
 * the interval has passed, otherwise it is kept until the signed-in menu is about to show.
 */
#include "menus/LocationMenusController.h"

#include "core/LocalizedStrings.h"
#include "menus/LocationMenuItem.h"
#include "platform/Compositing.h"
#include "toolkit/AppKitExtensions.h"

#include <QStyle>

const QString LocationMenusController::connectTitle = QStringLiteral("Connect");
const QString LocationMenusController::disconnectTitle = QStringLiteral("Disconnect");
const QString LocationMenusController::upgradeTitle = QStringLiteral("Upgrade");
// Prefixes are joined to a title or to the placeholder, so an unknown network reads "Connected to
// -----".
const QString LocationMenusController::connectedPrefix = QStringLiteral("Connected to ");
const QString LocationMenusController::timeConnectedPrefix = QStringLiteral("Time Connected: ");
const QString LocationMenusController::noNetworkName = QStringLiteral("N/A");
const QString LocationMenusController::placeholder = QStringLiteral("-----");

namespace {

// Card colour, white text, greyed disabled lines and the accent of the quick-access window's rows. Style
// sheets read eight hex digits as alpha first, so translucent colours are written as rgba().
const QString kMenuStyle =
    QStringLiteral("QMenu { background: #1B2046; border: 1px solid rgba(255, 255, 255, 26); border-radius: "
                   "8px; padding: 6px 0px;"
                   "  font-family: Inter; font-size: 14px; color: #FFFFFF; }"
                   "QMenu::item { padding: 6px 24px 6px 12px; margin: 0px 6px; border-radius: 5px; "
                   "background: transparent; }"
                   "QMenu::item:selected { background: #266FE2; }"
                   "QMenu::item:disabled { color: rgba(255, 255, 255, 128); }"
                   "QMenu::item:disabled:selected { background: transparent; }"
                   "QMenu::icon { padding-left: 10px; }"
                   "QMenu::separator { height: 1px; background: rgba(255, 255, 255, 26); margin: 5px 12px; }"
                   "QMenu::right-arrow { width: 8px; height: 8px; margin-right: 10px; }"
                   "QMenu[square=\"true\"] { border-radius: 0px; }");

// A changed dynamic property does not restyle a widget by itself, so unpolish and polish make the
// style sheet's square selector apply again; the check skips that work when the value has not
// changed.
void squareWithoutCompositor(QMenu* menu) {
    const bool square = !platform::Compositing::isTranslucent(menu);
    if (menu->property("square").toBool() != square) {
        menu->setProperty("square", square);
        menu->style()->unpolish(menu);
        menu->style()->polish(menu);
    }
}

} // namespace

void applyMenuLook(QMenu* menu) {
    menu->setStyleSheet(kMenuStyle);
    menu->setSeparatorsCollapsible(true);
    platform::Compositing::followInMenu(menu);
    // Round corners only where what lies beneath shows through them (fitted just before, at the same signal).
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { squareWithoutCompositor(menu); });
    // Also set now, so the property has a value before the first aboutToShow.
    squareWithoutCompositor(menu);
    menu->setWindowFlag(Qt::NoDropShadowWindowHint);
}

// Both menus get the same look, but only the signed-in menu shows a pending connection time when
// it opens.
LocationMenusController::LocationMenusController(MenuControllerDataSource* dataSource,
                                                 MenuControllerDelegate* delegate)
    : m_loggedInMenu(std::make_unique<QMenu>()), m_loggedOutMenu(std::make_unique<QMenu>()),
      m_dataSource(dataSource), m_delegate(delegate) {
    applyMenuLook(m_loggedInMenu.get());
    applyMenuLook(m_loggedOutMenu.get());
    // A tray host's AboutToShow arrives as this signal.
    QMenu* menu = m_loggedInMenu.get();
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { showTimeConnected(); });
}

LocationMenusController::~LocationMenusController() = default;

// The delegate is checked when the item fires, not when it is built, so with no delegate the item
// does nothing; the item itself is passed as the sender, and using it as the context ends the
// connection along with the item.
QAction* LocationMenusController::addCommand(QMenu* menu, const QString& title, DelegateCall call) {
    QAction* item = menu->addAction(title);
    QObject::connect(item, &QAction::triggered, item, [this, item, call] {
        if (m_delegate) {
            (m_delegate->*call)(item);
        }
    });
    return item;
}

// The three lines are disabled so they read as information rather than commands; the loop writes
// each new action into its member through the member's address.
void LocationMenusController::addConnectionDetails(QMenu* menu) {
    m_connectSeparator = menu->addSeparator();
    for (QAction** line : {&m_connectedItem, &m_ipItem, &m_timeConnectedItem}) {
        *line = menu->addAction(QString());
        (*line)->setEnabled(false);
    }
    m_connectedSeparator = menu->addSeparator();
}

void LocationMenusController::addSupportAndSettings(QMenu* menu) {
    m_supportItem = addCommand(menu, L10n::settings_page_toolbar_custom_support_item_label(),
                               &MenuControllerDelegate::openSupport);
    m_settingsItem =
        addCommand(menu, L10n::user_profile_menu_item_my_settings(), &MenuControllerDelegate::openSettings);
}

void LocationMenusController::addSignOut(QMenu* menu) {
    m_signOutItem =
        addCommand(menu, L10n::user_profile_menu_item_my_sign_out(), &MenuControllerDelegate::signOut);
}

// Each submenu stays hidden until setLocations gives it at least one non-null location, and
// locationList registers its open and close handlers here.
void LocationMenusController::addLocationSubmenus(QMenu* menu) {
    auto submenu = [this, menu](const QString& title) {
        QMenu* list = menu->addMenu(title);
        applyMenuLook(list);
        list->menuAction()->setVisible(false); // until a list arrives
        locationList(list);
        return list;
    };
    // A grouped list too long for the menu itself; titled as the main window's tab of the same networks.
    m_groupedListItem = submenu(QStringLiteral("Networks"));
    m_publicListItem = submenu(L10n::locations_list_all_locations_group_label());
    m_privateListItem = submenu(L10n::locations_list_private_group_label());
    m_favoritesListItem = submenu(L10n::locations_list_favorites_group_label());
}

// The lookup is linear. Each entry sits behind its own pointer, so the references that the signal
// lambdas hold stay valid when the container grows.
LocationMenusController::LocationList& LocationMenusController::locationList(QMenu* menu) {
    for (const auto& list : m_lists) {
        if (list->menu == menu) {
            return *list;
        }
    }
    LocationList& list = *m_lists.emplace_back(std::make_unique<LocationList>());
    list.menu = menu;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, &list] { opened(list); });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [this, &list] { closed(list); });
    return list;
}

// A new list always marks the submenu unfilled; an open submenu is refilled at once, and a closed
// one waits for opened().
void LocationMenusController::setLocations(QMenu* submenu, const QList<PDNetworkItemPtr>& locations) {
    LocationList& list = locationList(submenu);
    list.locations = locations;
    list.filled = false;
    submenu->menuAction()->setVisible(
        std::ranges::any_of(locations, [](const auto& item) { return !!item; }));
    if (list.open) {
        fill(list);
    }
}

void LocationMenusController::fill(LocationList& list) {
    list.menu->addActions(showLocations(list.menu->actions(), list.locations, list.menu));
    list.filled = true;
}

// Bumping the counter changes the token that a pending release compares against, so that release
// returns without deleting anything.
void LocationMenusController::opened(LocationList& list) {
    list.open = true;
    ++list.closings; // a release still waiting is off
    if (!list.filled) {
        fill(list);
    }
}

// For example, closing sets closings to 5 and the timer captures 5; reopening makes it 6, so the
// timer finds a mismatch and keeps the items. When it does release them, filled becomes true only
// for an empty list, since then nothing would need rebuilding.
void LocationMenusController::closed(LocationList& list) {
    list.open = false;
    const quint64 closing = ++list.closings;
    runOnMainQueue(closedListKeptSeconds * 1000, [this, &list, closing, menu = QPointer<QMenu>(list.menu)] {
        if (!menu || list.open || list.closings != closing) {
            return;
        }
        qDeleteAll(menu->actions());
        list.filled = list.locations.isEmpty();
    });
}

void LocationMenusController::buildLoggedOutMenu() {
    m_signInItem =
        addCommand(m_loggedOutMenu.get(), QStringLiteral("Sign In"), &MenuControllerDelegate::signIn);
}

// A null action, or one without a network in its data, gives a null network.
PDNetworkItemPtr LocationMenusController::representedLocation(const QAction* item) {
    return item ? item->data().value<PDNetworkItemPtr>() : nullptr;
}

QAction* LocationMenusController::makeLocationItem(QObject* parent) {
    auto* item = new QAction(parent);
    QObject::connect(item, &QAction::triggered, item, [this, item] { onLocationItemSelected(item); });
    return item;
}

// The item is redrawn only when its network pointer changes, which keeps a loaded flag. The
// enabled state is refreshed on every call and is off during a forced upgrade.
void LocationMenusController::showLocationItem(QAction* item, const PDNetworkItemPtr& location) const {
    if (representedLocation(item) != location) {
        ::showLocation(item, location);
        item->setData(QVariant::fromValue(location));
    }
    item->setEnabled(!(m_dataSource && m_dataSource->isInForcedUpgradeState()));
}

// For example, three items and locations [A, null, B]: the null is skipped, A and B reuse items 0
// and 1, item 2 is deleted, and nothing new is returned. One item and three locations reuse that
// item and return two new ones for the caller to insert.
QList<QAction*> LocationMenusController::showLocations(QList<QAction*> items,
                                                       const QList<PDNetworkItemPtr>& locations,
                                                       QObject* parent) {
    // Items are reused in place; only the ones beyond the new list's end go, and new ones are made for the
    // rest.
    QList<QAction*> added;
    qsizetype used = 0;
    for (const PDNetworkItemPtr& location : locations) {
        if (!location) {
            continue;
        }
        QAction* item = used < items.size() ? items.at(used) : added.emplace_back(makeLocationItem(parent));
        showLocationItem(item, location);
        ++used;
    }
    qDeleteAll(items.mid(used));
    return added;
}

// A sender that is not an action, or an action without a network, gives a null location, and the
// delegate is not called.
void LocationMenusController::onLocationItemSelected(QObject* sender) {
    const PDNetworkItemPtr location = representedLocation(qobject_cast<QAction*>(sender));
    if (location && m_delegate) {
        m_delegate->didSelectLocation(location);
    }
}

void LocationMenusController::updateLocationLists() {
    if (!m_dataSource) {
        return;
    }
    setLocations(m_publicListItem, m_dataSource->publicLocations());
    setLocations(m_privateListItem, m_dataSource->privateLocations());
    setLocations(m_favoritesListItem, m_dataSource->favoriteLocations());
}

// Up to directGroupedLimit networks appear directly above the separator and the Networks submenu
// is emptied. A longer list goes to the submenu, and passing an empty list to showLocations
// deletes the direct items. QPointer entries for deleted items are pruned, and the separator is
// shown only while direct items remain.
void LocationMenusController::showGroupedLocationsAbove(QAction* separator) {
    const QList<PDNetworkItemPtr> locations =
        m_dataSource ? m_dataSource->groupedLocations() : QList<PDNetworkItemPtr>();
    const bool direct = locations.size() <= directGroupedLimit;
    const QList<QAction*> added = showLocations(
        groupedLocationItems(), direct ? locations : QList<PDNetworkItemPtr>(), m_loggedInMenu.get());
    m_loggedInMenu->insertActions(separator, added);
    m_groupedItems.insert(m_groupedItems.end(), added.begin(), added.end());
    std::erase_if(m_groupedItems, [](const QPointer<QAction>& item) { return item.isNull(); });
    setLocations(m_groupedListItem, direct ? QList<PDNetworkItemPtr>() : locations);
    separator->setVisible(!m_groupedItems.empty());
}

QList<QAction*> LocationMenusController::groupedLocationItems() const {
    QList<QAction*> items;
    for (const QPointer<QAction>& item : m_groupedItems) {
        if (item) {
            items.append(item);
        }
    }
    return items;
}

QString LocationMenusController::connectedTitle() const {
    const PDNetworkItemPtr current = m_dataSource ? m_dataSource->currentNetwork() : nullptr;
    // The network's title passes through menuTitle, so control characters become spaces and
    // ampersands are doubled; with no current network the line reads "Connected to N/A".
    return connectedPrefix + (current ? menuTitle(current->displayTitle()) : noNetworkName);
}

void LocationMenusController::showPlaceholders() {
    // Dropping the pending time keeps a later open from putting a stale time over the
    // placeholders.
    m_pendingTimeConnected.reset();
    m_connectedItem->setText(connectedPrefix + placeholder);
    m_timeConnectedItem->setText(timeConnectedPrefix + placeholder);
    // The label carries its own blank.
    m_ipItem->setText(L10n::menu_bar_menu_IP_address_label() + placeholder);
}

void LocationMenusController::updateIPAddress(const PDPublicIPInfoPtr& info) {
    // A null info or an empty address shows the placeholder instead.
    const QString address = info && !info->ipAddress().isEmpty() ? menuTitle(info->ipAddress()) : placeholder;
    m_ipItem->setText(L10n::menu_bar_menu_IP_address_label() + address);
}

// The first value is always shown, since nothing has been shown yet. A value that arrives within
// closedMenuTimeInterval of the last display is only stored, and it appears on the next
// aboutToShow or with the first update after the interval has passed.
void LocationMenusController::updateTimeConnected(const QString& timeConnected) {
    m_pendingTimeConnected = timeConnected;
    const auto now = platform::Scheduler::shared().now();
    if (!m_timeConnectedShownAt || now - *m_timeConnectedShownAt >= closedMenuTimeInterval) {
        showTimeConnected();
    }
}

void LocationMenusController::showTimeConnected() {
    // With nothing pending, the line keeps its current text.
    if (!m_pendingTimeConnected) {
        return;
    }
    m_timeConnectedItem->setText(timeConnectedPrefix + menuTitle(*m_pendingTimeConnected));
    m_pendingTimeConnected.reset();
    // Recording the time restarts the throttle window that updateTimeConnected checks.
    m_timeConnectedShownAt = platform::Scheduler::shared().now();
}
