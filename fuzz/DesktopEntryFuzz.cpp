// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop entry reader and the app identifiers made from desktop-file IDs, on any bytes. The input's first
// line is the locale, its second the file's path under an applications folder (the source of its desktop-file
// ID), the rest the file's text. An entry it reads holds valid UTF-8 without NUL and a Type=; the locale
// changes only the name; every identifier the ID yields passes the engine's check for app identifiers.
#include "platform/linux/posix/DesktopEntries.h"
#include "settings/SettingsSafety.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utf8proc.h>

namespace {

std::string_view nextLine(std::string_view& text) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return line;
}

bool validUtf8WithoutNul(std::string_view text) {
    auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto remaining = static_cast<utf8proc_ssize_t>(text.size());
    while (remaining > 0) {
        utf8proc_int32_t code = 0;
        auto length = utf8proc_iterate(bytes, remaining, &code);
        if (length <= 0 || code == 0) {
            return false;
        }
        bytes += length;
        remaining -= length;
    }
    return true;
}

void checkIdentifier(std::string_view desktopId) {
    if (!dorvo::SettingsSafety::bundleID(dorvo::appIdentifierForDesktopId(desktopId))) {
        std::abort(); // an identifier the engine would refuse to store in a rule
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvo;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view locale = nextLine(text);
    std::string_view file = nextLine(text);

    auto entry = parseDesktopEntry(text, locale);
    auto plain = parseDesktopEntry(text);
    if (entry.has_value() != plain.has_value()) {
        std::abort(); // the locale decided whether the file is an entry
    }
    if (entry) {
        for (const std::string* field :
             {&entry->type, &entry->name, &entry->exec, &entry->icon, &entry->startupWMClass, &plain->name}) {
            if (!validUtf8WithoutNul(*field)) {
                std::abort();
            }
        }
        if (entry->type.empty() || entry->type != plain->type || entry->exec != plain->exec ||
            entry->icon != plain->icon || entry->startupWMClass != plain->startupWMClass ||
            entry->hidden != plain->hidden || entry->noDisplay != plain->noDisplay ||
            entry->autostartEnabled != plain->autostartEnabled) {
            std::abort(); // the locale changed more than the name
        }
        if (execBasename(entry->exec).find('/') != std::string::npos) {
            std::abort();
        }
        // Window classes and program names are matched against entries; none may upset the identifier.
        checkIdentifier(entry->startupWMClass);
        checkIdentifier(execBasename(entry->exec));
    }

    const std::filesystem::path folder = "/usr/share/applications";
    auto desktopId = desktopIdUnder(folder, folder / std::filesystem::path(file));
    if (desktopId) {
        if (desktopId->find('/') != std::string::npos || !desktopId->ends_with(".desktop")) {
            std::abort();
        }
        checkIdentifier(*desktopId);
    }
    // A window's application ID names the entry as it pleases, with or without the suffix.
    checkIdentifier(file);
    checkIdentifier(std::string(file) + ".desktop");
    return 0;
}
