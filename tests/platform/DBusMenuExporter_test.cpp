// The tray menu's export over com.canonical.dbusmenu, read on a bus of the test's own as a tray host reads
// it: each level when asked, submenus filled as they open, changes sent only for what the host has read.
#include "platform/DBusMenuExporter.h"

#include "support/DBusMenuEntry.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QMenu>

#include <gtest/gtest.h>

using platform::DBusMenuExporter;
using testsupport::DBusMenuEntry;

namespace {

const QString path = QStringLiteral("/MenuBar");

class SignalRecorder : public QObject {
    Q_OBJECT
public:
    QStringList heard;               // "LayoutUpdated 0", "ItemsPropertiesUpdated 3"
    QHash<int, QVariantMap> updated; // the properties each entry was sent last

public slots:
    // A layout's parent, or how many entries' properties came.
    void record(const QDBusMessage& message) {
        int figure = message.arguments().value(1).toInt();
        if (message.member() == "ItemsPropertiesUpdated") {
            const QDBusArgument entries = message.arguments().value(0).value<QDBusArgument>();
            figure = 0;
            entries.beginArray();
            while (!entries.atEnd()) {
                int id = 0;
                QVariantMap properties;
                entries.beginStructure();
                entries >> id >> properties;
                entries.endStructure();
                updated[id] = properties;
                ++figure;
            }
            entries.endArray();
        }
        heard << message.member() + QLatin1Char(' ') + QString::number(figure);
    }
};

class DBusMenuExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isValid()) {
            GTEST_SKIP() << "dbus-daemon could not be started";
        }
        ASSERT_TRUE(exporter.serve(server, path));
        for (const char* member : {"LayoutUpdated", "ItemsPropertiesUpdated"}) {
            host.connect(server.baseService(), path, DBusMenuExporter::interfaceName, member, &recorder,
                         SLOT(record(QDBusMessage)));
        }
        exporter.setMenu(&root);
        settle();
        recorder.heard.clear();
    }

    QDBusMessage call(const QString& method, const QVariantList& arguments,
                      QDBusConnection* caller = nullptr) {
        QDBusMessage message = QDBusMessage::createMethodCall(server.baseService(), path,
                                                              DBusMenuExporter::interfaceName, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = (caller ? *caller : host).asyncCall(message, 5000);
        testsupport::waitUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }
    std::optional<DBusMenuEntry> layout(int id, int depth = -1) {
        const QDBusMessage reply = call(QStringLiteral("GetLayout"), {id, depth, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return std::nullopt;
        }
        return DBusMenuEntry::read(reply.arguments().at(1).value<QDBusArgument>());
    }
    // What the host has heard once the exporter's pass is over.
    QStringList heard() {
        settle();
        return std::exchange(recorder.heard, {});
    }
    void settle() {
        testsupport::waitUntil([] { return false; }, 50);
    }

    PrivateBus bus;
    QDBusConnection server = bus.connect();
    QDBusConnection host = bus.connect();
    DBusMenuExporter exporter{[this](const QString& sender) { return sender == host.baseService(); }};
    SignalRecorder recorder;
    QMenu root;
};

} // namespace

TEST_F(DBusMenuExporterTest, AHostReadsEachLevelAsItOpensItAndASubmenuFillsAsItOpens) {
    root.addAction("&Support");
    root.addAction("A && B");
    root.addAction("snake_case");
    root.addAction("Upgrade")->setEnabled(false);
    root.addAction("Hidden")->setVisible(false);
    root.addSeparator();
    QMenu* locations = root.addMenu("Locations");
    int fills = 0, closes = 0;
    QObject::connect(locations, &QMenu::aboutToShow, [&] {
        ++fills;
        if (locations->isEmpty()) {
            for (const char* place : {"Berlin", "Oslo", "Rome"}) {
                locations->addAction(place);
            }
        }
    });
    QObject::connect(locations, &QMenu::aboutToHide, [&] { ++closes; });

    const std::optional<DBusMenuEntry> menu = layout(0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->visibleTexts(),
              (QStringList{"Support", "A & B", "snake_case", "Upgrade", "-", "Locations"}));
    EXPECT_EQ(menu->children.at(0).label, "_Support");
    EXPECT_EQ(menu->children.at(2).label, "snake__case");
    EXPECT_FALSE(menu->children.at(3).enabled);
    EXPECT_FALSE(menu->children.at(0).properties.contains("enabled")) << "defaults are left out";
    const DBusMenuEntry& submenu = menu->children.back();
    EXPECT_EQ(submenu.properties.value("children-display"), "submenu");
    EXPECT_TRUE(submenu.children.empty());
    EXPECT_EQ(fills, 0) << "a submenu the host has not opened stays empty";

    EXPECT_TRUE(call("AboutToShow", {submenu.id}).arguments().value(0).toBool())
        << "it changed: read it again";
    const std::optional<DBusMenuEntry> opened = layout(submenu.id);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->visibleTexts(), (QStringList{"Berlin", "Oslo", "Rome"}));
    EXPECT_EQ(layout(0, 1)->children.back().children.size(), 0u) << "depth 1 sends no level below";
    EXPECT_FALSE(call("AboutToShow", {submenu.id}).arguments().value(0).toBool());
    EXPECT_EQ(heard(), QStringList()) << "what the host asked for came in the replies";

    call("Event", {submenu.id, "closed", QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_EQ(closes, 1);
}

TEST_F(DBusMenuExporterTest, OnlyMenusTheHostReadSendChangesGatheredIntoOneMessageAPass) {
    QAction* time = root.addAction("Time Connected: -----");
    QAction* address = root.addAction("IP Address: -----");
    QMenu* unread = root.addMenu("Locations");
    QAction* berlin = unread->addAction("Berlin");
    const std::optional<DBusMenuEntry> read = layout(0, 1);
    ASSERT_TRUE(read);

    time->setText("Time Connected: 00:00:01");
    address->setText("IP Address: 203.0.113.7");
    berlin->setText("Berlin 2");
    EXPECT_EQ(heard(), QStringList{"ItemsPropertiesUpdated 2"});
    // GTK hosts name an entry for screen readers by its first label, unless this follows.
    EXPECT_EQ(recorder.updated.value(read->children.at(0).id).value("accessible-desc").toString(),
              "Time Connected: 00:00:01");
    unread->addAction("Oslo");
    EXPECT_EQ(heard(), QStringList());
    root.addAction("Sign Out");
    root.removeAction(address);
    EXPECT_EQ(heard(), QStringList{"LayoutUpdated 0"});

    QMenu signedOut;
    signedOut.addAction("Sign In");
    exporter.setMenu(&signedOut);
    EXPECT_EQ(heard(), QStringList{"LayoutUpdated 0"});
    EXPECT_EQ(layout(0)->visibleTexts(), QStringList{"Sign In"});
    time->setText("Time Connected: 00:00:02");
    EXPECT_EQ(heard(), QStringList()) << "the menu no longer shown sends nothing";
}

TEST_F(DBusMenuExporterTest, AnImageIsEncodedOnceHoweverManyEntriesShowIt) {
    QImage red(19, 19, QImage::Format_ARGB32_Premultiplied);
    red.fill(QColor(255, 0, 0, 255));
    const QIcon flag(QPixmap::fromImage(red));
    for (int i = 0; i < 50; ++i) {
        root.addAction(flag, QStringLiteral("Location %1").arg(i));
    }
    root.addAction(QIcon(QPixmap::fromImage(red.mirrored())), "Another flag");
    root.addAction("No flag");

    const std::optional<DBusMenuEntry> menu = layout(0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(exporter.encodedImageCount(), 2);
    const QImage sent = QImage::fromData(menu->children.front().properties.value("icon-data").toByteArray());
    EXPECT_EQ(sent.size(), QSize(19, 19));
    EXPECT_EQ(sent.pixelColor(9, 9), QColor(255, 0, 0));
    EXPECT_FALSE(menu->children.back().properties.contains("icon-data"));
    layout(0);
    EXPECT_EQ(exporter.encodedImageCount(), 2) << "a layout read again encodes nothing";
}

TEST_F(DBusMenuExporterTest, AHostsClickTriggersItsEntryWhereTheMenuStoodAndOtherCallsAreRefused) {
    QObject before;
    server.registerObject(path + "Other", &before);
    int connects = 0, upgrades = 0;
    QObject::connect(root.addAction("Connect"), &QAction::triggered, [&] { ++connects; });
    QAction* upgrade = root.addAction("Upgrade");
    upgrade->setEnabled(false);
    QObject::connect(upgrade, &QAction::triggered, [&] { ++upgrades; });
    ASSERT_TRUE(exporter.serve(server, path + "Other")) << "in place of the object there";
    EXPECT_EQ(server.objectRegisteredAt(path + "Other"), &exporter);
    ASSERT_TRUE(exporter.serve(server, path));

    const std::optional<DBusMenuEntry> menu = layout(0);
    ASSERT_TRUE(menu);
    for (const DBusMenuEntry& entry : menu->children) {
        call("Event", {entry.id, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
    }
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(upgrades, 0) << "a disabled entry does nothing";

    EXPECT_EQ(call("GetLayout", {0, "-1", QStringList()}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call("GetLayout", {12345, -1, QStringList()}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call("Event", {menu->children.front().id, "clicked"}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(connects, 1);

    // Another program on the bus reads nothing and runs nothing.
    QDBusConnection stranger = bus.connect();
    const std::pair<const char*, QVariantList> strangersCalls[] = {
        {"GetLayout", {0, -1, QStringList()}},
        {"Event", {menu->children.front().id, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u}},
        {"AboutToShow", {0}},
    };
    for (const auto& [method, arguments] : strangersCalls) {
        EXPECT_EQ(call(method, arguments, &stranger).errorName(), "org.freedesktop.DBus.Error.AccessDenied")
            << method;
    }
    EXPECT_EQ(connects, 1);
}

#include "DBusMenuExporter_test.moc"
