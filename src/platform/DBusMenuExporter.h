#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QIcon;
class QMenu;

namespace platform {

// A menu and its submenus exported over com.canonical.dbusmenu, as tray hosts read them. A level is sent
// when the host asks for it (GetLayout of that submenu, to the depth asked), a submenu hears aboutToShow
// when the host opens it (so it can be filled then) and aboutToHide when it closes, and only the menus a
// host has read send it their changes, gathered into one message a pass. Each image is encoded once,
// however many entries show it. Entries are read from the menus' QActions as they stand. Only the tray's
// host may call: any other program is refused and nothing of the menu runs or is read for it.
class DBusMenuExporter : public QDBusVirtualObject {
    Q_OBJECT

public:
    static constexpr const char* interfaceName = "com.canonical.dbusmenu";

    // Whether the caller with that unique bus name is the host.
    using HostCheck = std::function<bool(const QString& sender)>;

    explicit DBusMenuExporter(HostCheck isHost, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    // The menu at the root (not owned); null exports an empty menu. A host that read the old one hears
    // that the layout changed.
    void setMenu(QMenu* menu);
    QMenu* menu() const { return m_root; }

    // Serves the menu at `path` of `connection`, in place of whatever object was there; false when the
    // bus refused it. Serving again where it is served already changes nothing.
    bool serve(const QDBusConnection& connection, const QString& path);

    // Hosts read the whole menu again: one refused before it was known as a host has nothing of it.
    void announceLayout();

    // Images encoded so far: one per image shown, however many entries show it.
    int encodedImageCount() const { return m_encodedImages; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // An image as PNG (non-premultiplied RGBA), written without Qt's image writer, which loads every
    // image-format plugin to ask which of them writes PNG.
    static QByteArray encodePng(const QImage& image);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct DBusMenuMarshalling;

    // The entry's id, given on first use.
    int idOf(QAction* item);
    // The root for 0, else the submenu of the entry with that id.
    QMenu* menuOf(int id) const;
    int idOfMenu(QMenu* menu);
    // The entries of `menu`, and of its submenus to `depth` (-1: all), go to the host: their changes are
    // sent from now on.
    void watch(QMenu* menu, int depth);
    const QByteArray& pngOf(const QIcon& icon);
    // Properties of an entry, each as `put(name, value)`; with `defaults`, those at their default too.
    template <class Put>
    void forEachProperty(QAction* item, bool defaults, Put&& put);

    void replyLayout(const QDBusMessage& message, const QDBusConnection& connection);
    void replyProperties(const QDBusMessage& message, const QDBusConnection& connection);
    void replyProperty(const QDBusMessage& message, const QDBusConnection& connection);
    void replyBusProperties(const QDBusMessage& message, const QDBusConnection& connection);
    // A host opens the menu with that id: true when its entries changed meanwhile.
    bool opened(int id);
    // A host's event on an entry; false for an id it does not know.
    bool handleHostEvent(int id, const QString& eventId);

    void changed();
    void sendChanges();

    HostCheck m_isHost;
    QPointer<QMenu> m_root;
    std::optional<QDBusConnection> m_connection;
    QString m_path;
    QHash<const QAction*, int> m_ids;
    QHash<int, QPointer<QAction>> m_items;
    int m_nextId = 1;
    qsizetype m_purgeAt = 1024;
    uint m_revision = 1;
    // The menus whose entries a host has read, with their ids: their changes are sent.
    QHash<const QMenu*, int> m_watched;
    QList<QPointer<QMenu>> m_watchedMenus;
    QSet<const QMenu*> m_open;
    QSet<int> m_changedLayouts;
    QSet<int> m_changedItems;
    bool m_sendQueued = false;
    QHash<qint64, QByteArray> m_pngs;
    int m_encodedImages = 0;
};

// Qt's tray icon exports its context menu from a bus connection of its own, which the client's exporter
// serves in place of Qt's own export: the connection of the latest tray icon of this process, or none.
std::optional<QDBusConnection> qtTrayIconConnection();

} // namespace platform
