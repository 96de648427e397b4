#include "app/ArgumentCheck.h"
#include "platform/linux/JsonFileDefaults.h"
#include "settings/SettingsStore.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Until the tray and the desktop backends exist, Dorvo opens the user's store, reads his settings the
// way the controller will, and says where he stands.
int reportSettings() {
    using namespace dorvo;
    JsonFileDefaults store(JsonFileDefaults::defaultPath());
    auto preferences = SettingsStore::loadPreferences(store);
    auto profiles = SettingsStore::loadProfiles(store);
    std::printf("Dorvo: settings from %s\n", store.filePath().c_str());
    std::printf("  mode %s, every %lld s by %lld pt, shift %lld min, appearance %s\n", preferences.mode.c_str(),
                static_cast<long long>(SettingsStore::loadInterval(store)),
                static_cast<long long>(SettingsStore::loadDistance(store)),
                static_cast<long long>(SettingsStore::loadShift(store)), SettingsStore::loadAppearance(store).c_str());
    std::printf("  %zu app rules, %zu rosters, %zu profiles\n", preferences.rules.size(), preferences.rosters.size(),
                profiles.size());
    std::puts("The tray panel and the Linux desktop backends are not built yet, so Dorvo stops here.");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!dorvo::acceptsArguments(arguments)) {
        std::fwrite(dorvo::kRejectedArgumentsMessage.data(), 1, dorvo::kRejectedArgumentsMessage.size(), stderr);
        return dorvo::kRejectedArgumentsStatus;
    }
    return reportSettings();
}
