#include "sdk/StoredState.h"

#include "platform/AtomicFile.h"
#include "platform/FileAccess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

Q_DECLARE_LOGGING_CATEGORY(lcSdk)

namespace sdk {

namespace {

using json = nlohmann::json;

// The layout written since values are kept only when the user set them; a file without one is of the
// earlier layout, which held every value.
constexpr int kLayout = 2;

struct NotAState {
    QString why;
};

[[noreturn]] void refuse(const QString& why) {
    throw NotAState{why};
}

const json& memberOf(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        refuse(QStringLiteral("no \"%1\"").arg(QLatin1String(key)));
    }
    return *found;
}

const json& expect(const json& value, bool is, const char* what) {
    if (!is) {
        refuse(QStringLiteral("%1 expected").arg(QLatin1String(what)));
    }
    return value;
}

// Typed reads, each refusing a value of another type.
void read(const json& value, bool& out) {
    out = expect(value, value.is_boolean(), "a Boolean").get<bool>();
}
void read(const json& value, QString& out) {
    out = QString::fromStdString(expect(value, value.is_string(), "a text").get<std::string>());
}
void read(const json& value, QStringList& out) {
    for (const json& item : expect(value, value.is_array(), "a list")) {
        read(item, out.emplace_back());
    }
}
void read(const json& value, QList<PDWiFiNetwork>& out) {
    for (const json& item : expect(value, value.is_array(), "a list")) {
        PDWiFiNetwork& network = out.emplace_back();
        expect(item, item.is_object(), "a network");
        read(memberOf(item, "ssid"), network.ssid);
        read(memberOf(item, "bssid"), network.bssid);
    }
}
void read(const json& value, StoredSession& out) {
    expect(value, value.is_object(), "a session");
    read(memberOf(value, "signedIn"), out.signedIn);
    read(memberOf(value, "fastLoginAvailable"), out.fastLoginAvailable);
    read(memberOf(value, "softLogout"), out.softLogout);
}
template <class T>
void read(const json& value, UserValue<T>& out) {
    expect(value, value.is_object(), "a value set by the user");
    read(memberOf(value, "user"), out.user);
    read(memberOf(value, "workspace"), out.workspace);
}
template <class T>
void readIfThere(const json& object, const char* key, std::optional<UserValue<T>>& out) {
    if (const auto found = object.find(key); found != object.end()) {
        read(*found, out.emplace());
    }
}

json write(bool value) {
    return value;
}
json write(const QString& text) {
    return text.toStdString();
}
json write(const QStringList& texts) {
    json list = json::array();
    for (const QString& text : texts) {
        list.push_back(write(text));
    }
    return list;
}
json write(const QList<PDWiFiNetwork>& networks) {
    json list = json::array();
    for (const PDWiFiNetwork& network : networks) {
        list.push_back({{"ssid", write(network.ssid)}, {"bssid", write(network.bssid)}});
    }
    return list;
}
json write(const StoredSession& session) {
    return {{"signedIn", session.signedIn},
            {"fastLoginAvailable", session.fastLoginAvailable},
            {"softLogout", session.softLogout}};
}
template <class T>
json write(const UserValue<T>& value) {
    return {{"user", write(value.user)}, {"workspace", write(value.workspace)}};
}
template <class T>
void writeIfThere(json& object, const char* key, const std::optional<UserValue<T>>& value) {
    if (value) {
        object[key] = write(*value);
    }
}

// The user's value when it differs from the workspace's, with the workspace's beside it.
template <class T>
std::optional<UserValue<T>> ifDifferent(const T& user, const T& workspace) {
    return user == workspace ? std::nullopt : std::optional(UserValue<T>{user, workspace});
}

StoredState fromLayout(const json& stored) {
    StoredState state;
    readIfThere(stored, "session", state.session);
    if (const auto switches = stored.find("settings"); switches != stored.end()) {
        expect(*switches, switches->is_object(), "settings");
        for (const SettingSwitch& setting : kSettingSwitches) {
            if (const auto value = switches->find(setting.name); value != switches->end()) {
                read(*value, state.switches[setting.name]);
            }
        }
    }
    readIfThere(stored, "trustedNetworks", state.trustedNetworks);
    readIfThere(stored, "useAutomaticNetwork", state.useAutomaticNetwork);
    readIfThere(stored, "currentNetworkId", state.currentNetworkId);
    readIfThere(stored, "favoriteIds", state.favoriteIds);
    readIfThere(stored, "lastUsedIds", state.lastUsedIds);
    return state;
}

// The earlier layout's value at `key`, kept when it differs from the workspace file's.
template <class T>
std::optional<UserValue<T>> earlierValue(const json& stored, const char* key, const T& inFile) {
    T user{};
    read(memberOf(stored, key), user);
    return ifDifferent(user, inFile);
}

// The earlier layout held every value, the workspace's among them; what differs from the workspace is the
// best sign of what the user set. Its protocol was a second copy of the client's choice and is dropped.
StoredState fromEarlierLayout(const json& stored, const Workspace& workspace) {
    const UserSide file = workspaceSide(workspace);
    StoredState state;
    state.session = earlierValue(stored, "session", file.session);
    const json& switches = memberOf(stored, "settings");
    expect(switches, switches.is_object(), "settings");
    for (const SettingSwitch& setting : kSettingSwitches) {
        if (switches.contains(setting.name)) {
            if (const auto kept = earlierValue(switches, setting.name, file.switches.at(setting.name))) {
                state.switches[setting.name] = *kept;
            }
        }
    }
    if (stored.contains("trustedNetworks")) {
        state.trustedNetworks = earlierValue(stored, "trustedNetworks", file.trustedNetworks);
    }
    expect(stored, memberOf(stored, "vpnProtocol").is_number_integer(), "a protocol number");
    state.useAutomaticNetwork = earlierValue(stored, "useAutomaticNetwork", file.useAutomaticNetwork);
    state.currentNetworkId = earlierValue(stored, "currentNetworkId", file.currentNetworkId);
    state.favoriteIds = earlierValue(stored, "favoriteIds", file.favoriteIds);
    state.lastUsedIds = earlierValue(stored, "lastUsedIds", file.lastUsedIds);
    return state;
}

void setAside(const QString& path, const QString& why) {
    const QString aside = platform::setAside(path, u".damaged-");
    qCWarning(lcSdk).noquote() << QStringLiteral(
                                      "The kept state %1 %2 and %3; the workspace file's values hold")
                                      .arg(path, why,
                                           aside.isEmpty() ? QStringLiteral("could not be set aside")
                                                           : QStringLiteral("was set aside as ") + aside);
}

bool isLink(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Nothing the folder holds is followed elsewhere: its links go as entries (the folder itself when it is
// one), never read or written through; the writer's temporaries left by a kill go too.
void tidyFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    for (const QString& link : {folder, path}) {
        if (isLink(link)) {
            qCWarning(lcSdk).noquote()
                << "The kept state's" << link
                << "is a link; it is removed and nothing it points to is read or written";
        }
    }
    const QString temporaries = platform::AtomicFile::temporaryNameFilter(QStringLiteral("*.json"));
    for (const QString& name :
         platform::ownFolderEntries(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (QDir::match(temporaries, name)) {
            QFile::remove(folder + QLatin1Char('/') + name);
        }
    }
}

} // namespace

UserSide workspaceSide(const Workspace& workspace) {
    UserSide side;
    side.session = {workspace.session.signedIn, workspace.session.fastLoginAvailable,
                    workspace.session.softLogout};
    for (const SettingSwitch& setting : kSettingSwitches) {
        side.switches[setting.name] = (workspace.settings.*setting.member).value;
    }
    side.trustedNetworks = workspace.settings.trustedNetworksList.value;
    side.currentNetworkId = workspace.currentNetworkId;
    side.favoriteIds = workspace.favoriteIds;
    side.lastUsedIds = workspace.lastUsedIds;
    return side;
}

QString storedStateDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/veltrix-sdk");
}

QString storedStatePath(const Workspace& workspace) {
    if (workspace.tenant.id.isEmpty()) {
        return {};
    }
    // Named by the tenant, so another file describing the same workspace finds it and another one does not;
    // hashed, so that no tenant text makes a path of its own.
    const QByteArray key =
        QCryptographicHash::hash(workspace.tenant.id.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return storedStateDirectory() + QLatin1Char('/') + QString::fromLatin1(key) + QStringLiteral(".json");
}

std::optional<StoredState> parseStoredState(const QByteArray& text, const Workspace& workspace,
                                            QString* problem) {
    try {
        const json stored = json::parse(text.constData(), text.constData() + text.size());
        if (text.contains('\0')) {
            refuse(QStringLiteral("text after the value")); // the parser takes a NUL byte for the end
        }
        expect(stored, stored.is_object(), "an object");
        const auto layout = stored.find("layout");
        if (layout == stored.end()) {
            return fromEarlierLayout(stored, workspace);
        }
        if (!layout->is_number_integer() || layout->get<std::int64_t>() != kLayout) {
            refuse(QStringLiteral("an unknown layout"));
        }
        return fromLayout(stored);
    } catch (const json::exception& error) {
        if (problem) {
            *problem = QString::fromUtf8(error.what()).left(200);
        }
    } catch (const NotAState& refusal) {
        if (problem) {
            *problem = refusal.why;
        }
    }
    return std::nullopt;
}

QByteArray storedStateText(const StoredState& state) {
    json stored = {{"layout", kLayout}};
    writeIfThere(stored, "session", state.session);
    if (!state.switches.empty()) {
        json switches = json::object();
        for (const auto& [name, value] : state.switches) {
            switches[name] = write(value);
        }
        stored["settings"] = switches;
    }
    writeIfThere(stored, "trustedNetworks", state.trustedNetworks);
    writeIfThere(stored, "useAutomaticNetwork", state.useAutomaticNetwork);
    writeIfThere(stored, "currentNetworkId", state.currentNetworkId);
    writeIfThere(stored, "favoriteIds", state.favoriteIds);
    writeIfThere(stored, "lastUsedIds", state.lastUsedIds);
    return QByteArray::fromStdString(stored.dump(2)) + '\n';
}

StoredStateRead readStoredState(const QString& path, const Workspace& workspace) {
    if (path.isEmpty()) {
        return {};
    }
    tidyFolder(path);
    using Outcome = platform::RegularFileRead::Outcome;
    const platform::RegularFileRead file =
        platform::readRegularFile(path, kMaxStoredStateBytes, platform::Links::refuse);
    if (file.outcome == Outcome::missing) {
        return {};
    }
    if (file.outcome == Outcome::denied || file.outcome == Outcome::failed) {
        // Perhaps only this process may not read it: not ours to judge, nor to write over.
        qCWarning(lcSdk).noquote() << "The kept state" << path
                                   << "cannot be read (" + file.errorString +
                                          "); it is left as it is and this run keeps nothing";
        return {std::nullopt, false};
    }
    if (!file.ok()) {
        setAside(path, QStringLiteral("is not a state file (") + file.errorString + QLatin1Char(')'));
        return {};
    }
    QString problem;
    std::optional<StoredState> state = parseStoredState(file.bytes, workspace, &problem);
    if (!state) {
        setAside(path, QStringLiteral("is damaged (") + problem + QLatin1Char(')'));
    }
    return {std::move(state), true};
}

bool writeStoredState(const QString& path, const StoredState& state) {
    QString why;
    if (!platform::makePrivateFolder(QFileInfo(path).absolutePath(), &why)) {
        qCWarning(lcSdk).noquote() << "The state cannot be kept: no folder for" << path << ":" << why;
        return false;
    }
    const platform::AtomicWriteResult written =
        platform::writeFileAtomically(path, storedStateText(state), platform::AtomicFile::Mode::ownerOnly);
    if (!written) {
        qCWarning(lcSdk).noquote() << "The state cannot be kept in" << path << ":" << written.errorString;
    }
    return written.ok;
}

void applyStoredState(const StoredState& state, Workspace& workspace) {
    if (state.session) {
        workspace.session.signedIn = state.session->user.signedIn;
        workspace.session.fastLoginAvailable = state.session->user.fastLoginAvailable;
        workspace.session.softLogout = state.session->user.softLogout;
    }
    for (const SettingSwitch& setting : kSettingSwitches) {
        PDSettingBoolItem& item = workspace.settings.*setting.member;
        const auto value = state.switches.find(setting.name);
        if (!item.isEnforced && value != state.switches.end()) {
            item.value = value->second.user;
        }
    }
    if (state.trustedNetworks && !workspace.settings.trustedNetworksList.isEnforced) {
        workspace.settings.trustedNetworksList.value = state.trustedNetworks->user;
    }
    // Ids the workspace no longer has find no network and are left out of the next write.
    if (state.currentNetworkId) {
        workspace.currentNetworkId = state.currentNetworkId->user;
    }
    if (state.favoriteIds) {
        workspace.favoriteIds = state.favoriteIds->user;
    }
    if (state.lastUsedIds) {
        workspace.lastUsedIds = state.lastUsedIds->user;
    }
}

} // namespace sdk
