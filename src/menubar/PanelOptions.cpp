#include "menubar/PanelOptions.h"

#include "settings/Preferences.h"

#include <set>

namespace dorvo {

namespace {

MenuOption<std::string> titled(std::string_view value) {
    return {QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())), std::string(value)};
}

} // namespace

std::vector<MenuOption<std::string>> modeOptions() {
    return {titled(kModeWiggle), titled(kModeQuiet), titled(kModeBoth)};
}

std::vector<MenuOption<std::string>> appearanceOptions() {
    return {titled("System"), titled("Light"), titled("Dark")};
}

std::vector<MenuOption<std::int64_t>> shiftLengthOptions(std::int64_t shift) {
    std::set<std::int64_t> lengths = {15, 30, 60, 120};
    if (shift > 0) {
        lengths.insert(shift);
    }
    std::vector<MenuOption<std::int64_t>> options;
    for (std::int64_t minutes : lengths) {
        options.push_back({QStringLiteral("%1 minutes").arg(minutes), minutes});
    }
    options.push_back({QStringLiteral("Until I stop"), 0});
    return options;
}

QString distanceFootnote(std::int64_t distance) {
    return QStringLiteral("Moves %1 point%2. Gives way to your mouse and keyboard.")
        .arg(distance)
        .arg(distance == 1 ? QString() : QStringLiteral("s"));
}

} // namespace dorvo
