// A call to the tray icon as a host (or any program) may send it: the input names a member and describes
// its arguments, which are marshalled and sent over a private peer-to-peer bus, received as the click
// monitor receives them, and read as it reads them. Only two int32 for Activate and ContextMenu and one
// string for ProvideXdgActivationToken are read, and read as sent; every other call is ignored.

#include "FuzzSupport.h"

#include "platform/StatusBar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <optional>

using platform::HostCall;

namespace {

using fuzz::Input;

QVariant argument(Input& in) {
    switch (in.byte() % 10) {
    case 0:
        return in.number<int>();
    case 1:
        return in.number<uint>();
    case 2:
        return QVariant::fromValue(in.number<short>());
    case 3:
        return in.number<qlonglong>();
    case 4:
        return in.number<double>();
    case 5:
        return bool(in.byte() & 1);
    case 6:
        return in.text();
    case 7:
        return QVariant::fromValue(QDBusVariant(in.number<int>()));
    case 8:
        return QVariant::fromValue(QDBusVariant(in.text()));
    default:
        return QStringList{in.text()};
    }
}

fuzz::PeerBus* peers = nullptr;

// Listens where the icon is, as the click monitor does.
class Receiver : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        peers->received = message;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLogging();
    fuzz::application();
    static Receiver receiver;
    peers = new fuzz::PeerBus([](QDBusConnection& receiving) {
        receiving.registerVirtualObject(QStringLiteral("/StatusNotifierItem"), &receiver);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    static const char* const members[] = {"Activate", "ContextMenu", "ProvideXdgActivationToken", "Scroll"};
    const QString member = QString::fromLatin1(members[in.byte() % 4]);
    QDBusMessage call = QDBusMessage::createMethodCall(QString(), QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.kde.StatusNotifierItem"), member);
    QVariantList sent;
    for (int n = in.byte() % 4; n > 0; --n) {
        sent << argument(in);
    }
    call.setArguments(sent);
    const std::optional<QDBusMessage> received = peers->roundTrip(call);
    if (!received) {
        return 0;
    }
    const std::optional<HostCall> read = platform::readHostCall(received->member(), received->arguments());

    // The wire's own word on the types is the rule.
    const QString signature = received->signature();
    const bool position = (member == QLatin1String("Activate") || member == QLatin1String("ContextMenu")) &&
                          signature == QLatin1String("ii");
    const bool token =
        member == QLatin1String("ProvideXdgActivationToken") && signature == QLatin1String("s");
    FUZZ_CHECK(read.has_value() == (position || token));
    if (position) {
        FUZZ_CHECK(read->kind == (member == QLatin1String("Activate") ? HostCall::Kind::activate
                                                                      : HostCall::Kind::contextMenu));
        FUZZ_CHECK(read->position == QPoint(sent[0].toInt(), sent[1].toInt()));
    }
    if (token) {
        FUZZ_CHECK(read->kind == HostCall::Kind::activationToken && read->token == sent[0].toString());
    }
    return 0;
}
