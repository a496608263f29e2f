/*
 * Looks up and deletes keyring items directly through libsecret, so a test can compare what is
 * really held, label included, with what it expects. Lookup and clearing share one schema and the
 * same service and account pair, so both address the same item. Errors are not passed on: a failed
 * lookup reads as no item, and a failed clear is silent. The calls are synchronous and block the
 * caller.
 */
#pragma once
// The sign-in's two keyring items read past the store (with their labels), and
// cleared, for the sign-in tests.
#include <libsecret/secret.h>

#include <optional>
#include <string>

namespace orlen::test {

struct HeldItem {
    std::string label;
    std::string secret;
    bool operator==(const HeldItem&) const = default;
};

inline const SecretSchema& orlenSchema() {
    // Built once on first use and kept for the process. Zeroing it first leaves the unused
    // attribute slots without a name, which ends the list for libsecret.
    static const SecretSchema made = [] {
        SecretSchema s{};
        s.name = "com.marivone.orlen.Secret";
        // Items are matched by their attributes alone, whatever schema name they were stored
        // under.
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return made;
}

// The one item of ("com.marivone.orlen", `account`); none when there is none.
inline std::optional<HeldItem> heldItem(const std::string& account) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return std::nullopt;
    }
    GHashTable* match =
        secret_attributes_build(&orlenSchema(), "service", "com.marivone.orlen", "account", account.c_str(), nullptr);
    // Without the flag for all matches libsecret returns one at most, and a duplicate would go
    // unnoticed. The secrets have to be loaded here for the read below.
    GList* items = secret_service_search_sync(
        service, &orlenSchema(), match,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK), nullptr,
        &error);
    g_hash_table_unref(match);
    g_clear_error(&error);
    std::optional<HeldItem> out;
    // Two or more matches give none, just like no match, so a duplicate fails a test that expects
    // the item.
    if (items && !items->next) {
        auto* item = static_cast<SecretItem*>(items->data);
        gchar* label = secret_item_get_label(item);
        SecretValue* value = secret_item_get_secret(item);
        gsize length = 0;
        const gchar* bytes = value ? secret_value_get(value, &length) : "";
        // Both texts are copied before their libsecret owners are released. The explicit length
        // keeps zero bytes inside the secret.
        out = HeldItem{label ? label : "", std::string(bytes, length)};
        if (value) secret_value_unref(value);
        g_free(label);
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return out;
}

inline void clearItem(const std::string& account) {
    GError* error = nullptr;
    secret_password_clear_sync(&orlenSchema(), nullptr, &error, "service", "com.marivone.orlen", "account",
                               account.c_str(), nullptr);
    g_clear_error(&error);
}

}  // namespace orlen::test
