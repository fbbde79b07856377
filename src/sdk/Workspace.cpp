#include "sdk/Workspace.h"

#include "platform/AsciiChars.h"
#include "platform/Bundle.h"
#include "platform/FileAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <ranges>
#include <span>
#include <stop_token>
#include <string_view>
#include <unordered_map>

Q_DECLARE_LOGGING_CATEGORY(lcSdk)

namespace sdk {

namespace {

using json = nlohmann::json;

// What a message quotes of the file at most: a line's worth, never a whole string of it.
constexpr qsizetype kMaxQuotedCharacters = 80;

struct ParseFailure {
    QString problem;
};

// A text of the file as a message quotes it: kMaxQuotedCharacters at most.
QString quoted(const QString& text) {
    return QLatin1Char('"') +
           (text.size() > kMaxQuotedCharacters ? text.left(kMaxQuotedCharacters - 1) + QStringLiteral("…")
                                               : text) +
           QLatin1Char('"');
}

[[noreturn]] void fail(const QString& path, const QString& problem) {
    throw ParseFailure{path.isEmpty() ? problem : path + QStringLiteral(": ") + problem};
}

QString child(const QString& path, const char* key) {
    return path.isEmpty() ? QString::fromUtf8(key) : path + QLatin1Char('.') + QString::fromUtf8(key);
}

QString element(const QString& path, std::size_t index) {
    return QStringLiteral("%1[%2]").arg(path).arg(index);
}

const char* typeName(const json& value) {
    if (value.is_object())
        return "an object";
    if (value.is_array())
        return "an array";
    if (value.is_string())
        return "a string";
    if (value.is_boolean())
        return "a Boolean";
    if (value.is_number())
        return "a number";
    return "null";
}

[[noreturn]] void wrongType(const QString& path, const char* expected, const json& value) {
    fail(path, QStringLiteral("expected %1, found %2")
                   .arg(QString::fromUtf8(expected), QString::fromUtf8(typeName(value))));
}

// Typed reads of one member; a member that is required and absent is an error, an optional one gives
// the fallback.
const json* member(const json& object, const QString& path, const char* key, bool required) {
    const auto found = object.find(key);
    if (found == object.end()) {
        if (required) {
            fail(child(path, key), QStringLiteral("missing"));
        }
        return nullptr;
    }
    return &*found;
}

const json& objectAt(const json& object, const QString& path, const char* key) {
    const json& value = *member(object, path, key, true);
    if (!value.is_object()) {
        wrongType(child(path, key), "an object", value);
    }
    return value;
}

const json* optionalObject(const json& object, const QString& path, const char* key) {
    const json* value = member(object, path, key, false);
    if (value && !value->is_object()) {
        wrongType(child(path, key), "an object", *value);
    }
    return value;
}

const json* optionalArray(const json& object, const QString& path, const char* key, bool required = false) {
    const json* value = member(object, path, key, required);
    if (value && !value->is_array()) {
        wrongType(child(path, key), "an array", *value);
    }
    return value;
}

QString stringAt(const json& object, const QString& path, const char* key, bool required,
                 const QString& fallback = {}) {
    const json* value = member(object, path, key, required);
    if (!value) {
        return fallback;
    }
    if (!value->is_string()) {
        wrongType(child(path, key), "a string", *value);
    }
    const QString text = QString::fromStdString(value->get_ref<const std::string&>());
    if (required && QStringView(text).trimmed().isEmpty()) {
        fail(child(path, key), QStringLiteral("must not be empty"));
    }
    return text;
}

bool boolAt(const json& object, const QString& path, const char* key, bool fallback = false) {
    const json* value = member(object, path, key, false);
    if (!value) {
        return fallback;
    }
    if (!value->is_boolean()) {
        wrongType(child(path, key), "a Boolean", *value);
    }
    return value->get<bool>();
}

double secondsAt(const json& object, const QString& path, const char* key, double fallback) {
    const json* value = member(object, path, key, false);
    if (!value) {
        return fallback;
    }
    if (!value->is_number()) {
        wrongType(child(path, key), "a number", *value);
    }
    const double seconds = value->get<double>();
    if (!(seconds >= 0 && seconds <= 3600)) {
        fail(child(path, key), QStringLiteral("expected seconds between 0 and 3600"));
    }
    return seconds;
}

QStringList stringList(const json& object, const QString& path, const char* key) {
    QStringList result;
    if (const json* array = optionalArray(object, path, key)) {
        const QString arrayPath = child(path, key);
        for (std::size_t i = 0; i < array->size(); ++i) {
            const json& value = (*array)[i];
            if (!value.is_string()) {
                wrongType(element(arrayPath, i), "a string", value);
            }
            result.append(QString::fromStdString(value.get_ref<const std::string&>()));
        }
    }
    return result;
}

NetworkDefinition parseNetwork(const json& value, const QString& path, bool isPublic) {
    if (!value.is_object()) {
        wrongType(path, "an object", value);
    }
    NetworkDefinition network;
    network.id = stringAt(value, path, "id", true);
    network.name = stringAt(value, path, "name", true);
    network.countryCode = stringAt(value, path, "country", isPublic).toLower();
    if (!network.countryCode.isEmpty() &&
        !(network.countryCode.size() == 2 &&
          std::all_of(network.countryCode.begin(), network.countryCode.end(), platform::isAsciiLetter))) {
        fail(child(path, "country"), QStringLiteral("expected a two-letter country code"));
    }
    network.continent = stringAt(value, path, "continent", isPublic);
    const json& gateway = objectAt(value, path, "gateway");
    // Without a path, as each entry of a list is read first: only a problem needs one.
    const QString gatewayPath = path.isEmpty() ? QStringLiteral("gateway") : child(path, "gateway");
    network.gateway.hostname = stringAt(gateway, gatewayPath, "hostname", true);
    network.gateway.publicAddress = stringAt(gateway, gatewayPath, "publicAddress", true);
    network.gateway.region = stringAt(gateway, gatewayPath, "region", false, network.name);
    network.splitTunneling = boolAt(value, path, "splitTunneling");
    network.dnsFiltering = boolAt(value, path, "dnsFiltering");
    network.privateDNS = boolAt(value, path, "privateDNS");
    return network;
}

// One event of the parser's, as an entry of a list of networks is kept until it ends.
struct Event {
    enum class Kind { value, string, key, startObject, startArray, endObject, endArray };
    Kind kind = Kind::value;
    std::string text; // of a string or a key
    json value;       // of any other value
};

// A network's id as the checks of the lists hash it: with the standard library's string hash, which took a
// fraction of the time Qt's did over 20,000 ids. Each entry's is taken as it is read, while its text is in
// the cache: taken once the lists were read, 100,000 ids took twice as long each as 10,000 did.
struct NetworkId {
    NetworkId(QStringView id)
        : id(id),
          hash(std::hash<std::u16string_view>{}(std::u16string_view(id.utf16(), std::size_t(id.size())))) {}
    NetworkId(const QString& id) : NetworkId(QStringView(id)) {}
    QStringView id;
    std::size_t hash;
    // Ids whose hashes differ are told apart without reading their text.
    friend bool operator==(const NetworkId& a, const NetworkId& b) {
        return a.hash == b.hash && a.id == b.id;
    }
};
std::size_t qHash(const NetworkId& key, std::size_t seed) {
    return key.hash ^ seed;
}

// The texts that networks by the thousand repeat from a small set (countries, continents, regions), each
// made once and shared: copied into every definition, they were three of its seven allocations, fresh memory
// that a file of 100,000 networks faulted in and filled. A file whose texts do not repeat keeps only the
// first kMaxTexts of them.
class SharedTexts {
public:
    enum class Case { asWritten, lower };
    explicit SharedTexts(Case textCase) : m_case(textCase) {}

    QString text(const std::string& utf8) {
        if (const auto found = m_texts.find(std::string_view(utf8)); found != m_texts.end()) {
            return found->second;
        }
        QString made = QString::fromStdString(utf8);
        if (m_case == Case::lower) {
            made = std::move(made).toLower();
        }
        if (m_texts.size() < kMaxTexts) {
            m_texts.emplace(utf8, made);
        }
        return made;
    }

private:
    static constexpr std::size_t kMaxTexts = 4096;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    Case m_case;
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
};

struct NetworkTexts {
    SharedTexts countries{SharedTexts::Case::lower};
    SharedTexts continents{SharedTexts::Case::asWritten};
    SharedTexts regions{SharedTexts::Case::asWritten};
};

// An entry of the usual shape made straight from its events: an object of the members a network has, each
// once and of its type, the gateway an object of its own members. Nothing for any other entry, or one with a
// problem: the tree made of its events says what the entry is.
std::optional<NetworkDefinition> usualNetwork(std::span<const Event> events, bool isPublic,
                                              NetworkTexts& shared) {
    using Kind = Event::Kind;
    enum Member { id, name, country, continent, hostname, publicAddress, region, gateway, members };
    static constexpr std::string_view networkMembers[] = {"id", "name", "country", "continent"};
    static constexpr std::string_view gatewayMembers[] = {"hostname", "publicAddress", "region"};
    static constexpr std::string_view switches[] = {"splitTunneling", "dnsFiltering", "privateDNS"};
    const std::string* texts[members] = {};
    bool seen[members + std::size(switches)] = {};
    bool switchValues[std::size(switches)] = {};
    if (events.size() < 2 || events.front().kind != Kind::startObject ||
        events.back().kind != Kind::endObject) {
        return std::nullopt;
    }
    bool inGateway = false;
    for (std::size_t at = 1; at + 1 < events.size(); at += 2) {
        if (events[at].kind == Kind::endObject && inGateway) {
            inGateway = false;
            --at; // a single event
            continue;
        }
        const Event& key = events[at];
        const Event& value = events[at + 1];
        if (key.kind != Kind::key) {
            return std::nullopt;
        }
        const auto indexIn = [&key](std::span<const std::string_view> names) {
            return std::ranges::find(names, key.text) - names.begin();
        };
        std::size_t member = members;
        if (inGateway) {
            member = std::size_t(hostname + indexIn(gatewayMembers));
            if (member == gateway) {
                return std::nullopt;
            }
        } else if (key.text == "gateway") {
            if (value.kind != Kind::startObject || seen[gateway]) {
                return std::nullopt;
            }
            seen[gateway] = inGateway = true;
            continue;
        } else if (const std::size_t which = std::size_t(indexIn(switches)); which < std::size(switches)) {
            if (value.kind != Kind::value || !value.value.is_boolean() || seen[members + which]) {
                return std::nullopt;
            }
            seen[members + which] = true;
            switchValues[which] = value.value.get<bool>();
            continue;
        } else {
            member = std::size_t(indexIn(networkMembers));
            if (member == std::size(networkMembers)) {
                return std::nullopt;
            }
        }
        if (value.kind != Kind::string || seen[member]) {
            return std::nullopt;
        }
        seen[member] = true;
        texts[member] = &value.text;
    }
    if (inGateway || !seen[gateway]) {
        return std::nullopt;
    }
    const auto text = [&texts](Member member) {
        return texts[member] ? QString::fromStdString(*texts[member]) : QString();
    };
    const auto sharedText = [&texts](Member member, SharedTexts& pool) {
        return texts[member] ? pool.text(*texts[member]) : QString();
    };
    NetworkDefinition network;
    network.id = text(id);
    network.name = text(name);
    network.countryCode = sharedText(country, shared.countries);
    network.continent = sharedText(continent, shared.continents);
    network.gateway.hostname = text(hostname);
    network.gateway.publicAddress = text(publicAddress);
    network.gateway.region = texts[region] ? sharedText(region, shared.regions) : network.name;
    network.splitTunneling = switchValues[0];
    network.dnsFiltering = switchValues[1];
    network.privateDNS = switchValues[2];
    const auto blank = [](const QString& text) { return QStringView(text).trimmed().isEmpty(); };
    // Read as const: begin() of a shared text copies it.
    const bool valid = !blank(network.id) && !blank(network.name) && !blank(network.gateway.hostname) &&
                       !blank(network.gateway.publicAddress) &&
                       !(isPublic && (blank(network.countryCode) || blank(network.continent))) &&
                       (network.countryCode.isEmpty() ||
                        (network.countryCode.size() == 2 &&
                         std::ranges::all_of(std::as_const(network.countryCode), platform::isAsciiLetter)));
    return valid ? std::optional(std::move(network)) : std::nullopt;
}

json treeOf(std::span<Event> events);

// The workspace's lists of networks, read entry by entry as the parser finishes each one: thousands of
// entries never stand in memory as one tree, only as the definitions made of them. A list keeps its first
// problem for the moment the workspace is checked in order, as if read from the tree.
struct NetworkLists {
    struct List {
        const char* path;
        bool isPublic;
        std::vector<NetworkDefinition> entries;
        std::vector<NetworkId> ids; // of each entry, views of its own id
        std::optional<ParseFailure> failure;

        // An entry of the usual shape is made without a tree; any other is read from the tree of its events,
        // without its path, which only an error needs: made for each of 20,000 entries it cost more than the
        // entry. A problem is found again with it.
        void add(std::span<Event> events, NetworkTexts& shared) {
            if (failure) {
                return;
            }
            if (std::optional<NetworkDefinition> network = usualNetwork(events, isPublic, shared)) {
                keep(std::move(*network));
                return;
            }
            const json entry = treeOf(events);
            try {
                keep(parseNetwork(entry, {}, isPublic));
            } catch (const ParseFailure&) {
                try {
                    parseNetwork(entry, element(QString::fromUtf8(path), entries.size()), isPublic);
                } catch (const ParseFailure& found) {
                    failure = found;
                }
            }
        }
        void keep(NetworkDefinition&& network) {
            // The id's text stays where it is as the definition moves.
            ids.emplace_back(network.id);
            entries.push_back(std::move(network));
        }
    };

    // The definitions of `list`, or its first problem.
    std::vector<NetworkDefinition> take(List& list) {
        if (list.failure) {
            throw *list.failure;
        }
        return std::move(list.entries);
    }

    List privateNetworks{"networks.private", false, {}, {}, {}};
    List sharedNetworks{"networks.shared.networks", false, {}, {}, {}};
    List publicLocations{"networks.public", true, {}, {}, {}};
    NetworkTexts shared;
};

// The parser's handler: builds the tree of the file, each value put straight where it belongs, but keeps the
// events of each entry of a list of networks and hands them to the list as the entry ends, leaving the list
// itself empty. The events are kept in place from one entry to the next, with their texts' room: an entry's
// own tree, made and freed, cost more than reading it. The library's own tree builder with a filter looked
// through a container's members for a dropped one at each object's end, which made 30,000 trusted networks
// cost 46 s. Stops, as if at the end, once `stop` is requested.
class WorkspaceReader {
public:
    // Without `lists`, every array is a tree's.
    WorkspaceReader(NetworkLists* lists, std::stop_token stop) : m_lists(lists), m_stop(std::move(stop)) {}

    json root;
    bool stopped() const { return m_stop.stop_requested(); }

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return put(value); }
    bool string(json::string_t& value) {
        if (m_list) {
            // Swapped, not moved: the parser reads its next text into the room this one had.
            recorded(Event::Kind::string).text.swap(value);
            return entryEvent(0);
        }
        return put(std::move(value));
    }
    bool binary(json::binary_t& value) { return put(std::move(value)); }
    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool key(json::string_t& key) {
        if (m_list) {
            recorded(Event::Kind::key).text.swap(key);
        } else {
            m_key = std::move(key);
        }
        return !stopped();
    }
    bool end_object() { return close(Event::Kind::endObject); }
    bool end_array() { return close(Event::Kind::endArray); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

private:
    friend json treeOf(std::span<Event> events);

    struct Open {
        json* value;
        std::string key; // the member it is, in an object
    };

    // Where the next value goes: the root, the end of an array or a member of an object.
    json* place() {
        if (m_open.empty()) {
            return &root;
        }
        Open& container = m_open.back();
        if (container.value->is_array()) {
            return &container.value->emplace_back();
        }
        return &(*container.value)[m_key];
    }
    bool put(json value) {
        if (m_list) {
            recorded(Event::Kind::value).value = std::move(value);
            return entryEvent(0);
        }
        *place() = std::move(value);
        return !stopped();
    }
    bool open(json::value_t type) {
        if (m_list) {
            recorded(type == json::value_t::object ? Event::Kind::startObject : Event::Kind::startArray);
            return entryEvent(1);
        }
        NetworkLists::List* list = type == json::value_t::array ? listNamed() : nullptr;
        json* value = place();
        *value = json(type);
        m_open.push_back(
            {value, m_open.empty() || !m_open.back().value->is_object() ? std::string() : m_key});
        m_list = list;
        return !stopped();
    }
    bool close(Event::Kind kind) {
        if (m_list && m_depth == 0) {
            m_list = nullptr; // the list's own end
        } else if (m_list) {
            recorded(kind);
            return entryEvent(-1);
        }
        m_open.pop_back();
        return !stopped();
    }

    // The next event of the entry being read, in the room an earlier entry's had.
    Event& recorded(Event::Kind kind) {
        if (m_events == m_entry.size()) {
            m_entry.emplace_back();
        }
        Event& event = m_entry[m_events++];
        event.kind = kind;
        return event;
    }
    // Hands the entry to its list once the event at `depth` more ends it.
    bool entryEvent(int depth) {
        m_depth += depth;
        if (m_depth == 0) {
            m_list->add(std::span(m_entry).first(m_events), m_lists->shared);
            m_events = 0;
        }
        return !stopped();
    }

    // The list an array about to open is: networks.private, networks.public or networks.shared.networks.
    NetworkLists::List* listNamed() const {
        if (!m_lists) {
            return nullptr;
        }
        const auto objectsAre = [this](std::initializer_list<std::string_view> keys) {
            return m_open.size() == keys.size() &&
                   std::ranges::all_of(m_open, [](const Open& open) { return open.value->is_object(); }) &&
                   std::ranges::equal(m_open | std::views::drop(1), keys | std::views::drop(1), {},
                                      &Open::key);
        };
        if (objectsAre({"", "networks"}) && m_key == "private") {
            return &m_lists->privateNetworks;
        }
        if (objectsAre({"", "networks"}) && m_key == "public") {
            return &m_lists->publicLocations;
        }
        if (objectsAre({"", "networks", "shared"}) && m_key == "networks") {
            return &m_lists->sharedNetworks;
        }
        return nullptr;
    }

    NetworkLists* m_lists;
    std::stop_token m_stop;
    std::vector<Open> m_open;             // the containers being read, outermost first
    std::string m_key;                    // the latest key read
    NetworkLists::List* m_list = nullptr; // the list whose entry is being read
    int m_depth = 0;                      // of the entry's containers open
    std::vector<Event> m_entry;           // its events, and room for more
    std::size_t m_events = 0;             // how many of them are its own
};

// The tree an entry's events make.
json treeOf(std::span<Event> events) {
    WorkspaceReader reader(nullptr, {});
    for (Event& event : events) {
        switch (event.kind) {
        case Event::Kind::value:
            reader.put(std::move(event.value));
            break;
        case Event::Kind::string:
            reader.string(event.text);
            break;
        case Event::Kind::key:
            reader.key(event.text);
            break;
        case Event::Kind::startObject:
            reader.start_object(0);
            break;
        case Event::Kind::startArray:
            reader.start_array(0);
            break;
        case Event::Kind::endObject:
            reader.end_object();
            break;
        case Event::Kind::endArray:
            reader.end_array();
            break;
        }
    }
    return std::move(reader.root);
}

std::vector<NetworkDefinition> parseNetworkList(const json& object, const QString& path, const char* key,
                                                NetworkLists& lists, NetworkLists::List& list) {
    optionalArray(object, path, key, true);
    return lists.take(list);
}

PDSettingBoolItem parseSetting(const json& settings, const char* key) {
    const json* value = optionalObject(settings, QStringLiteral("settings"), key);
    if (!value) {
        return {};
    }
    const QString path = child(QStringLiteral("settings"), key);
    return PDSettingBoolItem(boolAt(*value, path, "enforced"), boolAt(*value, path, "value"));
}

PDSettings parseSettings(const json& root) {
    PDSettings settings;
    const json* object = optionalObject(root, {}, "settings");
    if (!object) {
        return settings;
    }
    for (const SettingSwitch& setting : kSettingSwitches) {
        settings.*setting.member = parseSetting(*object, setting.name);
    }
    if (const json* list = optionalObject(*object, QStringLiteral("settings"), "trustedNetworksList")) {
        const QString path = QStringLiteral("settings.trustedNetworksList");
        settings.trustedNetworksList.isEnforced = boolAt(*list, path, "enforced");
        if (const json* networks = optionalArray(*list, path, "networks")) {
            for (std::size_t i = 0; i < networks->size(); ++i) {
                const json& entry = (*networks)[i];
                const QString entryPath = element(child(path, "networks"), i);
                if (!entry.is_object()) {
                    wrongType(entryPath, "an object", entry);
                }
                const QString ssid = stringAt(entry, entryPath, "ssid", true);
                settings.trustedNetworksList.value.append(
                    PDWiFiNetwork(ssid, stringAt(entry, entryPath, "bssid", false, ssid)));
            }
        }
    }
    return settings;
}

// The package's name in the update cache: the URL's, ending in ".deb" whatever it ended in, since the
// system's installer takes a file by that name only; characters a file name or a prompt would trip on are
// replaced.
QString packageFileName(const QUrl& url) {
    QString name = QFileInfo(url.path()).completeBaseName();
    for (QChar& c : name) {
        if (!platform::isAsciiLetterOrDigit(c) && c != u'.' && c != u'_' && c != u'+' && c != u'~' &&
            c != u'-') {
            c = u'_';
        }
    }
    if (name.isEmpty() || name.startsWith(u'.')) {
        name = QStringLiteral("update");
    }
    return name + QStringLiteral(".deb");
}

// A plain path is a file beside the workspace file.
QString resolvedUrl(const QString& url, const QString& baseDir) {
    const QUrl parsed(url);
    return parsed.scheme().isEmpty() ? QUrl::fromLocalFile(QDir(baseDir).absoluteFilePath(url)).toString()
                                     : parsed.toString();
}

PDAppConfig parseAppConfig(const json& root, const QString& baseDir) {
    PDAppConfig config;
    const json* object = optionalObject(root, {}, "appConfig");
    if (!object) {
        return config;
    }
    const QString path = QStringLiteral("appConfig");
    config.signUpLink = stringAt(*object, path, "signUpLink", false);
    config.supportLink = stringAt(*object, path, "supportLink", false);
    config.offeredVersion = stringAt(*object, path, "offeredVersion", false);
    const QString date = stringAt(*object, path, "releaseDate", false);
    if (!date.isEmpty()) {
        config.releaseDate = QDateTime::fromString(date, Qt::ISODate);
        if (!config.releaseDate.isValid()) {
            config.releaseDate = QDate::fromString(date, Qt::ISODate).startOfDay();
        }
        if (!config.releaseDate.isValid()) {
            fail(child(path, "releaseDate"), QStringLiteral("expected an ISO date such as 2024-05-02"));
        }
    }
    const QString url = stringAt(*object, path, "packageUrl", !config.offeredVersion.isEmpty());
    if (!url.isEmpty()) {
        config.packageUrl = resolvedUrl(url, baseDir);
    }
    config.packageSha256 = stringAt(*object, path, "packageSha256", !url.isEmpty()).toLower();
    if (!config.packageSha256.isEmpty() &&
        !(config.packageSha256.size() == 64 &&
          std::all_of(config.packageSha256.begin(), config.packageSha256.end(), platform::isHexDigit))) {
        fail(child(path, "packageSha256"), QStringLiteral("expected 64 hexadecimal digits"));
    }
    config.packagePath = stringAt(*object, path, "packagePath", false);
    if (config.packagePath.isEmpty() && !url.isEmpty()) {
        config.packagePath = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                             QStringLiteral("/updates/") + packageFileName(QUrl(config.packageUrl));
    }
    const QString signature = stringAt(*object, path, "signatureUrl", false);
    if (!signature.isEmpty()) {
        config.signatureUrl = resolvedUrl(signature, baseDir);
    }
    config.isForcedUpdate = boolAt(*object, path, "forced");
    config.isSilentUpdate = boolAt(*object, path, "silent");
    return config;
}

// Each network's id, and whether it is a public location.
using NetworkIds = QHash<NetworkId, bool>;

// An id the lists do not hold costs only itself: left out with a warning, and the rest loads.
QString knownId(const NetworkIds& ids, const QString& sourceName, const QString& path, const QString& id) {
    if (id.isEmpty() || ids.contains(id)) {
        return id;
    }
    qCWarning(lcSdk).noquote()
        << QStringLiteral("%1: %2: no network with id %3; left out").arg(sourceName, path, quoted(id));
    return {};
}

// A list of network ids, each kept once and only if the workspace lists it; what is left out is summed up in
// one warning, however much it is.
QStringList knownIds(const NetworkIds& ids, const QString& sourceName, const json& object,
                     const QString& path, const char* key) {
    QStringList kept;
    QSet<QString> seen;
    qsizetype stale = 0;
    qsizetype repeated = 0;
    QString firstStale;
    for (QString& id : stringList(object, path, key)) {
        if (!ids.contains(id)) {
            if (stale++ == 0) {
                firstStale = id;
            }
        } else if (seen.contains(id)) {
            ++repeated;
        } else {
            seen.insert(id);
            kept.append(std::move(id));
        }
    }
    QStringList leftOut;
    if (stale > 0) {
        leftOut << QStringLiteral("%1 naming no network (the first %2)").arg(stale).arg(quoted(firstStale));
    }
    if (repeated > 0) {
        leftOut << QStringLiteral("%1 repeated").arg(repeated);
    }
    if (!leftOut.isEmpty()) {
        qCWarning(lcSdk).noquote() << QStringLiteral("%1: %2: left out %3")
                                          .arg(sourceName, child(path, key),
                                               leftOut.join(QStringLiteral(", ")));
    }
    return kept;
}

// Whether the ids that name networks (automatic, current, favourites, recent ones) are checked against the
// lists: a workspace's outline has no lists to check them against.
enum class References { checked, unchecked };

Workspace parseRoot(const json& root, const QString& sourceName, const QString& baseDir, NetworkLists& lists,
                    References references) {
    if (!root.is_object()) {
        wrongType({}, "an object at the top", root);
    }
    Workspace workspace;

    const json& user = objectAt(root, {}, "user");
    workspace.user.name = stringAt(user, QStringLiteral("user"), "name", true);
    workspace.user.email = stringAt(user, QStringLiteral("user"), "email", true);
    workspace.user.enterprise = boolAt(user, QStringLiteral("user"), "enterprise");

    const json& tenant = objectAt(root, {}, "tenant");
    workspace.tenant.id = stringAt(tenant, QStringLiteral("tenant"), "id", true);
    workspace.tenant.name = stringAt(tenant, QStringLiteral("tenant"), "name", false, workspace.tenant.id);

    const json& session = objectAt(root, {}, "session");
    const QString sessionPath = QStringLiteral("session");
    workspace.session.signedIn = boolAt(session, sessionPath, "signedIn");
    workspace.session.fastLoginAvailable = boolAt(session, sessionPath, "fastLoginAvailable");
    workspace.session.softLogout = boolAt(session, sessionPath, "softLogout");
    workspace.session.idToken = stringAt(session, sessionPath, "idToken", true);
    const QString tokenType = stringAt(session, sessionPath, "tokenType", false, QStringLiteral("standard"));
    if (tokenType == QLatin1String("implicitToken")) {
        workspace.session.tokenType = PDTokenType::implicitToken;
    } else if (tokenType != QLatin1String("standard")) {
        fail(child(sessionPath, "tokenType"), QStringLiteral("expected \"standard\" or \"implicitToken\""));
    }
    workspace.session.browserDelaySeconds = secondsAt(session, sessionPath, "browserDelaySeconds", 1.0);
    workspace.session.stepDelaySeconds = secondsAt(session, sessionPath, "stepDelaySeconds", 0.2);

    if (const json* connection = optionalObject(root, {}, "connection")) {
        const QString path = QStringLiteral("connection");
        workspace.connection.connectDelaySeconds = secondsAt(*connection, path, "connectDelaySeconds", 1.5);
        workspace.connection.reconnectDelaySeconds =
            secondsAt(*connection, path, "reconnectDelaySeconds", 3.0);
        workspace.connection.internalAddress =
            stringAt(*connection, path, "internalAddress", false, workspace.connection.internalAddress);
        workspace.connection.startedOnLaunch = boolAt(*connection, path, "startedOnLaunch");
    }
    workspace.publicAddress = stringAt(root, {}, "publicAddress", true);

    if (const json* device = optionalObject(root, {}, "device")) {
        const QString path = QStringLiteral("device");
        const QString posture = stringAt(*device, path, "posture", false, QStringLiteral("healthy"));
        if (posture == QLatin1String("healthy")) {
            workspace.device.posture = PD_DevicePostureCheckState::healthy;
        } else if (posture == QLatin1String("atRisk")) {
            workspace.device.posture = PD_DevicePostureCheckState::atRisk;
        } else if (posture == QLatin1String("inactive")) {
            workspace.device.posture = PD_DevicePostureCheckState::inactive;
        } else {
            fail(child(path, "posture"), QStringLiteral("expected \"healthy\", \"atRisk\" or \"inactive\""));
        }
        workspace.device.secureWebGateway = boolAt(*device, path, "secureWebGateway");
        workspace.device.trustedWiredNetwork = boolAt(*device, path, "trustedWiredNetwork");
        workspace.device.wifiSecurityActivated = boolAt(*device, path, "wifiSecurityActivated");
    }

    const json& networks = objectAt(root, {}, "networks");
    const QString networksPath = QStringLiteral("networks");
    workspace.privateNetworks =
        parseNetworkList(networks, networksPath, "private", lists, lists.privateNetworks);
    if (const json* shared = optionalObject(networks, networksPath, "shared")) {
        const QString sharedPath = child(networksPath, "shared");
        workspace.sharedGroupName = stringAt(*shared, sharedPath, "name", true);
        workspace.sharedNetworks =
            parseNetworkList(*shared, sharedPath, "networks", lists, lists.sharedNetworks);
    }
    workspace.publicLocations =
        parseNetworkList(networks, networksPath, "public", lists, lists.publicLocations);

    // Each network's id, and whether it is a public location: views of the lists' own strings, which stay
    // where they are, sized at once. A set that grew and copied the ids as it went rehashed strings long out
    // of the cache and took a fifth of a large file's read.
    NetworkIds ids;
    ids.reserve(qsizetype(workspace.privateNetworks.size() + workspace.sharedNetworks.size() +
                          workspace.publicLocations.size()));
    auto checkUnique = [&](const NetworkLists::List& list, const QString& listPath) {
        for (std::size_t i = 0; i < list.ids.size(); ++i) {
            const qsizetype before = ids.size();
            ids.insert(list.ids[i], list.isPublic);
            if (ids.size() == before) {
                fail(child(element(listPath, i), "id"),
                     QStringLiteral("duplicate id %1").arg(quoted(list.ids[i].id.toString())));
            }
        }
    };
    checkUnique(lists.privateNetworks, QStringLiteral("networks.private"));
    checkUnique(lists.sharedNetworks, QStringLiteral("networks.shared.networks"));
    checkUnique(lists.publicLocations, QStringLiteral("networks.public"));

    const bool checked = references == References::checked;
    workspace.automaticLocationId = stringAt(networks, networksPath, "automatic", false);
    if (checked) {
        const QString automaticPath = child(networksPath, "automatic");
        workspace.automaticLocationId =
            knownId(ids, sourceName, automaticPath, workspace.automaticLocationId);
        if (!workspace.automaticLocationId.isEmpty() && !ids.value(workspace.automaticLocationId)) {
            fail(automaticPath, QStringLiteral("must name a public location"));
        }
    }
    workspace.currentNetworkId = stringAt(networks, networksPath, "current", false);
    if (checked) {
        workspace.currentNetworkId =
            knownId(ids, sourceName, child(networksPath, "current"), workspace.currentNetworkId);
    }
    workspace.favoriteIds = checked ? knownIds(ids, sourceName, networks, networksPath, "favorites")
                                    : stringList(networks, networksPath, "favorites");
    workspace.lastUsedIds = checked ? knownIds(ids, sourceName, networks, networksPath, "lastUsed")
                                    : stringList(networks, networksPath, "lastUsed");

    workspace.settings = parseSettings(root);
    workspace.appConfig = parseAppConfig(root, baseDir);
    return workspace;
}

// Where byte `offset` of `text` lies, for people: "line L, column C", columns counted in characters.
// The first byte of the line that holds byte `offset`.
qsizetype lineStartOf(const QByteArray& text, qsizetype offset) {
    return offset > 0 ? text.lastIndexOf('\n', offset - 1) + 1 : 0; // a negative start counts from the end
}

QString placeOf(const QByteArray& text, qsizetype offset) {
    const qsizetype lineStart = lineStartOf(text, offset);
    const qsizetype line = text.first(lineStart).count('\n') + 1;
    qsizetype column = 1;
    for (qsizetype i = lineStart; i < offset; ++i) {
        column +=
            (uchar(text[i]) & 0xc0) != 0x80 ? 1 : 0; // continuation bytes belong to the character before
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

// At most kMaxQuotedCharacters of the file's line up to byte `offset`, control characters shown as U+FFFD.
QString excerptBefore(const QByteArray& text, qsizetype offset) {
    qsizetype end = std::min(offset + 1, text.size());
    if (end > 0 && text[end - 1] == '\n') {
        --end; // the line that the line break ends
    }
    const qsizetype lineStart = lineStartOf(text, end);
    const qsizetype start = std::max(lineStart, end - 4 * kMaxQuotedCharacters);
    QString quoted = QString::fromUtf8(text.sliced(start, end - start));
    for (QChar& c : quoted) {
        if (c.category() == QChar::Other_Control) {
            c = QChar::ReplacementCharacter;
        }
    }
    if (quoted.size() > kMaxQuotedCharacters || start > lineStart) {
        quoted = QStringLiteral("…") + quoted.right(kMaxQuotedCharacters - 1);
    }
    return quoted;
}

// Any other error of the library, without its tag and with what it quotes of the text cut to size.
QString otherErrorReason(const json::exception& error) {
    QString reason = QString::fromUtf8(error.what());
    reason.remove(0, reason.indexOf(QLatin1Char(']')) + 1);
    const qsizetype open = reason.indexOf(QLatin1Char('\''));
    const qsizetype close = reason.lastIndexOf(QLatin1Char('\''));
    if (open >= 0 && close > open) {
        reason = reason.left(open) + quoted(reason.mid(open + 1, close - open - 1)) + reason.mid(close + 1);
    }
    return reason.trimmed();
}

// The parser's reason without its own quote of the text read, which may be the whole file. What it says it
// expected follows that quote, and the quote may itself hold "'; expected ": only a clause naming one of
// the parser's own tokens is kept.
QString parseErrorReason(const json::parse_error& error) {
    const std::string_view what = error.what();
    std::string_view reason = what.substr(std::min(what.find(": ") + 2, what.size()));
    const auto lastRead = reason.find("; last read: '");
    if (lastRead == std::string_view::npos) {
        return QString::fromUtf8(reason);
    }
    static constexpr std::string_view tokens[] = {"true literal",
                                                  "false literal",
                                                  "null literal",
                                                  "string literal",
                                                  "number literal",
                                                  "'['",
                                                  "'{'",
                                                  "']'",
                                                  "'}'",
                                                  "':'",
                                                  "','",
                                                  "end of input",
                                                  "'[', '{', or a literal",
                                                  "<parse error>",
                                                  "<unknown token>"};
    const std::string_view read = reason.substr(lastRead);
    for (const std::string_view token : tokens) {
        const std::string clause = "'; expected " + std::string(token);
        if (read.size() > clause.size() && read.ends_with(clause)) {
            return QString::fromUtf8(reason.substr(0, lastRead)) + QStringLiteral("; expected ") +
                   QString::fromUtf8(token);
        }
    }
    return QString::fromUtf8(reason.substr(0, lastRead));
}

} // namespace

const NetworkDefinition* Workspace::network(const QString& id) const {
    for (const auto* list : {&privateNetworks, &sharedNetworks, &publicLocations}) {
        for (const auto& network : *list) {
            if (network.id == id) {
                return &network;
            }
        }
    }
    return nullptr;
}

namespace {

// The end of the string whose opening quote is at `quote`: its closing quote, or `end`. Each quote is found
// with memchr(), and is the string's end unless an odd number of backslashes escapes it: a loop over every
// byte took the outline of a large file twice as long, or not, as the machine code happened to be laid out.
const char* stringEnd(const char* quote, const char* end) {
    for (const char* at = quote + 1; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, '"', std::size_t(end - at)));
        if (!at) {
            return end;
        }
        const char* escapes = at;
        while (escapes[-1] == '\\') { // the opening quote ends the run
            --escapes;
        }
        if ((at - escapes) % 2 == 0) {
            return at;
        }
    }
    return end;
}

// What is left of `text` to parse without the blanks around its brackets, commas, colons and strings, or
// nothing when it has neither blanks nor NUL bytes. Indentation is half of a file written for people, and the
// parser reads it byte by byte. A blank between two other bytes stays: the tokens read are those of `text`,
// only where an error lies is not. `nul` says whether a NUL byte stands outside the strings, where the parser
// takes it for the end of the text (one in a string is a parse error): noted here, not in a pass of its own
// over a text long out of the cache.
std::optional<QByteArray> withoutBlanks(const QByteArray& text, bool& nul) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    const auto isPunctuation = [](char c) {
        return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == '"';
    };
    const char* const end = text.constEnd();
    const char* at = std::find_if(text.constBegin(), end, [&](char c) { return isBlank(c) || c == '\0'; });
    nul = false;
    if (at == end) {
        return std::nullopt;
    }
    QByteArray kept(text.size(), Qt::Uninitialized);
    char* const first = kept.data();
    char* to = std::copy(text.constBegin(), at, first);
    while (at < end) {
        if (*at == '"') {
            const char* close = stringEnd(at, end);
            close = close == end ? end : close + 1;
            to = std::copy(at, close, to);
            at = close;
        } else if (isBlank(*at)) {
            const char* const next = std::find_if_not(at, end, isBlank);
            if (to != first && next != end && !isPunctuation(to[-1]) && !isPunctuation(*next)) {
                *to++ = ' ';
            }
            at = next;
        } else {
            nul = nul || *at == '\0';
            *to++ = *at++;
        }
    }
    kept.truncate(to - first);
    return kept;
}

// Reads `parsed`, what is left to parse of `text`; a parse error is left to the caller, which says where it
// is in `text`. `nul` is whether the parser may have stopped at a NUL byte.
WorkspaceLoadResult read(const QByteArray& parsed, bool nul, const QByteArray& text,
                         const QString& sourceName, const QString& baseDir, References references,
                         std::stop_token stop) {
    WorkspaceLoadResult result;
    NetworkLists lists;
    WorkspaceReader reader(&lists, std::move(stop));
    json::sax_parse(parsed.constData(), parsed.constData() + parsed.size(), &reader);
    if (reader.stopped()) {
        result.error = QStringLiteral("%1: reading abandoned").arg(sourceName);
        return result;
    }
    // Whatever follows a NUL byte is text after the value.
    if (nul) {
        result.error = QStringLiteral("%1: text after the JSON value at %2")
                           .arg(sourceName, placeOf(text, text.indexOf('\0')));
        return result;
    }
    Workspace workspace = parseRoot(reader.root, sourceName, baseDir, lists, references);
    workspace.sourcePath = sourceName;
    result.workspace = std::move(workspace);
    return result;
}

WorkspaceLoadResult parse(const QByteArray& text, const QString& sourceName, const QString& baseDir,
                          References references, std::stop_token stop) {
    WorkspaceLoadResult result;
    try {
        bool nul = false;
        const std::optional<QByteArray> compact = withoutBlanks(text, nul);
        try {
            return read(compact.value_or(text), nul, text, sourceName, baseDir, references, stop);
        } catch (const json::parse_error&) {
            if (!compact) {
                throw;
            }
        }
        // The same error again, found where it is in the text as written.
        return read(text, text.contains('\0'), text, sourceName, baseDir, references, std::move(stop));
    } catch (const json::parse_error& error) {
        const qsizetype at = qBound<qsizetype>(0, qsizetype(error.byte) - 1, text.size());
        result.error =
            QStringLiteral("%1: invalid JSON at %2: %3; near \"%4\"")
                .arg(sourceName, placeOf(text, at), parseErrorReason(error), excerptBefore(text, at));
    } catch (const json::exception& error) {
        // Numbers that overflow a double while parsing ("1e999"); the library quotes the number.
        result.error = QStringLiteral("%1: invalid JSON: %2").arg(sourceName, otherErrorReason(error));
    } catch (const ParseFailure& failure) {
        result.error = QStringLiteral("%1: %2").arg(sourceName, failure.problem);
    }
    return result;
}

// Whether any of the eight bytes of `word` is `c`.
constexpr bool holds(std::uint64_t word, char c) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    const std::uint64_t differences = word ^ (ones * std::uint8_t(c));
    return ((differences - ones) & ~differences & (ones << 7)) != 0;
}

// The closing bracket of the array opened at `open`, or `end`. What lies between strings, mostly indentation,
// is passed eight bytes at a time while none of them is a quote or a bracket.
const char* arrayEnd(const char* open, const char* end) {
    int depth = 0;
    for (const char* at = open; at < end; ++at) {
        std::uint64_t word = 0;
        while (end - at > 8 && (std::memcpy(&word, at, sizeof word), !holds(word, '"')) &&
               !holds(word, '[') && !holds(word, ']')) {
            at += sizeof word;
        }
        if (*at == '"') {
            at = stringEnd(at, end);
        } else if (*at == '[') {
            ++depth;
        } else if (*at == ']' && --depth == 0) {
            return at;
        }
    }
    return end;
}

// `text` with each list of networks ("networks.private", "networks.public", "networks.shared.networks")
// left as "[]", found by following only strings and brackets; nothing when a list or a string does not end.
// A list the scan does not recognise (a key written with escapes) stays as it is.
std::optional<QByteArray> withoutNetworkLists(const QByteArray& text) {
    struct Container {
        bool object = false;
        bool keyNext = false; // the next string is a key
        QByteArrayView key{}; // the latest key read in it
    };
    std::vector<Container> open;
    const auto keysAre = [&open](std::initializer_list<QByteArrayView> keys) {
        return open.size() == keys.size() && std::ranges::all_of(open, &Container::object) &&
               std::ranges::equal(open, keys, {}, &Container::key);
    };
    QByteArray outline;
    const char* const end = text.constEnd();
    const char* copied = text.constBegin();
    for (const char* at = copied; at < end; ++at) {
        switch (*at) {
        case '"': {
            const char* const close = stringEnd(at, end);
            if (close == end) {
                return std::nullopt;
            }
            if (!open.empty() && open.back().keyNext) {
                open.back().key = QByteArrayView(at + 1, close);
                open.back().keyNext = false;
            }
            at = close;
            break;
        }
        case '[':
            if (keysAre({"networks", "private"}) || keysAre({"networks", "public"}) ||
                keysAre({"networks", "shared", "networks"})) {
                const char* const close = arrayEnd(at, end);
                if (close == end) {
                    return std::nullopt;
                }
                outline.append(copied, at - copied).append("[]");
                copied = close + 1;
                at = close;
                break;
            }
            open.push_back({});
            break;
        case '{':
            open.push_back({true, true});
            break;
        case ']':
        case '}':
            if (open.empty()) {
                return std::nullopt;
            }
            open.pop_back();
            break;
        case ',':
            if (!open.empty()) {
                open.back().keyNext = open.back().object;
            }
            break;
        default:
            break;
        }
    }
    return outline.append(copied, end - copied);
}

} // namespace

WorkspaceLoadResult parseWorkspace(const QByteArray& text, const QString& sourceName, const QString& baseDir,
                                   std::stop_token stop) {
    return parse(text, sourceName, baseDir, References::checked, std::move(stop));
}

WorkspaceLoadResult parseWorkspaceOutline(const QByteArray& text, const QString& sourceName,
                                          const QString& baseDir, std::stop_token stop) {
    const std::optional<QByteArray> outline = withoutNetworkLists(text);
    if (!outline) {
        return {std::nullopt, QStringLiteral("%1: a list of networks does not end").arg(sourceName)};
    }
    return parse(*outline, sourceName, baseDir, References::unchecked, std::move(stop));
}

platform::RegularFileMap readWorkspaceFile(const QString& path) {
    if (path.isEmpty()) {
        return {platform::RegularFileRead::Outcome::missing,
                QStringLiteral("no workspace file: the bundle has no demo/workspace.json"),
                {},
                {}};
    }
    // A FIFO or a device would be waited on or read without end: only a regular file of sane size is read.
    // Mapped, not read: 8 MiB read into fresh memory cost a start 25 ms of page faults.
    platform::RegularFileMap file = platform::mapRegularFile(path, kMaxWorkspaceBytes);
    if (!file.ok()) {
        file.errorString = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString);
    }
    return file;
}

WorkspaceLoadResult loadWorkspaceFile(const QString& path) {
    const platform::RegularFileMap file = readWorkspaceFile(path);
    if (!file.ok()) {
        return {std::nullopt, file.errorString};
    }
    return parseWorkspace(file.bytes, path, QFileInfo(path).absolutePath());
}

QString workspacePath(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--workspace") && i + 1 < arguments.size()) {
            return arguments[i + 1];
        }
        if (arguments[i].startsWith(QLatin1String("--workspace="))) {
            return arguments[i].mid(int(sizeof("--workspace=") - 1));
        }
    }
    const QString fromEnvironment = qEnvironmentVariable("VELTRIX_WORKSPACE");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    return platform::Bundle::main().pathForResource(QStringLiteral("demo/workspace.json"));
}

WorkspaceLoadResult loadProcessWorkspace() {
    const QStringList arguments =
        QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    return loadWorkspaceFile(workspacePath(arguments));
}

QUrl flagUrl(const QString& countryCode) {
    if (countryCode.isEmpty()) {
        return {};
    }
    return QUrl::fromLocalFile(
        QStringLiteral("%1/%2.svg").arg(QString::fromUtf8(kFlagDirectory), countryCode.toLower()));
}

} // namespace sdk
