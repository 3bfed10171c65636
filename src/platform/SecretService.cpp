/*
 * Wraps libsecret's blocking calls for one schema. Each public method connects to the service and
 * builds a SchemaView over the object's own name and attribute names. It then runs findItems,
 * which searches with unlocking and throws when anything stays locked, and describes, reads,
 * updates or deletes the items found. Every GError goes through fail, which turns it into a
 * KeychainError of kind unavailable, locked or failed. Each blocking call gets its own
 * EndWithPool, so the end of the calling worker's pool cancels a wait, and that cancellation is
 * reported as locked.
 */
#include "platform/SecretService.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <memory>
#include <optional>

#include "base/Translation.h"
#include "base/WorkerPool.h"
#include "platform/KeychainError.h"

namespace quorvel {

namespace {

constexpr const char* kUnavailableMessage =
    N_("The keyring isn’t available: no Secret Service (such as GNOME Keyring) is running.");
constexpr const char* kLockedMessage = N_("The keyring is locked. Unlock it and try again.");
constexpr const char* kSchemaAttribute = "xdg:schema";

// Deleters that let unique_ptr release what libsecret and GLib hand over, one reference or
// allocation each; ItemListFree also drops the reference of every item in the list.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

using ServicePtr = std::unique_ptr<::SecretService, GObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// What ends one call's wait (an unlock prompt nobody answers) when the pool of the worker
// making it ends, so that the program's end does not wait for the user.
class EndWithPool {
  public:
    // The cancellable is shared with the callback, so it stays alive while the pool may still fire
    // it; when endOfCallingPool gives nothing, no callback is registered and the cancellable is
    // never cancelled.
    EndWithPool() : cancellable_(g_cancellable_new(), GObjectUnref()) {
        pool_ = WorkerPool::endOfCallingPool();
        if (pool_)
            callback_ = pool_->onCancel(
                [cancellable = cancellable_] { g_cancellable_cancel(cancellable.get()); });
    }
    // Unregisters the callback once the call is over. Built as a temporary inside a call's
    // argument list, the object lives to the end of that full expression, so the registration
    // spans the blocking call and no more.
    ~EndWithPool() {
        if (pool_) pool_->removeOnCancel(callback_);
    }
    EndWithPool(const EndWithPool&) = delete;
    EndWithPool& operator=(const EndWithPool&) = delete;

    GCancellable* get() const { return cancellable_.get(); }

  private:
    std::shared_ptr<GCancellable> cancellable_;
    std::optional<CancellationToken> pool_;
    std::size_t callback_ = 0;
};

// Errors that say the service cannot be reached at all: no owner of its bus name, no bus, a lost
// connection, no reply or a failed activation. Any other D-Bus error is not taken as unavailable.
bool meansUnavailable(const GError* error) {
    if (error->domain == G_DBUS_ERROR) {
        return error->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
               error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
               error->code == G_DBUS_ERROR_NO_SERVER || error->code == G_DBUS_ERROR_DISCONNECTED ||
               error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_SPAWN_FAILED ||
               error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED ||
               error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED;
    }
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
}

// A D-Bus error's text names no secret, only the call and the object, so it may be shown.
[[noreturn]] void fail(ErrorPtr error) {
    // A failing call that set no error still ends here, because check passes a null error when
    // only the return value says false.
    if (!error)
        throw KeychainError(KeychainError::Kind::failed,
                            _("The keyring reported an unknown error."));
    if (meansUnavailable(error.get()))
        throw KeychainError(KeychainError::Kind::unavailable, _(kUnavailableMessage));
    // A cancelled call, such as one cut short by EndWithPool when the pool ends, is reported as
    // locked, the same as a refused unlock.
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
        g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        throw KeychainError(KeychainError::Kind::locked, _(kLockedMessage));
    throw KeychainError(KeychainError::Kind::failed,
                        compose(_("The keyring reported an error: %1"), {error->message}));
}

// SECRET_SERVICE_OPEN_SESSION opens the session that carries secrets. The cause of a failure is
// dropped, since any failure to get the service is reported as unavailable.
ServicePtr connect() {
    GError* error = nullptr;
    ::SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, EndWithPool().get(), &error);
    if (!service) {
        g_clear_error(&error);
        throw KeychainError(KeychainError::Kind::unavailable, _(kUnavailableMessage));
    }
    return ServicePtr(service);
}

// libsecret wants the schema as a C struct; this one borrows the owner's strings.
class SchemaView {
  public:
    // The last slot of the fixed attributes array is left zeroed as the end marker: with N slots,
    // at most N-1 names are copied and any further names stay out of the schema. With
    // SECRET_SCHEMA_NONE, libsecret matches the schema name on every search, which confines calls
    // to our items. The pointers stay valid only while name and attributeNames live unchanged.
    SchemaView(const std::string& name, const std::vector<std::string>& attributeNames) {
        schema_.name = name.c_str();
        schema_.flags = SECRET_SCHEMA_NONE;
        std::size_t index = 0;
        for (const auto& attribute : attributeNames) {
            if (index + 1 >= G_N_ELEMENTS(schema_.attributes)) break;
            schema_.attributes[index++] = {attribute.c_str(), SECRET_SCHEMA_ATTRIBUTE_STRING};
        }
    }
    const SecretSchema* get() const { return &schema_; }

  private:
    SecretSchema schema_{};
};

HashTablePtr makeTable(const SecretService::Attributes& attributes) {
    // The table owns copies of every name and value and frees both with g_free when released.
    HashTablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    for (const auto& [name, value] : attributes)
        g_hash_table_insert(table.get(), g_strdup(name.c_str()), g_strdup(value.c_str()));
    return table;
}

// libsecret adds the schema name as the xdg:schema attribute. It is left out so that callers get
// back only the attributes they set; an item with no attribute table gives an empty map.
SecretService::Attributes attributesOf(SecretItem* item) {
    SecretService::Attributes result;
    HashTablePtr table(secret_item_get_attributes(item));
    if (!table) return result;
    GHashTableIter iter;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&iter, table.get());
    while (g_hash_table_iter_next(&iter, &key, &value)) {
        std::string name = static_cast<const char*>(key);
        if (name != kSchemaAttribute) result[name] = static_cast<const char*>(value);
    }
    return result;
}

SecretService::Item describe(SecretItem* item) {
    // The label returned is a copy to free; a missing one becomes an empty string.
    gchar* label = secret_item_get_label(item);
    SecretService::Item result{g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)), attributesOf(item),
                               label ? label : ""};
    g_free(label);
    return result;
}

// An item holds a secret only after it was loaded, either by a search with
// SECRET_SEARCH_LOAD_SECRETS or by secret_item_load_secret_sync; otherwise nothing is returned.
// The length comes from the value, so a secret with NUL bytes comes back whole.
std::optional<std::string> secretOf(SecretItem* item) {
    ValuePtr value(secret_item_get_secret(item));
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes, length);
}

// The size is passed explicitly, so the secret need not end at its first NUL.
ValuePtr makeValue(const std::string& secret) {
    return ValuePtr(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
}

// Finds the schema's items and unlocks them; items that stay locked mean the user (or
// the service) refused.
ItemListPtr findItems(::SecretService* service, const SecretSchema* schema,
                      const SecretService::Attributes& attributes, bool loadSecrets) {
    // SECRET_SEARCH_ALL returns every match rather than only the first. SECRET_SEARCH_UNLOCK asks
    // the service to unlock them, which may show a prompt, and secrets are loaded only when the
    // caller will read them.
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    GError* error = nullptr;
    auto table = makeTable(attributes);
    ItemListPtr items(secret_service_search_sync(service, schema, table.get(), flags,
                                                 EndWithPool().get(), &error));
    // No match is not an error: the list is then null, which callers test as none found.
    if (error) fail(ErrorPtr(error));
    for (GList* at = items.get(); at; at = at->next)
        if (secret_item_get_locked(SECRET_ITEM(at->data)))
            throw KeychainError(KeychainError::Kind::locked, _(kLockedMessage));
    return items;
}

// Linear match on the D-Bus object path. The item returned stays owned by the list, so it is valid
// only while the list is.
SecretItem* itemAt(GList* items, const std::string& objectPath) {
    for (GList* at = items; at; at = at->next)
        if (objectPath == g_dbus_proxy_get_object_path(G_DBUS_PROXY(at->data)))
            return SECRET_ITEM(at->data);
    return nullptr;
}

// A false result fails even with no error set, and an error set fails even with a true result.
void check(gboolean ok, GError* error) {
    if (!ok || error) fail(ErrorPtr(error));
}

}  // namespace

SecretService::SecretService(std::string schemaName, std::vector<std::string> attributeNames)
    : schemaName_(std::move(schemaName)), attributeNames_(std::move(attributeNames)) {}

// Secrets are not loaded, so listing items needs unlocking but not reading each secret.
std::vector<SecretService::Item> SecretService::search(const Attributes& attributes) const {
    auto service = connect();
    SchemaView schema(schemaName_, attributeNames_);
    auto items = findItems(service.get(), schema.get(), attributes, false);
    std::vector<Item> result;
    for (GList* at = items.get(); at; at = at->next)
        result.push_back(describe(SECRET_ITEM(at->data)));
    return result;
}

// The first item is whichever one libsecret lists first among the matches.
std::optional<std::string> SecretService::lookup(const Attributes& attributes) const {
    auto service = connect();
    SchemaView schema(schemaName_, attributeNames_);
    auto items = findItems(service.get(), schema.get(), attributes, true);
    if (!items) return std::nullopt;
    return secretOf(SECRET_ITEM(items->data));
}

// The value is built before the search. With no match, a new item goes to the default collection.
// Otherwise only the first match is updated, secret first and label second, in two calls, so a
// failure in the second leaves the new secret under the old label.
void SecretService::store(const Attributes& attributes, const std::string& label,
                          const std::string& secret) const {
    auto service = connect();
    SchemaView schema(schemaName_, attributeNames_);
    auto value = makeValue(secret);
    auto items = findItems(service.get(), schema.get(), attributes, false);
    GError* error = nullptr;
    if (!items) {
        auto table = makeTable(attributes);
        check(secret_service_store_sync(service.get(), schema.get(), table.get(),
                                        SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                        EndWithPool().get(), &error),
              error);
        return;
    }
    auto* item = SECRET_ITEM(items->data);
    check(secret_item_set_secret_sync(item, value.get(), EndWithPool().get(), &error), error);
    check(secret_item_set_label_sync(item, label.c_str(), EndWithPool().get(), &error), error);
}

// Each deletion is checked as it goes: a failure throws, the items after it stay, and those before
// it are already gone.
void SecretService::clear(const Attributes& attributes) const {
    auto service = connect();
    SchemaView schema(schemaName_, attributeNames_);
    auto items = findItems(service.get(), schema.get(), attributes, false);
    for (GList* at = items.get(); at; at = at->next) {
        GError* error = nullptr;
        check(secret_item_delete_sync(SECRET_ITEM(at->data), EndWithPool().get(), &error), error);
    }
}

// An empty attribute map matches every item of the schema, since the schema name is still matched,
// so the path of another program's item is not found and gives nothing. The secret is then loaded
// for this one item only.
std::optional<std::string> SecretService::secretAt(const std::string& objectPath) const {
    auto service = connect();
    SchemaView schema(schemaName_, attributeNames_);
    auto items = findItems(service.get(), schema.get(), {}, false);
    SecretItem* item = itemAt(items.get(), objectPath);
    if (!item) return std::nullopt;
    GError* error = nullptr;
    check(secret_item_load_secret_sync(item, EndWithPool().get(), &error), error);
    return secretOf(item);
}

// The item is found the same way as in secretAt. The result is false only when no item of the
// schema has that path; a failed deletion throws.
bool SecretService::removeAt(const std::string& objectPath) const {
    auto service = connect();
    SchemaView schema(schemaName_, attributeNames_);
    auto items = findItems(service.get(), schema.get(), {}, false);
    SecretItem* item = itemAt(items.get(), objectPath);
    if (!item) return false;
    GError* error = nullptr;
    check(secret_item_delete_sync(item, EndWithPool().get(), &error), error);
    return true;
}

}  // namespace quorvel
