#include "platform/DBusMenuExporter.h"

#include "platform/UserAction.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace platform {

// One level of a layout as GetLayout writes it: an entry (the root for none) with its properties and, to
// the depth left, the entries of its submenu. Small enough for a QVariant to hold without allocating: the
// exporter and the names asked for are the writer's (DBusMenuMarshalling::context).
struct MenuLayout {
    QAction* item = nullptr;
    int depth = 0;
};
// One entry's properties, as GetGroupProperties and ItemsPropertiesUpdated write them.
struct EntryProperties {
    QAction* item = nullptr;
};
// Properties an entry no longer has.
struct RemovedProperties {
    int id = 0;
    QStringList names;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::MenuLayout)
Q_DECLARE_METATYPE(platform::EntryProperties)
Q_DECLARE_METATYPE(platform::RemovedProperties)

namespace platform {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString menuInterface = QString::fromLatin1(DBusMenuExporter::interfaceName);
const QString kLabel = QStringLiteral("label");
const QString kEnabled = QStringLiteral("enabled");
const QString kVisible = QStringLiteral("visible");
const QString kType = QStringLiteral("type");
const QString kSeparator = QStringLiteral("separator");
const QString kChildrenDisplay = QStringLiteral("children-display");
const QString kSubmenu = QStringLiteral("submenu");
const QString kToggleType = QStringLiteral("toggle-type");
const QString kToggleState = QStringLiteral("toggle-state");
const QString kIconName = QStringLiteral("icon-name");
const QString kIconData = QStringLiteral("icon-data");
const QString kAccessibleDesc = QStringLiteral("accessible-desc");

// The largest an exported image is; hosts draw menu images at 16 to 24 pixels.
constexpr QSize largestImage(64, 64);
// Encoded images of icons no longer shown are dropped past this many.
constexpr qsizetype keptImages = 256;

// Qt marks a mnemonic with "&" and writes "&&" for an ampersand; dbusmenu marks it with "_" and writes "__"
// for an underscore. Only the first mnemonic counts in either. Without `marks`, the text as it shows.
QString labelOf(const QString& text, bool marks = true) {
    QString label;
    label.reserve(text.size());
    bool marked = !marks;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
            if (text.at(i) == QLatin1Char('&')) {
                label += QLatin1Char('&');
                continue;
            }
            if (!marked) {
                label += QLatin1Char('_');
                marked = true;
            }
        }
        if (text.at(i) == QLatin1Char('_') && marks) {
            label += QLatin1Char('_');
        }
        label += text.at(i);
    }
    return label;
}

quint32 crc32(const char* data, qsizetype size, quint32 crc = 0) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> values{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            values[n] = c;
        }
        return values;
    }();
    crc = ~crc;
    for (qsizetype i = 0; i < size; ++i) {
        crc = table[(crc ^ static_cast<quint8>(data[i])) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data) {
    uchar length[4];
    qToBigEndian(static_cast<quint32>(data.size()), length);
    png.append(reinterpret_cast<const char*>(length), 4);
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data);
    uchar crc[4];
    qToBigEndian(crc32(png.constData() + start, png.size() - start), crc);
    png.append(reinterpret_cast<const char*>(crc), 4);
}

bool hasArguments(const QDBusMessage& message, std::initializer_list<QMetaType> types) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() != qsizetype(types.size())) {
        return false;
    }
    qsizetype i = 0;
    for (const QMetaType& type : types) {
        const QMetaType given = arguments.at(i++).metaType();
        // Arrays other than of strings and bytes arrive unread.
        if (given != type && given != QMetaType::fromType<QDBusArgument>()) {
            return false;
        }
    }
    return true;
}

void replyInvalid(const QDBusMessage& message, const QDBusConnection& connection) {
    connection.send(
        message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Unexpected arguments")));
}

} // namespace

// Writes layouts and properties straight from the menus into the message, no copy between.
struct DBusMenuMarshalling {
    struct Context {
        DBusMenuExporter* exporter = nullptr;
        QStringList names; // empty: every property
        bool defaults = false;
    };
    // Set while a reply or signal is written, on the GUI thread; null while Qt works out the signatures.
    static inline const Context* context = nullptr;

    static void writeProperties(QDBusArgument& argument, QAction* item) {
        argument.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
        if (context) {
            const auto put = [&argument](const QString& name, const QVariant& value) {
                if (!context->names.isEmpty() && !context->names.contains(name)) {
                    return;
                }
                argument.beginMapEntry();
                argument << name << QDBusVariant(value);
                argument.endMapEntry();
            };
            if (item) {
                context->exporter->forEachProperty(item, context->defaults, put);
            } else {
                put(kChildrenDisplay, kSubmenu);
            }
        }
        argument.endMap();
    }
    static int idOf(QAction* item) { return context && item ? context->exporter->idOf(item) : 0; }

    static void write(QDBusArgument& argument, const MenuLayout& layout) {
        argument.beginStructure();
        argument << idOf(layout.item);
        writeProperties(argument, layout.item);
        argument.beginArray(QMetaType::fromType<QDBusVariant>());
        QMenu* menu = !context      ? nullptr
                      : layout.item ? layout.item->menu()
                                    : context->exporter->m_root.data();
        if (menu && layout.depth != 0) {
            for (QAction* child : menu->actions()) {
                argument << QDBusVariant(QVariant::fromValue(MenuLayout{child, layout.depth - 1}));
            }
        }
        argument.endArray();
        argument.endStructure();
    }
    static void write(QDBusArgument& argument, const EntryProperties& entry) {
        argument.beginStructure();
        argument << idOf(entry.item);
        writeProperties(argument, entry.item);
        argument.endStructure();
    }
};

QDBusArgument& operator<<(QDBusArgument& argument, const MenuLayout& layout) {
    DBusMenuMarshalling::write(argument, layout);
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const EntryProperties& entry) {
    DBusMenuMarshalling::write(argument, entry);
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const RemovedProperties& removed) {
    argument.beginStructure();
    argument << removed.id << removed.names;
    argument.endStructure();
    return argument;
}
// Only ever sent: nothing reads them back.
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuLayout&) {
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, EntryProperties&) {
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, RemovedProperties&) {
    return argument;
}

DBusMenuExporter::DBusMenuExporter(HostCheck isHost, QObject* parent)
    : QDBusVirtualObject(parent), m_isHost(std::move(isHost)) {
    static const bool registered = [] {
        qDBusRegisterMetaType<MenuLayout>();
        qDBusRegisterMetaType<EntryProperties>();
        qDBusRegisterMetaType<QList<EntryProperties>>();
        qDBusRegisterMetaType<RemovedProperties>();
        qDBusRegisterMetaType<QList<RemovedProperties>>();
        return true;
    }();
    Q_UNUSED(registered);
}

DBusMenuExporter::~DBusMenuExporter() {
    for (const QPointer<QMenu>& menu : std::as_const(m_watchedMenus)) {
        if (menu) {
            menu->removeEventFilter(this);
        }
    }
    if (m_connection && m_connection->objectRegisteredAt(m_path) == this) {
        m_connection->unregisterObject(m_path);
    }
}

void DBusMenuExporter::setMenu(QMenu* menu) {
    if (m_root == menu) {
        return;
    }
    for (const QPointer<QMenu>& watched : std::as_const(m_watchedMenus)) {
        if (watched) {
            watched->removeEventFilter(this);
        }
    }
    m_watched.clear();
    m_watchedMenus.clear();
    m_open.clear();
    m_changedItems.clear();
    m_changedLayouts.clear();
    m_root = menu;
    m_changedLayouts.insert(0);
    changed();
}

bool DBusMenuExporter::serve(const QDBusConnection& connection, const QString& path) {
    if (!connection.isConnected()) {
        return false;
    }
    QDBusConnection bus = connection;
    if (bus.objectRegisteredAt(path) == this) {
        return true;
    }
    if (m_connection && m_connection->isConnected() && m_connection->objectRegisteredAt(m_path) == this) {
        m_connection->unregisterObject(m_path);
    }
    bus.unregisterObject(path);
    if (!bus.registerVirtualObject(path, this, QDBusConnection::SingleNode)) {
        return false;
    }
    m_connection = bus;
    m_path = path;
    // A host may have read what stood there before.
    announceLayout();
    return true;
}

void DBusMenuExporter::announceLayout() {
    m_changedLayouts.insert(0);
    changed();
}

int DBusMenuExporter::idOf(QAction* item) {
    const auto found = m_ids.constFind(item);
    if (found != m_ids.cend() && m_items.value(*found) == item) {
        return *found;
    }
    // Entries come and go as submenus fill and empty: the ids of those gone are forgotten now and then.
    if (m_items.size() >= m_purgeAt) {
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it->isNull()) {
                it = m_items.erase(it);
            } else {
                ++it;
            }
        }
        m_ids.clear();
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
            m_ids.insert(it->data(), it.key());
        }
        m_purgeAt = std::max<qsizetype>(1024, 2 * m_items.size());
    }
    const int id = m_nextId++;
    m_ids.insert(item, id);
    m_items.insert(id, item);
    return id;
}

QMenu* DBusMenuExporter::menuOf(int id) const {
    if (id == 0) {
        return m_root;
    }
    const QAction* item = m_items.value(id);
    return item ? item->menu() : nullptr;
}

int DBusMenuExporter::idOfMenu(QMenu* menu) {
    return menu == m_root ? 0 : idOf(menu->menuAction());
}

void DBusMenuExporter::watch(QMenu* menu, int depth) {
    if (!menu || depth == 0) {
        return;
    }
    if (!m_watched.contains(menu)) {
        m_watched.insert(menu, idOfMenu(menu));
        m_watchedMenus.append(menu);
        menu->installEventFilter(this);
    }
    for (QAction* item : menu->actions()) {
        if (QMenu* submenu = item->menu()) {
            watch(submenu, depth - 1);
        }
    }
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ActionAdded || type == QEvent::ActionRemoved || type == QEvent::ActionChanged) {
        // Looked up as a plain object: the menu may be in its destructor.
        const auto menu = m_watched.constFind(static_cast<const QMenu*>(watched));
        if (menu == m_watched.cend()) {
            // not one the host has read
        } else if (type != QEvent::ActionChanged) {
            m_changedLayouts.insert(*menu);
            changed();
        } else if (const auto found = m_ids.constFind(static_cast<QActionEvent*>(event)->action());
                   found != m_ids.cend()) {
            m_changedItems.insert(*found);
            changed();
        }
    }
    return QDBusVirtualObject::eventFilter(watched, event);
}

template <class Put>
void DBusMenuExporter::forEachProperty(QAction* item, bool defaults, Put&& put) {
    if (item->isSeparator()) {
        put(kType, kSeparator);
    } else {
        put(kLabel, labelOf(item->text()));
        // GTK hosts name an entry for screen readers once, from its first label, and follow only this
        // property after: without it a changed label is read as it was.
        put(kAccessibleDesc, labelOf(item->text(), false));
        if (defaults || !item->isEnabled()) {
            put(kEnabled, item->isEnabled());
        }
        if (item->menu()) {
            put(kChildrenDisplay, kSubmenu);
        }
        if (item->isCheckable()) {
            const bool exclusive = item->actionGroup() && item->actionGroup()->isExclusive();
            put(kToggleType, exclusive ? QStringLiteral("radio") : QStringLiteral("checkmark"));
            put(kToggleState, item->isChecked() ? 1 : 0);
        }
        const QIcon icon = item->icon();
        if (!icon.isNull()) {
            if (!icon.name().isEmpty()) {
                put(kIconName, icon.name());
            } else {
                put(kIconData, pngOf(icon));
            }
        }
    }
    if (defaults || !item->isVisible()) {
        put(kVisible, item->isVisible());
    }
}

const QByteArray& DBusMenuExporter::pngOf(const QIcon& icon) {
    const qint64 key = icon.cacheKey();
    if (const auto found = m_pngs.constFind(key); found != m_pngs.cend()) {
        return *found;
    }
    if (m_pngs.size() >= keptImages) {
        m_pngs.clear();
    }
    ++m_encodedImages;
    return *m_pngs.insert(key, encodePng(icon.pixmap(largestImage).toImage()));
}

QByteArray DBusMenuExporter::encodePng(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const int width = rgba.width();
    const int height = rgba.height();
    QByteArray header(13, '\0');
    qToBigEndian(static_cast<quint32>(width), header.data());
    qToBigEndian(static_cast<quint32>(height), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 6; // red, green, blue and alpha
    // Each row after a filter byte of none; qCompress writes a zlib stream behind a length of its own.
    QByteArray rows;
    rows.reserve(qsizetype(height) * (1 + 4 * qsizetype(width)));
    for (int y = 0; y < height; ++y) {
        rows.append('\0');
        rows.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), 4 * qsizetype(width));
    }
    const QByteArray compressed = qCompress(rows, 9).mid(4);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

QString DBusMenuExporter::introspect(const QString&) const {
    return QStringLiteral(
        "<interface name=\"com.canonical.dbusmenu\">"
        "<property name=\"Version\" type=\"u\" access=\"read\"/>"
        "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
        "<property name=\"Status\" type=\"s\" access=\"read\"/>"
        "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
        "<method name=\"GetLayout\"><arg type=\"i\" name=\"parentId\" direction=\"in\"/>"
        "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>"
        "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
        "<arg type=\"u\" name=\"revision\" direction=\"out\"/>"
        "<arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/></method>"
        "<method name=\"GetGroupProperties\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
        "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
        "<arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/></method>"
        "<method name=\"GetProperty\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
        "<arg type=\"s\" name=\"name\" direction=\"in\"/>"
        "<arg type=\"v\" name=\"value\" direction=\"out\"/></method>"
        "<method name=\"Event\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
        "<arg type=\"s\" name=\"eventId\" direction=\"in\"/><arg type=\"v\" name=\"data\" direction=\"in\"/>"
        "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>"
        "<method name=\"EventGroup\"><arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>"
        "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
        "<method name=\"AboutToShow\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
        "<arg type=\"b\" name=\"needUpdate\" direction=\"out\"/></method>"
        "<method name=\"AboutToShowGroup\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
        "<arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>"
        "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
        "<signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\" name=\"updatedProps\"/>"
        "<arg type=\"a(ias)\" name=\"removedProps\"/></signal>"
        "<signal name=\"LayoutUpdated\"><arg type=\"u\" name=\"revision\"/><arg type=\"i\" name=\"parent\"/>"
        "</signal>"
        "<signal name=\"ItemActivationRequested\"><arg type=\"i\" name=\"id\"/>"
        "<arg type=\"u\" name=\"timestamp\"/></signal>"
        "</interface>");
}

bool DBusMenuExporter::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) {
        return false;
    }
    // Any program can reach the icon's connection; the menu's entries run what the user chose in the tray.
    if (!m_isHost || !m_isHost(message.service())) {
        connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                 QStringLiteral("Only the tray's host may use this menu")));
        return true;
    }
    const QString& member = message.member();
    if (message.interface() == propertiesInterface) {
        replyBusProperties(message, connection);
        return true;
    }
    if (!message.interface().isEmpty() && message.interface() != menuInterface) {
        return false;
    }
    const QVariantList arguments = message.arguments();
    constexpr QMetaType integer = QMetaType::fromType<int>();
    constexpr QMetaType text = QMetaType::fromType<QString>();
    constexpr QMetaType texts = QMetaType::fromType<QStringList>();
    if (member == QLatin1String("GetLayout")) {
        hasArguments(message, {integer, integer, texts}) ? replyLayout(message, connection)
                                                         : replyInvalid(message, connection);
    } else if (member == QLatin1String("GetGroupProperties")) {
        hasArguments(message, {QMetaType::fromType<QDBusArgument>(), texts})
            ? replyProperties(message, connection)
            : replyInvalid(message, connection);
    } else if (member == QLatin1String("GetProperty")) {
        hasArguments(message, {integer, text}) ? replyProperty(message, connection)
                                               : replyInvalid(message, connection);
    } else if (member == QLatin1String("Event")) {
        if (!hasArguments(
                message, {integer, text, QMetaType::fromType<QDBusVariant>(), QMetaType::fromType<uint>()})) {
            replyInvalid(message, connection);
            return true;
        }
        // Answered first: what the entry does (a window, a dialog) keeps no host waiting.
        connection.send(message.createReply());
        handleHostEvent(arguments.at(0).toInt(), arguments.at(1).toString());
    } else if (member == QLatin1String("EventGroup")) {
        if (!hasArguments(message, {QMetaType::fromType<QDBusArgument>()})) {
            replyInvalid(message, connection);
            return true;
        }
        QList<std::pair<int, QString>> events;
        const QDBusArgument list = arguments.at(0).value<QDBusArgument>();
        if (list.currentSignature() != QLatin1String("a(isvu)")) {
            replyInvalid(message, connection);
            return true;
        }
        list.beginArray();
        while (!list.atEnd()) {
            int id = 0;
            QString eventId;
            QDBusVariant data;
            uint timestamp = 0;
            list.beginStructure();
            list >> id >> eventId >> data >> timestamp;
            list.endStructure();
            events.append({id, eventId});
        }
        list.endArray();
        QList<int> unknown;
        for (const auto& [id, eventId] : events) {
            if (id != 0 && !m_items.value(id)) {
                unknown.append(id);
            }
        }
        connection.send(message.createReply(QVariant::fromValue(unknown)));
        for (const auto& [id, eventId] : events) {
            handleHostEvent(id, eventId);
        }
    } else if (member == QLatin1String("AboutToShow")) {
        if (!hasArguments(message, {integer})) {
            replyInvalid(message, connection);
            return true;
        }
        connection.send(message.createReply(QVariant(opened(arguments.at(0).toInt()))));
    } else if (member == QLatin1String("AboutToShowGroup")) {
        const QDBusArgument ids = arguments.value(0).value<QDBusArgument>();
        if (!hasArguments(message, {QMetaType::fromType<QDBusArgument>()}) ||
            ids.currentSignature() != QLatin1String("ai")) {
            replyInvalid(message, connection);
            return true;
        }
        QList<int> updated;
        QList<int> unknown;
        for (const int id : qdbus_cast<QList<int>>(ids)) {
            if (!menuOf(id)) {
                unknown.append(id);
            } else if (opened(id)) {
                updated.append(id);
            }
        }
        connection.send(message.createReply({QVariant::fromValue(updated), QVariant::fromValue(unknown)}));
    } else {
        return false;
    }
    return true;
}

void DBusMenuExporter::replyLayout(const QDBusMessage& message, const QDBusConnection& connection) {
    const QVariantList arguments = message.arguments();
    const int id = arguments.at(0).toInt();
    const int depth = std::max(-1, arguments.at(1).toInt());
    QAction* item = id == 0 ? nullptr : m_items.value(id).data();
    if (id != 0 && !item) {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such entry")));
        return;
    }
    watch(item ? item->menu() : m_root.data(), depth);
    const DBusMenuMarshalling::Context context{this, arguments.at(2).toStringList(), false};
    DBusMenuMarshalling::context = &context;
    connection.send(
        message.createReply({QVariant::fromValue(m_revision), QVariant::fromValue(MenuLayout{item, depth})}));
    DBusMenuMarshalling::context = nullptr;
}

void DBusMenuExporter::replyProperties(const QDBusMessage& message, const QDBusConnection& connection) {
    const QVariantList arguments = message.arguments();
    const QDBusArgument ids = arguments.at(0).value<QDBusArgument>();
    if (ids.currentSignature() != QLatin1String("ai")) {
        replyInvalid(message, connection);
        return;
    }
    QList<EntryProperties> entries;
    for (const int id : qdbus_cast<QList<int>>(ids)) {
        if (QAction* item = m_items.value(id)) {
            entries.append({item});
        }
    }
    const DBusMenuMarshalling::Context context{this, arguments.at(1).toStringList(), true};
    DBusMenuMarshalling::context = &context;
    connection.send(message.createReply(QVariant::fromValue(entries)));
    DBusMenuMarshalling::context = nullptr;
}

void DBusMenuExporter::replyProperty(const QDBusMessage& message, const QDBusConnection& connection) {
    const QVariantList arguments = message.arguments();
    QAction* item = m_items.value(arguments.at(0).toInt());
    const QString name = arguments.at(1).toString();
    QVariant value;
    if (item) {
        forEachProperty(item, true, [&](const QString& property, const QVariant& found) {
            if (property == name) {
                value = found;
            }
        });
    }
    connection.send(value.isValid() ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                                    : message.createErrorReply(QDBusError::InvalidArgs,
                                                               QStringLiteral("No such property")));
}

void DBusMenuExporter::replyBusProperties(const QDBusMessage& message, const QDBusConnection& connection) {
    QVariantMap properties{
        {QStringLiteral("Version"), QVariant::fromValue(3u)},
        {QStringLiteral("TextDirection"),
         QLocale().textDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr")},
        {QStringLiteral("Status"), QStringLiteral("normal")},
        {QStringLiteral("IconThemePath"), QStringList()},
    };
    const QVariantList arguments = message.arguments();
    const bool ours = !arguments.isEmpty() && arguments.at(0).toString() == menuInterface;
    if (message.member() == QLatin1String("GetAll") && arguments.size() == 1) {
        connection.send(message.createReply(QVariant::fromValue(ours ? properties : QVariantMap())));
    } else if (message.member() == QLatin1String("Get") && arguments.size() == 2 && ours &&
               properties.contains(arguments.at(1).toString())) {
        connection.send(message.createReply(
            QVariant::fromValue(QDBusVariant(properties.value(arguments.at(1).toString())))));
    } else {
        connection.send(
            message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such property or access")));
    }
}

bool DBusMenuExporter::opened(int id) {
    QPointer<QMenu> menu = menuOf(id);
    if (!menu) {
        return false;
    }
    // What the menu's owner does now (fills it) comes with the layout the host asks for next.
    watch(menu, 1);
    m_open.insert(menu);
    emit menu->aboutToShow();
    if (!menu || !m_changedLayouts.remove(id)) {
        return false;
    }
    ++m_revision;
    return true;
}

bool DBusMenuExporter::handleHostEvent(int id, const QString& eventId) {
    if (eventId == QLatin1String("clicked")) {
        QPointer<QAction> item = id == 0 ? nullptr : m_items.value(id);
        if (item && !item->menu() && item->isEnabled() && item->isVisible()) {
            const UserAction click;
            item->trigger();
        }
        return !item.isNull();
    }
    QPointer<QMenu> menu = menuOf(id);
    if (!menu) {
        return false;
    }
    if (eventId == QLatin1String("opened") && !m_open.contains(menu)) {
        if (opened(id)) {
            m_changedLayouts.insert(id); // no reply carries this one: the host hears it
            changed();
        }
    } else if (eventId == QLatin1String("closed") && m_open.remove(menu)) {
        emit menu->aboutToHide();
    }
    return true;
}

void DBusMenuExporter::changed() {
    if (!m_sendQueued && m_connection) {
        m_sendQueued = true;
        QMetaObject::invokeMethod(this, &DBusMenuExporter::sendChanges, Qt::QueuedConnection);
    }
}

void DBusMenuExporter::sendChanges() {
    m_sendQueued = false;
    if (!m_connection || !m_connection->isConnected()) {
        m_changedLayouts.clear();
        m_changedItems.clear();
        return;
    }
    if (!m_changedLayouts.isEmpty()) {
        ++m_revision;
        // The root's change covers every level.
        const QSet<int> changed = m_changedLayouts.contains(0) ? QSet<int>{0} : m_changedLayouts;
        for (const int id : changed) {
            QDBusMessage signal =
                QDBusMessage::createSignal(m_path, menuInterface, QStringLiteral("LayoutUpdated"));
            signal << m_revision << id;
            m_connection->send(signal);
        }
        m_changedLayouts.clear();
    }
    QList<EntryProperties> updated;
    QList<RemovedProperties> removed;
    for (const int id : std::as_const(m_changedItems)) {
        if (QAction* item = m_items.value(id)) {
            updated.append({item});
            if (item->icon().isNull()) {
                removed.append({id, {kIconData, kIconName}});
            }
        }
    }
    m_changedItems.clear();
    if (updated.isEmpty()) {
        return;
    }
    const DBusMenuMarshalling::Context context{this, {}, true};
    DBusMenuMarshalling::context = &context;
    QDBusMessage signal =
        QDBusMessage::createSignal(m_path, menuInterface, QStringLiteral("ItemsPropertiesUpdated"));
    signal << QVariant::fromValue(updated) << QVariant::fromValue(removed);
    m_connection->send(signal);
    DBusMenuMarshalling::context = nullptr;
}

std::optional<QDBusConnection> qtTrayIconConnection() {
    // Qt names the connection of its n-th tray icon "org.kde.StatusNotifierItem-<pid>-<n>", and numbers
    // only grow: the search goes on from the last one found.
    static int searchFrom = 1;
    const QString name =
        QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid());
    std::optional<QDBusConnection> found;
    const int from = searchFrom;
    for (int n = from; n < from + 32; ++n) {
        QDBusConnection connection(name.arg(n));
        if (connection.isConnected()) {
            found = connection;
            searchFrom = n;
        }
    }
    return found;
}

} // namespace platform
