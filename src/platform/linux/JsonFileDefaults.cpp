/*
 * Keeps a map of typed settings in one JSON file under the user's configuration folder. Loading
 * reads the bytes up to a size limit, parses them and turns each entry back into a typed value;
 * one bad entry rejects the whole file. Saving goes the other way and replaces the old file by
 * renaming a finished temporary file over it. The two paths share the damaged_ flag: a load that
 * fails sets it, and the next write must move the failed file aside before it may save. The
 * constructor loads, so the flag is settled before the first write.
 */
#include "platform/linux/JsonFileDefaults.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <pwd.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace dorvo {

namespace {

using Json = nlohmann::json;
using ValueMap = std::map<std::string, DefaultsValue, std::less<>>;

constexpr std::string_view kFileName = "defaults.json";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits them as four 6-bit digits; missing bytes count as zero
// and their digits become '='. The two bytes 4D 61 make the chunk 4D6100, whose digits 19, 22, 4
// give "TWE=". The reserved size rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8
// characters.
std::string base64Encode(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (std::size_t index = 0; index < size; index += 3) {
        std::uint32_t chunk = static_cast<std::uint32_t>(bytes[index]) << 16;
        if (index + 1 < size) {
            chunk |= static_cast<std::uint32_t>(bytes[index + 1]) << 8;
        }
        if (index + 2 < size) {
            chunk |= bytes[index + 2];
        }
        text += kBase64Alphabet[(chunk >> 18) & 63];
        text += kBase64Alphabet[(chunk >> 12) & 63];
        text += index + 1 < size ? kBase64Alphabet[(chunk >> 6) & 63] : '=';
        text += index + 2 < size ? kBase64Alphabet[chunk & 63] : '=';
    }
    return text;
}

// Returns -1 for '=' as well, so the decoder has to recognise padding itself before it rejects a
// character.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Strict padded base64; absent for anything else.
std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        bool last = index + 4 == text.size();
        int padding = 0;
        std::uint32_t chunk = 0;
        for (std::size_t offset = 0; offset < 4; ++offset) {
            char c = text[index + offset];
            int digit = base64Digit(c);
            // Padding counts only as the third or fourth character of the last group, and nothing
            // but more padding may follow it. "TWE=" passes with one pad and yields two bytes;
            // "TW=E" fails because a digit follows the pad, and "T===" fails at its second
            // character.
            if (c == '=' && last && offset >= 2) {
                ++padding;
                digit = 0;
            } else if (digit < 0 || padding > 0) {
                return std::nullopt;
            }
            chunk = chunk << 6 | static_cast<std::uint32_t>(digit);
        }
        bytes.push_back(static_cast<std::uint8_t>(chunk >> 16));
        if (padding < 2) {
            bytes.push_back(static_cast<std::uint8_t>(chunk >> 8));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<std::uint8_t>(chunk));
        }
    }
    return bytes;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF (what the JSON reader accepts).
bool isUtf8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        auto lead = static_cast<unsigned char>(text[index]);
        // Bytes 80 to BF cannot start a character, C0 and C1 could only start overlong two-byte
        // forms, and F5 upwards would pass U+10FFFF; these get length 0 and are refused.
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || index + length > text.size()) {
            return false;
        }
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. For C3 A9 that gives 3, then 3 << 6 | 0x29 = U+00E9.
        std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t offset = 1; offset < length; ++offset) {
            auto next = static_cast<unsigned char>(text[index + offset]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = point << 6 | (next & 0x3F);
        }
        bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
        if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
            return false;
        }
        index += length;
    }
    return true;
}

// Each value becomes an object of exactly two members, "type" plus the payload, and fromJson
// relies on that count. The type is stored because JSON alone could not tell text from base64
// data.
Json toJson(const DefaultsValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return {{"type", "integer"}, {"value", *number}};
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return {{"type", "bool"}, {"value", *flag}};
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        // dump() throws on a string that is not valid UTF-8, which would stop the whole save. Such
        // text goes out as base64 under its own member name, so fromJson can tell it from plain
        // text and restore the same bytes.
        if (isUtf8(*text)) {
            return {{"type", "string"}, {"value", *text}};
        }
        auto raw = reinterpret_cast<const std::uint8_t*>(text->data());
        return {{"type", "string"}, {"base64", base64Encode(raw, text->size())}};
    }
    const auto& bytes = std::get<Bytes>(value);
    return {{"type", "data"}, {"value", base64Encode(bytes.data(), bytes.size())}};
}

// One stored entry; absent when it does not have the shape toJson writes.
std::optional<DefaultsValue> fromJson(const Json& entry) {
    // The order of these checks matters: operator[] on a const object requires the key to exist,
    // so contains() has to come first.
    if (!entry.is_object() || entry.size() != 2 || !entry.contains("type") || !entry["type"].is_string()) {
        return std::nullopt;
    }
    const auto& type = entry["type"].get_ref<const std::string&>();
    if (type == "string" && entry.contains("base64") && entry["base64"].is_string()) {
        auto bytes = base64Decode(entry["base64"].get_ref<const std::string&>());
        if (!bytes) {
            return std::nullopt;
        }
        return std::string(bytes->begin(), bytes->end());
    }
    if (!entry.contains("value")) {
        return std::nullopt;
    }
    const auto& value = entry["value"];
    if (type == "integer" && value.is_number_integer()) {
        // The parser holds non-negative integers as unsigned, so a number such as
        // 9223372036854775808, one above the signed maximum, gets this far. Converting it would
        // wrap to a negative value, so the entry is refused instead.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    if (type == "bool" && value.is_boolean()) {
        return value.get<bool>();
    }
    if (type == "string" && value.is_string()) {
        return value.get<std::string>();
    }
    if (type == "data" && value.is_string()) {
        if (auto bytes = base64Decode(value.get_ref<const std::string&>())) {
            return *bytes;
        }
    }
    return std::nullopt;
}

// All or nothing: a single entry that cannot be understood makes the result absent. Skipping it
// instead would let the next save drop that setting from the file without a trace.
std::optional<ValueMap> parseStore(const std::string& text) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line tests.
    Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    ValueMap values;
    for (const auto& [key, entry] : document.items()) {
        auto value = fromJson(entry);
        if (!value) {
            return std::nullopt;
        }
        values.insert_or_assign(key, std::move(*value));
    }
    return values;
}

// A missing file is an ordinary empty store, while an unreadable one is treated as damage by
// load().
enum class ReadResult { missing, read, unreadable };

ReadResult readStoreFile(const std::filesystem::path& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::missing : ReadResult::unreadable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > JsonFileDefaults::kMaximumFileBytes) {
        ::close(fd);
        return ReadResult::unreadable;
    }
    text.clear();
    std::array<char, 65536> buffer{};
    while (true) {
        ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            ::close(fd);
            return ReadResult::unreadable;
        }
        if (count == 0) {
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(count));
        // The size from fstat was only a snapshot. The limit is checked again here because the
        // file may grow while it is being read.
        if (text.size() > JsonFileDefaults::kMaximumFileBytes) {
            ::close(fd);
            return ReadResult::unreadable;
        }
    }
    ::close(fd);
    return ReadResult::read;
}

// Creates `folder` and any missing parents, owner-only.
bool makeFolder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    // Each prefix of the path is tried from the top down. EEXIST is accepted without looking at
    // what is there, so the stat at the end confirms that the result is a folder. Folders that
    // already existed keep their mode.
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            ::chmod(partial.c_str(), 0700); // whatever the umask took away
        } else if (errno != EEXIST) {
            return false;
        }
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// write() may take only part of the data, so the view shrinks by what was accepted until it is
// empty. A count of zero is treated as failure, since retrying it could loop forever.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// A temporary file beside the store: created exclusively, never through a link, mode 0600.
int createTemporary(const std::filesystem::path& folder, std::filesystem::path& path) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        path = folder / (std::string(kFileName) + ".tmp-" + suffix);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name collision is worth another random suffix; other errors would most likely
        // repeat, so they end the loop with -1. `path` holds the name that was tried last.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// The temporary file lies in the same folder as the store because rename() cannot cross file
// systems. A failure before or at the rename removes it and leaves the existing store untouched.
bool replaceAtomically(const std::filesystem::path& folder, const std::filesystem::path& file, std::string_view bytes) {
    if (!makeFolder(folder)) {
        return false;
    }
    std::filesystem::path temporary;
    int fd = createTemporary(folder, temporary);
    if (fd < 0) {
        return false;
    }
    // The data is synced before the rename, so that a crash cannot leave the store's name on a
    // file whose contents never reached the disk. On the next line close() stands first in the
    // condition so that it runs even after a failed write.
    bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself is recorded in the folder, so the folder is synced as well. This is best
    // effort: the new file is already in place, and a failure here still counts as success.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

// Moves `from` to `to` unless `to` exists. 0 on success, else the errno.
int moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only these two errors mean that the call or its flag is unsupported. Others, EEXIST among
    // them, go back to the caller, and link() reports an existing target with EEXIST too, so both
    // ways look alike to it.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // The file system cannot refuse to replace on rename: a hard link can, then drop the old name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

} // namespace

// file_ is built from the member folder_, not from the parameter, which has been moved from by
// then. This needs folder_ to stay declared before file_.
JsonFileDefaults::JsonFileDefaults(std::filesystem::path folder)
    : folder_(std::move(folder)), file_(folder_ / kFileName) {
    load();
}

std::filesystem::path JsonFileDefaults::defaultPath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/') {
        return std::filesystem::path(configHome) / "dorvo";
    }
    std::string home;
    // The password database is asked only when HOME is unset or empty.
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] != '\0') {
        home = variable;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        home = entry->pw_dir;
    }
    return std::filesystem::path(home) / ".config" / "dorvo";
}

void JsonFileDefaults::load() {
    std::string text;
    switch (readStoreFile(file_, text)) {
    case ReadResult::missing:
        return;
    case ReadResult::unreadable:
        damaged_ = true;
        return;
    case ReadResult::read:
        break;
    }
    if (auto values = parseStore(text)) {
        replaceValues(std::move(*values));
    } else {
        damaged_ = true;
    }
}

// True means that nothing stands in the way of a save. The stamp is taken once, and a name already
// in use gets a counter: the plain name first, then "-2", "-3" and so on up to "-1000".
bool JsonFileDefaults::keepDamagedFileAside() {
    std::string base = std::string(kFileName) + ".damaged-" + utcStamp();
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        auto name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        auto target = folder_ / name;
        int error = moveWithoutReplacing(file_, target);
        if (error == 0) {
            keptDamaged_ = target;
            return true;
        }
        if (error == ENOENT) {
            return true; // the damaged file is gone already: nothing left to keep
        }
        if (error != EEXIST) {
            return false;
        }
    }
    return false;
}

// Writes the complete map each time. Setting the damaged file aside comes first, and clearing the
// flag afterwards keeps later saves from moving good files away.
void JsonFileDefaults::didWrite() {
    if (damaged_) {
        if (!keepDamagedFileAside()) {
            return; // never save over a file we could not keep
        }
        damaged_ = false;
    }
    std::string text;
    // Values that are not UTF-8 were turned into base64 by toJson, but keys are used as they are,
    // so dump() can still throw on one. The text is complete before replaceAtomically is called,
    // so such an error never leaves a half-written file.
    try {
        Json document = Json::object();
        for (const auto& [key, value] : values()) {
            document[key] = toJson(value);
        }
        text = document.dump(4) + "\n";
    } catch (const Json::exception&) {
        return;
    }
    replaceAtomically(folder_, file_, text);
}

} // namespace dorvo
