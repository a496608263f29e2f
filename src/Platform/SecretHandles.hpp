#pragma once
// What the Secret Service stores of this folder share: the items' schema and
// owning handles of libsecret's and GLib's objects. Include it only after
// <libsecret/secret.h>.
#include <memory>
#include <string>

namespace orlen::secret {

// The schema the application's items carry. Its first two attributes name a
// (service, account) pair; the others are set only by stores that need them.
inline const SecretSchema& itemSchema() {
    static const SecretSchema made = [] {
        SecretSchema s{};
        s.name = "com.marivone.orlen.Secret";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"group", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[3] = {"sync", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[4] = {"home", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return made;
}

// The same attributes, matched whatever schema name an item carries.
inline const SecretSchema& anyItemSchema() {
    static const SecretSchema made = [] {
        SecretSchema s = itemSchema();
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        return s;
    }();
    return made;
}

template <class T>
struct ObjectUnref {
    void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using Object = std::unique_ptr<T, ObjectUnref<T>>;

struct ItemsFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using Items = std::unique_ptr<GList, ItemsFree>;

struct TableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Table = std::unique_ptr<GHashTable, TableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

// A GError slot that frees what it receives.
class Error {
public:
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() {
        if (error_) g_error_free(error_);
    }
    GError** out() { return &error_; }
    const GError* get() const { return error_; }
    explicit operator bool() const { return error_ != nullptr; }
    bool locked() const { return error_ && g_error_matches(error_, SECRET_ERROR, SECRET_ERROR_IS_LOCKED); }
    std::string message() const { return error_ && error_->message ? error_->message : "no reason given"; }

private:
    GError* error_ = nullptr;
};

inline const char* objectPath(gpointer proxy) { return g_dbus_proxy_get_object_path(G_DBUS_PROXY(proxy)); }

}  // namespace orlen::secret
