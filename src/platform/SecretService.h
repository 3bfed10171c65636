#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The Secret Service (libsecret over D-Bus) restricted to one schema of ours: every search,
// update and deletion matches the schema's name, so items that other programs wrote are
// never seen nor touched. An item's D-Bus object path is its persistent reference.
// Calls block until the service answers (or an unlock prompt ends); they are safe from any
// thread. Failures throw KeychainError.
class SecretService {
  public:
    using Attributes = std::map<std::string, std::string>;

    struct Item {
        std::string objectPath;
        Attributes attributes;
        std::string label;
    };

    // attributeNames are the text attributes the schema's items may carry.
    SecretService(std::string schemaName, std::vector<std::string> attributeNames);

    const std::string& schemaName() const { return schemaName_; }

    // Items whose attributes include all of the given ones.
    std::vector<Item> search(const Attributes& attributes) const;
    // The secret of the first item matching attributes; nothing when there is none.
    std::optional<std::string> lookup(const Attributes& attributes) const;
    // Replaces the secret and label of the item with exactly these attributes, or adds one
    // to the default collection when there is none.
    void store(const Attributes& attributes, const std::string& label,
               const std::string& secret) const;
    // Deletes every item matching attributes; nothing to delete is not an error.
    void clear(const Attributes& attributes) const;

    // By persistent reference; a reference that names no item of the schema gives nothing.
    std::optional<std::string> secretAt(const std::string& objectPath) const;
    // Whether an item of the schema was there to delete.
    bool removeAt(const std::string& objectPath) const;

  private:
    std::string schemaName_;
    std::vector<std::string> attributeNames_;
};

}  // namespace quorvel
