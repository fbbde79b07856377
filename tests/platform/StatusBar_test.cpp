#include "platform/StatusBar.h"

#include "support/FakeStatusNotifierWatcher.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using platform::StatusBar;
using platform::StatusItem;

namespace {

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_bus.isValid()) {
            GTEST_SKIP() << "dbus-daemon could not be started";
        }
    }

    PrivateBus m_bus;
};

// Every opaque pixel of the icon at 32 px, as opaque colours.
std::vector<QRgb> opaquePixels(const QIcon& icon) {
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<QRgb> pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) {
                pixels.push_back(image.pixel(x, y) | 0xff000000u);
            }
        }
    }
    return pixels;
}

class PaletteGuard {
public:
    PaletteGuard() : m_saved(QGuiApplication::palette()) {}
    ~PaletteGuard() { QApplication::setPalette(m_saved); }
    static void setText(const QColor& color) {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::WindowText, color);
        QApplication::setPalette(palette);
    }

private:
    QPalette m_saved;
};

} // namespace

TEST_F(StatusBarTest, ItemKeepsItsStateWithoutATray) {
    StatusBar bar(m_bus.connect());
    StatusItem* item = bar.statusItem();
    ASSERT_FALSE(bar.isTrayAvailable());

    EXPECT_TRUE(item->setImage("AppIcon"));
    EXPECT_EQ(item->imageName(), "AppIcon");
    EXPECT_TRUE(item->isTemplateImage());
    EXPECT_FALSE(item->setImage("NoSuchImage")) << "a missing image is reported";
    EXPECT_EQ(item->imageName(), "AppIcon") << "and leaves the icon as it was";
    EXPECT_FALSE(item->icon().isNull());

    item->setToolTip("Connected");
    EXPECT_EQ(item->toolTip(), "Connected");

    auto* menu = new QMenu;
    menu->addAction("Sign In");
    item->setMenu(menu);
    EXPECT_EQ(item->menu(), menu);
    delete menu;
    EXPECT_EQ(item->menu(), nullptr) << "the menu is not owned and is forgotten when it goes";

    EXPECT_TRUE(item->isVisible());
    item->setVisible(false);
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(item->isTrayIconShown());

    item->performClick(); // no action yet: nothing happens
    int clicks = 0;
    item->setAction([&] { ++clicks; });
    item->performClick();
    item->performClick();
    EXPECT_EQ(clicks, 2);

    bar.removeStatusItem(item);
    bar.removeStatusItem(item); // a second removal is ignored
}

TEST_F(StatusBarTest, TemplateImagesAreLightInsideADarkOutlineOnAnyPanel) {
    PaletteGuard guard;
    StatusBar bar(m_bus.connect());
    StatusItem* item = bar.statusItem();
    const auto lightness = [](QRgb pixel) { return QColor(pixel).lightness(); };

    std::vector<std::vector<QRgb>> drawn;
    for (const char* text : {"#000000", "#FFFFFF"}) {
        PaletteGuard::setText(QColor(text));
        ASSERT_TRUE(item->setImage("MenuBar_icon_CONNECTED", true));
        drawn.push_back(opaquePixels(item->icon()));
        const std::vector<QRgb>& pixels = drawn.back();
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(std::ranges::any_of(pixels, [&](QRgb p) { return lightness(p) > 230; }))
            << "no light shape with panel text " << text;
        EXPECT_TRUE(std::ranges::any_of(pixels, [&](QRgb p) { return lightness(p) < 60; }))
            << "no dark outline with panel text " << text;
    }
    EXPECT_EQ(drawn[0], drawn[1]) << "the panel's text colour does not change the icon";

    ASSERT_TRUE(item->setImage("AppIcon", false));
    const std::vector<QRgb> colours = opaquePixels(item->icon());
    EXPECT_TRUE(std::ranges::any_of(colours, [&](QRgb p) { return QColor(p).saturation() > 60; }))
        << "an image that is no template keeps its colours";
}

TEST_F(StatusBarTest, AClickRecordsWhereThePointerWasForTraysThatDoNotSay) {
    StatusBar bar(m_bus.connect());
    StatusItem* item = bar.statusItem();
    int clicks = 0;
    item->setAction([&] { ++clicks; });
    EXPECT_FALSE(item->lastClickPosition().has_value());
    EXPECT_FALSE(item->trayGeometry().has_value());
    item->performClick(QPoint(1500, 12));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(item->lastClickPosition(), QPoint(1500, 12));
}

TEST_F(StatusBarTest, ButtonGeometryIsTheTraysWordElseTheLastClickElseTheUsualPlace) {
    StatusBar bar(m_bus.connect());
    StatusItem* item = bar.statusItem();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect usual = item->buttonGeometry();
    EXPECT_EQ(usual, StatusItem::usualIconGeometry());
    EXPECT_EQ(usual.right(), available.right());
    // This screen reserves no panel: a usual one is taken to lie over its top.
    EXPECT_EQ(usual.top(), available.top());
    EXPECT_EQ(usual.height(), StatusItem::usualPanelHeight);
    item->performClick(QPoint(1500, 12));
    EXPECT_EQ(item->buttonGeometry(), QRect(1500 - 14, 12 - 14, 28, 28)) << "a usual icon around the click";
}

TEST_F(StatusBarTest, TheClientIsInTheTrayOnlyWithAHostAndItsItemListed) {
    StatusBar bar(m_bus.connect());
    QSignalSpy presence(&bar, &StatusBar::trayPresenceChanged);
    QDBusConnection desktop = m_bus.connect();
    FakeStatusNotifierWatcher watcher(false);
    const QString ownItem =
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());

    struct Step {
        const char* what;
        std::function<void()> act;
        bool available;
        bool present;
    };
    const Step steps[] = {
        {"no watcher", [] {}, false, false},
        {"a watcher without a host", [&] { ASSERT_TRUE(watcher.start(desktop)); }, false, false},
        {"a host", [&] { watcher.setHostRegistered(true); }, true, false},
        {"another program's item",
         [&] { watcher.RegisterStatusNotifierItem("org.kde.StatusNotifierItem-1-1"); }, true, false},
        {"the client's item", [&] { watcher.RegisterStatusNotifierItem(ownItem); }, true, true},
        {"the host gone", [&] { watcher.setHostRegistered(false); }, false, false},
        {"the host back", [&] { watcher.setHostRegistered(true); }, true, true},
        {"the watcher gone", [&] { watcher.stop(); }, false, false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return bar.isTrayAvailable() == step.available && bar.isTrayPresent() == step.present;
        })) << step.what;
    }
    // Each change was told once: in, out, in, out.
    ASSERT_EQ(presence.count(), 4);
    EXPECT_TRUE(presence.at(0).at(0).toBool());
    EXPECT_FALSE(presence.at(3).at(0).toBool());
}

TEST_F(StatusBarTest, FindsATrayThatIsAlreadyThere) {
    QDBusConnection desktop = m_bus.connect();
    FakeStatusNotifierWatcher watcher(true);
    ASSERT_TRUE(watcher.start(desktop));
    watcher.RegisterStatusNotifierItem(
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()));

    StatusBar bar(m_bus.connect());
    QSignalSpy presence(&bar, &StatusBar::trayPresenceChanged);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar.isTrayPresent(); }));
    EXPECT_EQ(presence.count(), 1);
}

TEST_F(StatusBarTest, ABurstOfWatcherNewsCostsAHandfulOfQuestions) {
    FakeStatusNotifierWatcher watcher(true);
    ASSERT_TRUE(watcher.start(m_bus.connect()));
    StatusBar bar(m_bus.connect());
    ASSERT_TRUE(testsupport::waitUntil([&] { return bar.isTrayAvailable(); }));
    const int asked = watcher.timesAsked;
    // Other programs' icons come and go, then the client's own is listed: the last news is not lost.
    for (int i = 0; i < 10000; ++i) {
        watcher.RegisterStatusNotifierItem(QStringLiteral("org.kde.StatusNotifierItem-1-%1").arg(i));
    }
    watcher.RegisterStatusNotifierItem(
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(testsupport::waitUntil([&] { return bar.isTrayPresent(); }));
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_LE(watcher.timesAsked - asked, 5);
}
