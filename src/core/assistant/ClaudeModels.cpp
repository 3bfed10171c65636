/*
 * Lists the models the service offers, page by page, and keeps the last good list in the user
 * defaults as compact JSON. fetch follows each page's last_id as the next after_id cursor. It
 * stops when has_more is false, when no last_id comes back, or when kMaxPages pages have been
 * read. readPage is strict: one malformed entry or field throws, and the whole listing fails.
 * cachedModels falls back to the built-in list whenever the saved data is missing, unreadable or
 * empty. saveCache writes nothing for an empty list or for one that fails to encode.
 */
#include "core/assistant/ClaudeModels.h"

#include "base/Translation.h"
#include "core/assistant/ClaudeAPI.h"
#include "core/assistant/JSONValue.h"

namespace quorvel::ClaudeModels {

namespace {

std::string percentEncoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        // Letters, digits and - _ . ~ pass through; every other byte becomes %XX in upper-case
        // hex. For example, a space (0x20) gives c >> 4 = 2 and c & 15 = 0, so it becomes "%20".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

// A member that may be missing or null; any other kind than asked breaks the whole page.
const JSONValue* optionalMember(const JSONValue& object, const char* key) {
    auto value = object.member(key);
    // Null is folded into missing, so callers only check for nullptr.
    return value && !value->isNull() ? value : nullptr;
}

std::optional<std::int64_t> optionalInteger(const JSONValue& object, const char* key) {
    auto value = optionalMember(object, key);
    if (!value) return std::nullopt;
    if (auto integer = value->integerValue()) return integer;
    throw JSONError(std::string(_("The model list's \"")) + key + _("\" is not a whole number."));
}

std::optional<std::string> optionalString(const JSONValue& object, const char* key) {
    auto value = optionalMember(object, key);
    if (!value) return std::nullopt;
    if (auto text = value->stringValue()) return *text;
    throw JSONError(std::string(_("The model list's \"")) + key + _("\" is not text."));
}

std::string requiredString(const JSONValue& object, const char* key) {
    auto value = object.member(key);
    if (!value || !value->stringValue())
        throw JSONError(std::string(_("The model list lacks \"")) + key + "\".");
    return *value->stringValue();
}

struct Page {
    std::vector<ClaudeModel> models;
    bool hasMore = false;
    std::optional<std::string> lastID;
};

Page readPage(const std::string& body) {
    auto json = JSONValue::parse(body);
    // A top-level value that is not an object is reported the same way as a missing data array.
    auto data = json.objectValue() ? json.member("data") : nullptr;
    if (!data || !data->arrayValue()) throw JSONError(_("The model list has no data."));
    Page page;
    for (const auto& entry : *data->arrayValue()) {
        if (!entry.objectValue())
            throw JSONError(_("An entry of the model list is not an object."));
        std::string id = requiredString(entry, "id");
        // A missing or null display name falls back to the ID, so every model has a name to show.
        std::string name = optionalString(entry, "display_name").value_or(id);
        page.models.push_back({std::move(id), std::move(name),
                               optionalInteger(entry, "max_input_tokens"),
                               optionalInteger(entry, "max_tokens")});
    }
    // A missing or null has_more leaves hasMore false; any value that is not a Boolean fails the
    // page.
    if (auto more = optionalMember(json, "has_more")) {
        if (!more->boolValue())
            throw JSONError(_("The model list's \"has_more\" is not a Boolean."));
        page.hasMore = *more->boolValue();
    }
    page.lastID = optionalString(json, "last_id");
    return page;
}

Page fetchPage(const std::string& apiKey, const std::string& workspaceID,
               const std::optional<std::string>& cursor, const CancellationToken& cancel) {
    std::string target = "/v1/models?limit=" + std::to_string(kPageSize);
    // The cursor is percent-encoded so that characters outside the plain set cannot change the
    // query.
    if (cursor) target += "&after_id=" + percentEncoded(*cursor);
    auto response = performHTTPRequest(
        ClaudeAPI::getRequest(target, apiKey, workspaceID, kIdleTimeout), cancel);
    // The message carries the status and the service's message with the key masked, for example
    // "Could not list models (403): …".
    if (response.status != 200)
        throw FetchError(_("Could not list models (") + std::to_string(response.status) +
                         "): " + ClaudeAPI::failureMessage(response.body, apiKey));
    return readPage(response.body);
}

JSONValue encodeModel(const ClaudeModel& model) {
    // Saved entries use camelCase keys where the service uses snake_case, so decodeModel and
    // readPage read different shapes. Limits that are unknown are left out.
    auto object = JSONValue::object({{"id", model.id}, {"displayName", model.displayName}});
    if (model.maxInputTokens) object.set("maxInputTokens", *model.maxInputTokens);
    if (model.maxTokens) object.set("maxTokens", *model.maxTokens);
    return object;
}

ClaudeModel decodeModel(const JSONValue& json) {
    if (!json.objectValue()) throw JSONError(_("A saved model is not an object."));
    // Unlike a service entry, a saved entry must carry a displayName.
    return {requiredString(json, "id"), requiredString(json, "displayName"),
            optionalInteger(json, "maxInputTokens"), optionalInteger(json, "maxTokens")};
}

}  // namespace

const std::vector<ClaudeModel>& builtInModels() {
    // Built once on the first call and shared by reference afterwards.
    static const std::vector<ClaudeModel> models{
        {"claude-opus-5", "Claude Opus 5", 1000000, 128000},
        {"claude-sonnet-5", "Claude Sonnet 5", 1000000, 128000},
        {"claude-haiku-4-5", "Claude Haiku 4.5", 200000, 64000},
    };
    return models;
}

std::vector<ClaudeModel> fetch(const std::string& apiKey, const std::string& workspaceID,
                               const CancellationToken& cancel) {
    std::vector<ClaudeModel> models;
    std::optional<std::string> cursor;
    // pages counts the pages fetched. With kMaxPages at 5, the fifth page returns even when
    // has_more is true, so there are at most five requests of up to kPageSize entries each.
    for (int pages = 1;; ++pages) {
        Page page = fetchPage(apiKey, workspaceID, cursor, cancel);
        models.insert(models.end(), page.models.begin(), page.models.end());
        // A page that claims more but gives no last_id also ends the listing, instead of fetching
        // the first page again.
        if (!page.hasMore || !page.lastID || pages >= kMaxPages) return models;
        cursor = page.lastID;
    }
}

std::vector<ClaudeModel> cachedModels(const UserDefaults& defaults) {
    auto data = defaults.data(kCacheKey);
    if (!data) return builtInModels();
    try {
        auto json = JSONValue::parse(std::string(data->begin(), data->end()));
        auto entries = json.arrayValue();
        if (!entries || entries->empty()) return builtInModels();
        std::vector<ClaudeModel> models;
        // One bad entry throws JSONError, which discards the whole saved list in favour of the
        // built-in one.
        for (const auto& entry : *entries) models.push_back(decodeModel(entry));
        return models;
    } catch (const JSONError&) {
        return builtInModels();
    }
}

std::optional<UserDefaults::Date> cacheDate(const UserDefaults& defaults) {
    return defaults.date(kCacheDateKey);
}

void saveCache(const std::vector<ClaudeModel>& models, UserDefaults& defaults) {
    // An empty list leaves the previous cache and its date untouched, so a blank listing never
    // replaces a usable one.
    if (models.empty()) return;
    JSONValue::Array entries;
    for (const auto& model : models) entries.push_back(encodeModel(model));
    std::string encoded;
    // If dump throws, neither the list nor the date is written.
    try {
        encoded = JSONValue(std::move(entries)).dump();
    } catch (const JSONError&) {
        return;
    }
    defaults.setData(kCacheKey, std::vector<std::uint8_t>(encoded.begin(), encoded.end()));
    defaults.setDate(kCacheDateKey, std::chrono::system_clock::now());
}

}  // namespace quorvel::ClaudeModels
