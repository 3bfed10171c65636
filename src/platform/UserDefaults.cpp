#include "platform/UserDefaults.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/JsonNesting.h"
#include "base/Translation.h"
#include "platform/InternetDate.h"
#include "platform/UserFolders.h"

namespace quorvel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Data and dates have no JSON kind of their own, so they are tagged objects.
constexpr const char* kDataTag = "data";
constexpr const char* kDateTag = "date";

// Far above what the program stores; a larger file is not read (or rewritten on every set).
constexpr std::size_t kMaxFileBytes = 1024 * 1024;
// Nothing the program stores nests deeper than a few levels.
constexpr int kMaxNestingDepth = 32;
// Links followed before a write gives up on reaching the real file.
constexpr int kMaxLinkHops = 40;

struct ReadResult {
    json values = json::object();
    std::optional<std::string> problem;  // set when a file was there but is not usable
};

std::optional<std::string> readBytes(int fd, std::string& bytes) {
    char buffer[64 * 1024];
    while (bytes.size() <= kMaxFileBytes) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::string(g_strerror(errno)) + ".";
        if (got == 0) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return _("It is larger than 1 MB.");
}

// Nothing (and missing set) when there is no file, also behind a dangling link.
std::optional<std::string> readFile(const fs::path& file, std::string& bytes, bool& missing) {
    // Non-blocking, so that a pipe put in the file's place cannot hang the start.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    missing = fd < 0 && errno == ENOENT;
    if (missing) return std::nullopt;
    if (fd < 0) return std::string(g_strerror(errno)) + ".";
    struct stat info {};
    std::optional<std::string> problem;
    if (::fstat(fd, &info) != 0)
        problem = std::string(g_strerror(errno)) + ".";
    else if (S_ISDIR(info.st_mode))
        problem = _("It is a folder.");
    else if (!S_ISREG(info.st_mode))
        problem = _("It is not a regular file.");
    else if (static_cast<std::uintmax_t>(info.st_size) > kMaxFileBytes)
        problem = _("It is larger than 1 MB.");
    else
        problem = readBytes(fd, bytes);
    ::close(fd);
    return problem;
}

ReadResult readObject(const fs::path& file) {
    ReadResult result;
    std::string bytes;
    bool missing = false;
    if ((result.problem = readFile(file, bytes, missing)) || missing) return result;
    if (!jsonNestingWithin(bytes, kMaxNestingDepth)) {
        result.problem = _("It is nested too deeply.");
        return result;
    }
    json parsed = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        result.problem = _("It is not valid JSON.");
    else if (!parsed.is_object())
        result.problem = _("It does not hold a JSON object.");
    else
        result.values = std::move(parsed);
    return result;
}

// Where a write has to go: the file itself, or what its chain of links points at.
fs::path resolvedTarget(const fs::path& file) {
    fs::path target = file;
    std::error_code error;
    for (int hop = 0; hop < kMaxLinkHops && fs::is_symlink(target, error); ++hop) {
        fs::path next = fs::read_symlink(target, error);
        if (error) break;
        target = (next.is_absolute() ? next : target.parent_path() / next).lexically_normal();
    }
    return target;
}

// The name a damaged file is kept under: beside it, with the time it was found.
fs::path damagedName(const fs::path& file) {
    GDateTime* now = g_date_time_new_now_local();
    gchar* stamp = g_date_time_format(now, "%Y%m%d-%H%M%S");
    fs::path result = file.string() + ".damaged-" + stamp;
    g_free(stamp);
    g_date_time_unref(now);
    std::error_code error;
    for (int n = 2; fs::exists(fs::symlink_status(result, error)); ++n)
        result = file.string() + ".damaged-" + std::to_string(n);
    return result;
}

std::optional<std::string> taggedText(const json& value, const char* tag) {
    if (!value.is_object() || value.size() != 1) return std::nullopt;
    auto it = value.find(tag);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// g_base64_decode skips what it does not know; a damaged value must read as absent instead.
bool isBase64(const std::string& text) {
    if (text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    for (char c : text) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/';
        if (c == '=')
            ++padding;
        else if (!letter || padding > 0)
            return false;
    }
    return padding <= 2;
}

bool writeAll(int fd, const std::string& bytes) {
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Makes the rename itself durable.
void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Readers see either the old file or the new one, never a half-written file.
bool replaceAtomically(const fs::path& file, const std::string& bytes) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::string temp = file.string() + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), file.c_str()) == 0) {
        syncFolder(file.parent_path());
        return true;
    }
    ::unlink(temp.c_str());
    return false;
}

}  // namespace

fs::path UserDefaults::standardPath() {
    return UserFolders::configHome() / "Quorvel" / "defaults.json";
}

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)) {
    auto read = readObject(file_);
    values_ = std::move(read.values);
    if (read.problem) damage_ = Damage{*read.problem, damagedName(resolvedTarget(file_))};
}

bool UserDefaults::contains(const std::string& key) const { return find(key).has_value(); }

std::optional<json> UserDefaults::find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto value = find(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    auto value = find(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<double> UserDefaults::number(const std::string& key) const {
    auto value = find(key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<std::vector<std::uint8_t>> UserDefaults::data(const std::string& key) const {
    auto value = find(key);
    auto text = value ? taggedText(*value, kDataTag) : std::nullopt;
    if (!text || !isBase64(*text)) return std::nullopt;
    gsize length = 0;
    guchar* bytes = g_base64_decode(text->c_str(), &length);
    std::vector<std::uint8_t> result(bytes, bytes + length);
    g_free(bytes);
    return result;
}

std::optional<UserDefaults::Date> UserDefaults::date(const std::string& key) const {
    auto value = find(key);
    auto text = value ? taggedText(*value, kDateTag) : std::nullopt;
    return text ? internetdate::parse(*text, internetdate::Fraction::accepted) : std::nullopt;
}

bool UserDefaults::setString(const std::string& key, const std::string& value) {
    return set(key, value);
}

bool UserDefaults::setBoolean(const std::string& key, bool value) { return set(key, value); }

bool UserDefaults::setNumber(const std::string& key, double value) { return set(key, value); }

bool UserDefaults::setData(const std::string& key, const std::vector<std::uint8_t>& value) {
    gchar* encoded = g_base64_encode(value.data(), value.size());
    json tagged = {{kDataTag, encoded}};
    g_free(encoded);
    return set(key, std::move(tagged));
}

bool UserDefaults::setDate(const std::string& key, Date value) {
    return set(key, json{{kDateTag, internetdate::format(value)}});
}

bool UserDefaults::set(const std::string& key, json value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    return writeLocked();
}

bool UserDefaults::writeLocked() {
    const fs::path target = resolvedTarget(file_);
    if (damage_ && !damagedFileMoved_) {
        // The user's file is kept, never overwritten: without it nothing is written.
        if (::rename(target.c_str(), damage_->keptAs.c_str()) != 0 && errno != ENOENT) return false;
        damagedFileMoved_ = true;
    }
    // Invalid UTF-8 in a text is replaced rather than failing the whole write.
    std::string bytes = values_.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    return replaceAtomically(target, bytes);
}

}  // namespace quorvel
