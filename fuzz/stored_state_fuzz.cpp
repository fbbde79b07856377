// The SDK stand-in's state file, which anything running as the user can write: text in, a refusal saying
// why or the user's side out. What is read is written again in the current layout and reads back the same;
// a file of the earlier layout keeps only what differs from the workspace file; applied to the workspace, a
// state changes nothing the workspace enforces.

#include "FuzzSupport.h"

#include "sdk/StoredState.h"

#include <nlohmann/json.hpp>

namespace {

// A workspace with a value of every kind the state holds, some of them enforced.
const sdk::Workspace& workspace() {
    static const sdk::Workspace made = [] {
        sdk::Workspace w;
        w.tenant.id = QStringLiteral("fuzz");
        for (const char* id : {"prv-hq", "pub-us-chi", "pub-de-fra"}) {
            sdk::NetworkDefinition network;
            network.id = QString::fromUtf8(id);
            network.name = network.id;
            w.publicLocations.push_back(network);
        }
        w.currentNetworkId = QStringLiteral("prv-hq");
        w.favoriteIds = {QStringLiteral("pub-us-chi")};
        w.lastUsedIds = {QStringLiteral("pub-de-fra"), QStringLiteral("prv-hq")};
        w.settings.notifications = {false, true};
        w.settings.alwaysOn = {true, false};
        w.settings.killSwitch = {true, true};
        w.settings.trustedNetworksList.value = {
            PDWiFiNetwork(QStringLiteral("Office"), QStringLiteral("Office"))};
        return w;
    }();
    return made;
}

bool isEarlierLayout(const QByteArray& text) {
    const auto parsed =
        nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    return parsed.is_object() && !parsed.contains("layout");
}

template <class T>
bool differs(const std::optional<sdk::UserValue<T>>& value) {
    return !value || value->user != value->workspace;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text = fuzz::bytes(data, size);
    QString problem;
    const std::optional<sdk::StoredState> state = sdk::parseStoredState(text, workspace(), &problem);
    if (!state) {
        // Said in a line, however long the text.
        FUZZ_CHECK(!problem.isEmpty() && problem.size() <= 200);
        return 0;
    }
    FUZZ_CHECK(!text.contains('\0'));

    // Read again, the earlier layout's path would refuse it or answer another state.
    FUZZ_CHECK(sdk::parseStoredState(sdk::storedStateText(*state), workspace()) == state);

    if (isEarlierLayout(text)) {
        FUZZ_CHECK(differs(state->session) && differs(state->trustedNetworks) &&
                   differs(state->useAutomaticNetwork) && differs(state->currentNetworkId) &&
                   differs(state->favoriteIds) && differs(state->lastUsedIds));
        for (const auto& [name, value] : state->switches) {
            FUZZ_CHECK(value.user != value.workspace);
        }
    }

    sdk::Workspace applied = workspace();
    sdk::applyStoredState(*state, applied);
    for (const sdk::SettingSwitch& setting : sdk::kSettingSwitches) {
        const PDSettingBoolItem& item = workspace().settings.*setting.member;
        const auto stored = state->switches.find(setting.name);
        const bool expected =
            !item.isEnforced && stored != state->switches.end() ? stored->second.user : item.value;
        FUZZ_CHECK((applied.settings.*setting.member).value == expected);
        FUZZ_CHECK((applied.settings.*setting.member).isEnforced == item.isEnforced);
    }
    return 0;
}
