/*
 * These tests check the workspace loader. It reads a JSON file into a result that is either a
 * workspace or an error beginning with the file's path. Most tests start from the bundled demo
 * workspace, change one member with nlohmann::json and write the result to a temporary file. They
 * then check the error text: the line and column for bad JSON, the dotted member path for bad
 * content, and a bounded length. Other tests cover dropping stale references, the time spent on
 * files that are no workspace, a stop token, resolving relative URLs, choosing the file path, and
 * the outline parse that leaves out the network lists.
 */
#include "sdk/Workspace.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <ctime>
#include <stop_token>

namespace {

QString demoPath() {
    return platform::Bundle::main().pathForResource("demo/workspace.json");
}

// If the demo file cannot be opened, `readAll` returns nothing and parsing throws, so the test
// fails instead of running on empty data.
nlohmann::json demoJson() {
    QFile file(demoPath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return nlohmann::json::parse(file.readAll().toStdString());
}

// Each test gets a fresh temporary directory. Every call to `loaded` overwrites the same
// `workspace.json`, because opening it write-only truncates it.
class MalformedWorkspaceTest : public ::testing::Test {
protected:
    // Writes `text` to a file and loads it.
    sdk::WorkspaceLoadResult loaded(const QByteArray& text) {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        return sdk::loadWorkspaceFile(path());
    }
    // The same, answering the error.
    QString errorFor(const QByteArray& text) {
        // The error is returned whole, path included, so callers can search it for the position or
        // the member it names.
        const auto result = loaded(text);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.error.startsWith(path())) << result.error.toStdString();
        return result.error;
    }
    QString errorFor(const nlohmann::json& value) {
        return errorFor(QByteArray::fromStdString(value.dump()));
    }
    QString path() const { return dir.filePath("workspace.json"); }
    QTemporaryDir dir;
};

} // namespace

// The count of public locations and continents the demo needs, a flag file present for each
// location's country, at least one enforced and one unenforced setting, and a 64-character package
// hash.
TEST(DemoWorkspaceTest, LoadsWithTheNetworksTheDemoNeeds) {
    const auto result = sdk::loadWorkspaceFile(demoPath());
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const auto& ws = *result.workspace;
    EXPECT_EQ(ws.privateNetworks.size(), 2u);
    EXPECT_FALSE(ws.sharedGroupName.isEmpty());
    EXPECT_FALSE(ws.sharedNetworks.empty());
    EXPECT_GE(ws.publicLocations.size(), 40u);

    QSet<QString> continents;
    for (const auto& location : ws.publicLocations) {
        continents.insert(location.continent);
        const QUrl flag = sdk::flagUrl(location.countryCode);
        ASSERT_TRUE(flag.isLocalFile());
        EXPECT_TRUE(QFileInfo::exists(flag.toLocalFile())) << flag.toString().toStdString();
    }
    EXPECT_GE(continents.size(), 5);
    // Blanks inside strings are the strings' own.
    EXPECT_EQ(ws.publicLocations.front().name.toStdString(), demoJson()["networks"]["public"][0]["name"]);

    const auto& s = ws.settings;
    const QList<PDSettingBoolItem> items = {s.connectOnLaunch, s.notifications,  s.automaticUpdates,
                                            s.crashReports,    s.alwaysOn,       s.killSwitch,
                                            s.wifiSecurity,    s.trustedNetworks};
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const auto& i) { return i.isEnforced; }));
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const auto& i) { return !i.isEnforced; }));
    EXPECT_FALSE(ws.appConfig.offeredVersion.isEmpty());
    EXPECT_EQ(ws.appConfig.packageSha256.size(), 64);
}

// A trailing comma before `}` is bad JSON, and the error must give its line.
TEST_F(MalformedWorkspaceTest, BadJsonNamesThePosition) {
    const QString error = errorFor(QByteArray("{\"user\": {\"name\": \"A\",}"));
    EXPECT_TRUE(error.contains("invalid JSON")) << error.toStdString();
    EXPECT_TRUE(error.contains("line 1")) << error.toStdString();

    // A number too large for a double is refused like any other bad JSON, not thrown past the loader.
    const QString overflow = errorFor(QByteArray("{\"user\": 1e999}"));
    EXPECT_TRUE(overflow.contains("invalid JSON")) << overflow.toStdString();
    // The error quotes the token it refused.
    EXPECT_TRUE(overflow.contains("\"1e999\"")) << overflow.toStdString();
}

TEST_F(MalformedWorkspaceTest, ErrorsSayWhereAndQuoteLittleOfTheFile) {
    const struct {
        QByteArray text;
        const char* place;
    } cases[] = {
        {"{\n  \"user\": tru\n}", "line 2, column 14"}, // where the parser stopped reading
        {"{\"a\": \"caf\xc3\xa9\", \"b\": ]}", "line 1, column 20"},
        {"{\"user\": {\"name\": \"" + QByteArray(1 << 20, 'a') + "\x01\"}}", "line 1, column 1048596"},
        {"\n\n{} x", "line 3, column 4"},
        // Blanks between two literals part them: "1 0" is not the number 10.
        {"{\"a\": [1 0]}", "line 1, column 10"},
        {"{\n  \"a\": [\n    1\n    0\n  ]\n}", "line 4, column 5"},
        // A file without blanks may still end in a NUL byte, where the parser stops.
        {QByteArray("{\"a\":1}\0{}", 10), "line 1, column 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const QString error = errorFor(c.text);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.place))) << error.left(300).toStdString();
        // The message after the path must stay under 240 characters even when the case holds a
        // megabyte-long string, so the file is never quoted whole.
        const QString message = error.mid(path().size());
        EXPECT_LT(message.size(), 80 + 160)
            << "at most a line's worth of the file: " << message.left(300).toStdString();
    }

    // Text of the file that a message names is cut to 80 characters too.
    auto json = demoJson();
    const std::string longId(1000, 'x');
    json["networks"]["public"][0]["id"] = longId;
    json["networks"]["public"][1]["id"] = longId;
    const QString duplicate = errorFor(json);
    // 79 `x`s and the ellipsis make the 80 characters a quote is cut to.
    EXPECT_TRUE(duplicate.contains("duplicate id \"" + QString(79, 'x') + "…\"")) << duplicate.toStdString();
}

// Blank characters after the demo's JSON are allowed. A NUL byte, a NUL followed by more JSON, or
// a second JSON value is refused. The demo has `lines` newlines, so the extra text begins on line
// `lines + 1`, which the error must name.
TEST_F(MalformedWorkspaceTest, NothingMayFollowTheJsonValue) {
    QFile demo(demoPath());
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray whole = demo.readAll();
    const qsizetype lines = whole.count('\n');
    const struct {
        QByteArray text;
        bool loads;
    } cases[] = {
        {whole, true},
        {whole + "\n \t\r\n", true},
        {whole + QByteArray("\0", 1), false},
        {whole + QByteArray("\0{\"more\": 1}", 13), false},
        {whole + "{\"more\": 1}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.mid(whole.size()).toStdString());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        const auto result = sdk::loadWorkspaceFile(path());
        EXPECT_EQ(result.ok(), c.loads) << result.error.toStdString();
        if (!c.loads) {
            EXPECT_TRUE(result.error.contains(QStringLiteral("line %1, column").arg(lines + 1)))
                << result.error.toStdString();
        }
    }
}

// Each case must fail within 1 s of this thread's processor time and 5 s on the clock, with an
// error starting with its path, naming its reason and staying under path + 240 characters. A FIFO
// with no writer and the endless /dev/zero must fail as not regular files, the 70 MiB file as over
// 64 MiB, and the bad byte after 1 MiB of `a`s with its exact position.
TEST_F(MalformedWorkspaceTest, FilesThatAreNoWorkspaceAreRefusedAtOnce) {
    const QString fifo = dir.filePath("fifo.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath("huge.json");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"user\": \"");
        ASSERT_TRUE(file.resize(70 * 1024 * 1024)); // the rest reads as NUL bytes
    }
    const QString longString = dir.filePath("long-string.json");
    {
        QFile file(longString);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"user\": {\"name\": \"" + QByteArray(1 << 20, 'a') + "\x02\"}}");
    }
    const struct {
        QString path;
        const char* why;
    } cases[] = {
        {fifo, "not a regular file"},
        {QStringLiteral("/dev/zero"), "not a regular file"},
        {huge, "larger than 64 MiB"},
        {longString, "invalid JSON at line 1, column 1048596"},
    };
    // The work is timed in this thread's processor time, which other processes on a busy machine do not
    // stretch; the time on the clock only has to show that nothing waited.
    const auto processorMs = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        // Seconds and nanoseconds become milliseconds: 2 s and 500000000 ns give 2500.
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QElapsedTimer loading;
        loading.start();
        const qint64 workedBefore = processorMs();
        const auto result = sdk::loadWorkspaceFile(c.path);
        EXPECT_LT(processorMs() - workedBefore, 1000);
        EXPECT_LT(loading.elapsed(), 5000);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error.startsWith(c.path)) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QString::fromLatin1(c.why)))
            << result.error.left(300).toStdString();
        EXPECT_LT(result.error.size(), c.path.size() + 240);
    }
}

// Each wrong type, missing member or blank value is reported with its dotted path and array index,
// followed by what was expected and what was found.
TEST_F(MalformedWorkspaceTest, WrongTypesAndMissingFieldsNameTheMember) {
    auto json = demoJson();
    json["networks"]["public"][3]["country"] = 49;
    EXPECT_TRUE(errorFor(json).endsWith("networks.public[3].country: expected a string, found a number"));

    json = demoJson();
    json["networks"]["private"][1].erase("gateway");
    EXPECT_TRUE(errorFor(json).endsWith("networks.private[1].gateway: missing"));

    json = demoJson();
    json["networks"]["public"][2]["gateway"]["hostname"] = " ";
    EXPECT_TRUE(errorFor(json).endsWith("networks.public[2].gateway.hostname: must not be empty"));

    json = demoJson();
    json.erase("tenant");
    EXPECT_TRUE(errorFor(json).endsWith("tenant: missing"));

    json = demoJson();
    json["settings"]["alwaysOn"]["enforced"] = "yes";
    EXPECT_TRUE(errorFor(json).endsWith("settings.alwaysOn.enforced: expected a Boolean, found a string"));

    json = demoJson();
    json["networks"]["public"] = nlohmann::json::object();
    EXPECT_TRUE(errorFor(json).endsWith("networks.public: expected an array, found an object"));

    // A top-level array is refused before any member is read.
    EXPECT_TRUE(errorFor(nlohmann::json::array()).contains("expected an object at the top"));
}

// The same networks, with and without an unknown `note` member on each entry, must load to equal
// lists, so unknown members are ignored. The plain file also checks two defaults: a location with
// no gateway region takes its name as the region, and the country code `"DE"` is stored as `"de"`.
TEST_F(MalformedWorkspaceTest, NetworksOfAnyShapeReadAlike) {
    auto plain = demoJson();
    plain["networks"]["public"][1]["gateway"].erase("region");
    plain["networks"]["public"][2]["country"] = "DE";
    auto shaped = plain; // each entry with a member the reader does not know
    for (auto* list : {&shaped["networks"]["private"], &shaped["networks"]["shared"]["networks"],
                       &shaped["networks"]["public"]}) {
        for (auto& entry : *list) {
            entry["note"] = {{"seen", {1, true}}};
        }
    }
    const auto read = [this](const nlohmann::json& json) {
        const auto result = loaded(QByteArray::fromStdString(json.dump(2)));
        EXPECT_TRUE(result.ok()) << result.error.toStdString();
        // `value_or` gives an empty workspace after a failed load; the size assertion that follows
        // then stops the test.
        return result.workspace.value_or(sdk::Workspace{});
    };
    const sdk::Workspace ws = read(plain);
    ASSERT_EQ(ws.publicLocations.size(), plain["networks"]["public"].size());
    EXPECT_EQ(ws.publicLocations[1].gateway.region, ws.publicLocations[1].name);
    EXPECT_EQ(ws.publicLocations[2].countryCode, "de");
    // Texts that many networks repeat are held once.
    EXPECT_TRUE(ws.publicLocations[0].countryCode.isSharedWith(ws.publicLocations[1].countryCode));
    EXPECT_TRUE(ws.publicLocations[0].continent.isSharedWith(ws.publicLocations[1].continent));
    const sdk::Workspace shapedWs = read(shaped);
    EXPECT_EQ(ws.privateNetworks, shapedWs.privateNetworks);
    EXPECT_EQ(ws.sharedNetworks, shapedWs.sharedNetworks);
    EXPECT_EQ(ws.publicLocations, shapedWs.publicLocations);
}

// Content that parses but does not agree with itself is refused. `automatic` naming a private
// network is an error, although an unknown id is only dropped (see the next test).
TEST_F(MalformedWorkspaceTest, InconsistentContentIsRefused) {
    auto json = demoJson();
    json["networks"]["public"][1]["id"] = json["networks"]["public"][0]["id"];
    EXPECT_TRUE(errorFor(json).contains("networks.public[1].id: duplicate id"));

    json = demoJson();
    json["networks"]["automatic"] = "prv-hq";
    EXPECT_TRUE(errorFor(json).endsWith("networks.automatic: must name a public location"));

    json = demoJson();
    json["appConfig"]["packageSha256"] = "abc";
    EXPECT_TRUE(errorFor(json).endsWith("appConfig.packageSha256: expected 64 hexadecimal digits"));

    json = demoJson();
    json["networks"]["public"][0]["country"] = "Germany";
    EXPECT_TRUE(errorFor(json).endsWith("networks.public[0].country: expected a two-letter country code"));
}

// 1000 entries are added to the favourites, alternating an unknown id (even `i`) with the first
// existing favourite (odd `i`). The loaded favourites must still equal the demo's: unknown ids are
// dropped, and repeats are kept once at their first place. An unknown id at the front of
// `lastUsed` is dropped, and unknown `current` and `automatic` ids become empty without failing
// the load.
TEST_F(MalformedWorkspaceTest, AStaleOrRepeatedReferenceToANetworkIsLeftOutAndTheRestLoads) {
    auto json = demoJson();
    const auto favourites = json["networks"]["favorites"];
    ASSERT_FALSE(favourites.empty());
    for (int i = 0; i < 1000; ++i) {
        json["networks"]["favorites"].push_back(i % 2 ? favourites[0] : nlohmann::json("gone"));
    }
    json["networks"]["lastUsed"].insert(json["networks"]["lastUsed"].begin(), "gone");
    json["networks"]["current"] = "gone";
    json["networks"]["automatic"] = "gone too";
    const auto result = loaded(QByteArray::fromStdString(json.dump()));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const auto demo = sdk::loadWorkspaceFile(demoPath());
    EXPECT_EQ(result.workspace->favoriteIds, demo.workspace->favoriteIds) << "each kept once, in order";
    EXPECT_EQ(result.workspace->lastUsedIds, demo.workspace->lastUsedIds);
    EXPECT_EQ(result.workspace->currentNetworkId, QString());
    EXPECT_EQ(result.workspace->automaticLocationId, QString());
    EXPECT_EQ(result.workspace->publicLocations.size(), demo.workspace->publicLocations.size());
}

// The stop is requested before either call, so both parses must give up. The same text parses when
// no token is passed, so the failure comes from the stop alone.
TEST(DemoWorkspaceTest, AReadWhoseStopIsRequestedIsAbandoned) {
    QFile file(demoPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(sdk::parseWorkspace(text, demoPath(), {}, stop.get_token()).ok());
    EXPECT_FALSE(sdk::parseWorkspaceOutline(text, demoPath(), {}, stop.get_token()).ok());
    EXPECT_TRUE(sdk::parseWorkspace(text, demoPath(), {}).ok());
}

TEST_F(MalformedWorkspaceTest, AnUnreadableFileIsNamed) {
    const auto result = sdk::loadWorkspaceFile(dir.filePath("absent.json"));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error.startsWith(dir.filePath("absent.json")));
}

// The `--workspace` argument, in either the two-word or the `=` form, wins over the environment
// variable, which wins over the bundled demo. The variable is unset at the end so later tests see
// the bundle path.
TEST(WorkspaceFileTest, ChosenByArgumentThenEnvironmentThenBundle) {
    qunsetenv("VELTRIX_WORKSPACE");
    EXPECT_EQ(sdk::workspacePath({"veltrix"}), demoPath());
    qputenv("VELTRIX_WORKSPACE", "/tmp/from-env.json");
    EXPECT_EQ(sdk::workspacePath({"veltrix"}), "/tmp/from-env.json");
    EXPECT_EQ(sdk::workspacePath({"veltrix", "--workspace", "/tmp/arg.json"}), "/tmp/arg.json");
    EXPECT_EQ(sdk::workspacePath({"veltrix", "--workspace=/tmp/eq.json"}), "/tmp/eq.json");
    qunsetenv("VELTRIX_WORKSPACE");
}

// Relative package and signature URLs are resolved against the directory passed as the third
// argument. With `packagePath` removed, the path still ends in `/updates/next.deb`, and the
// signature path is that path plus `.sig`.
TEST(WorkspaceFileTest, RelativePackageAndSignatureUrlsPointBesideTheFile) {
    QTemporaryDir dir;
    auto json = demoJson();
    json["appConfig"]["packageUrl"] = "pkgs/next.pkg";
    json["appConfig"]["signatureUrl"] = "pkgs/next.pkg.sig";
    json["appConfig"].erase("packagePath");
    const auto result = sdk::parseWorkspace(QByteArray::fromStdString(json.dump()), "test", dir.path());
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.workspace->appConfig.packageUrl,
              QUrl::fromLocalFile(dir.filePath("pkgs/next.pkg")).toString());
    EXPECT_TRUE(result.workspace->appConfig.packagePath.endsWith("/updates/next.deb"))
        << "the installer takes no other";
    EXPECT_EQ(result.workspace->appConfig.signatureUrl,
              QUrl::fromLocalFile(dir.filePath("pkgs/next.pkg.sig")).toString());
    EXPECT_EQ(result.workspace->appConfig.signaturePath(), result.workspace->appConfig.packagePath + ".sig");
}

// The outline leaves the three network lists empty but matches the full parse in the other fields.
// Its favourites keep `"gone"` because no network list is read to check ids against. The quote,
// brackets and trailing backslash inside the list strings are there to trip a scan that takes `\"`
// or `]` for the end of a string or list.
TEST(WorkspaceOutlineTest, HoldsAllButTheListsOfNetworksAndTakesTheirIdsAsWritten) {
    nlohmann::json demo = demoJson();
    demo["networks"]["favorites"].push_back("gone");
    // Quotes and brackets inside the lists' strings, escaped or escaping nothing, do not end them.
    demo["networks"]["public"][0]["name"] = "Quoted \"]\" [";
    demo["networks"]["private"][0]["name"] = "Ends in \\";
    const QByteArray text = QByteArray::fromStdString(demo.dump(2));
    const auto whole = sdk::parseWorkspace(text, "demo", {});
    const auto outline = sdk::parseWorkspaceOutline(text, "demo", {});
    ASSERT_TRUE(whole.ok() && outline.ok()) << outline.error.toStdString();
    EXPECT_TRUE(outline.workspace->privateNetworks.empty());
    EXPECT_TRUE(outline.workspace->sharedNetworks.empty());
    EXPECT_TRUE(outline.workspace->publicLocations.empty());
    EXPECT_EQ(outline.workspace->sharedGroupName, whole.workspace->sharedGroupName);
    EXPECT_EQ(outline.workspace->user.email, whole.workspace->user.email);
    EXPECT_EQ(outline.workspace->settings, whole.workspace->settings);
    EXPECT_EQ(outline.workspace->automaticLocationId, whole.workspace->automaticLocationId);
    EXPECT_EQ(outline.workspace->favoriteIds, whole.workspace->favoriteIds + QStringList{"gone"});

    // A key the scan does not take for a list's keeps its entries; a list that does not end is no outline.
    QByteArray escaped = text;
    // The escaped key is the same member name to the JSON reader, so its entries are read in full,
    // as the size check below shows.
    escaped.replace("\"private\"", "\"pr\\u0069vate\"");
    const auto kept = sdk::parseWorkspaceOutline(escaped, "demo", {});
    ASSERT_TRUE(kept.ok()) << kept.error.toStdString();
    EXPECT_EQ(kept.workspace->privateNetworks.size(), whole.workspace->privateNetworks.size());
    // The text is cut 20 bytes after the start of the public list's key, so that list never closes
    // and the outline parse fails.
    EXPECT_FALSE(sdk::parseWorkspaceOutline(text.left(text.indexOf("\"public\"") + 20), "demo", {}).ok());
}
