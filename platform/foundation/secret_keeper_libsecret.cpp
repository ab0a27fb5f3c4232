// The secure store's keeper over the desktop's Secret Service, through
// libsecret. Items are stored under one schema with the service and the
// account as attributes; the secure store hands over its items as text.

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstdlib>

#include "platform/foundation/log.h"
#include "platform/foundation/secret_keeper.h"

namespace vorel {
namespace {

// The object is a local static, so each call below passes the same pointer and it outlives them.
// With SECRET_SCHEMA_NONE the schema's name takes part in matching: after a change of the name or
// of an attribute, items stored earlier are no longer found.
const SecretSchema* schema() {
  static const SecretSchema s = {"org.vorel.SecureStore",
                                 SECRET_SCHEMA_NONE,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Takes ownership of the error and frees it, so a caller must not touch it afterwards. A null
// error is logged as unknown.
void logError(const char* what, GError* error) {
  logMessage(LOG_ERROR, "secret service: %s failed: %s", what, error ? error->message : "unknown error");
  if (error) g_error_free(error);
}

class LibsecretKeeper final : public SecretKeeper {
 public:
  // An empty result has two meanings: no such item, or a failed call. Only the failure sets
  // *failed, and nothing here resets it, so the caller must start it at false.
  std::optional<std::string> lookup(const std::string& service, const std::string& account, bool* failed) override {
    GError* error = nullptr;
    gchar* text = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                              account.c_str(), nullptr);
    if (error) {
      logError("lookup", error);
      if (failed) *failed = true;
      return std::nullopt;
    }
    if (!text) return std::nullopt;
    // Copied before the free, which also wipes libsecret's buffer. The copy ends at the first zero
    // byte, so items have to be text without one; base64 meets that.
    std::string data(text);
    secret_password_free(text);
    return data;
  }

  bool store(const std::string& service, const std::string& account, const std::string& text) override {
    GError* error = nullptr;
    // The label is what a keyring program shows; items are found by their attributes, and storing
    // again under the same pair replaces the item.
    std::string label = service + " / " + account;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                             nullptr, &error, "service", service.c_str(), "account",
                                             account.c_str(), nullptr);
    if (!ok) logError("store", error);
    return ok;
  }

  bool remove(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                                  account.c_str(), nullptr);
    // Clearing nothing also returns FALSE but sets no error, so the error is tested first: both
    // cases return false, and only a real failure is logged.
    if (error) {
      logError("clear", error);
      return false;
    }
    return removed;
  }

  std::vector<std::string> accounts(const std::string& service) override {
    std::vector<std::string> out;
    GError* error = nullptr;
    // Matching by service alone finds the items of every account. Without SECRET_SEARCH_ALL the
    // search would stop at the first match.
    GList* found = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               service.c_str(), nullptr);
    if (error) {
      logError("search", error);
      return out;
    }
    for (GList* item = found; item; item = item->next) {
      GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(item->data));
      if (!attributes) continue;
      // The string belongs to the table, so it is copied before the table's reference is dropped.
      if (auto* account = static_cast<const char*>(g_hash_table_lookup(attributes, "account"))) {
        out.emplace_back(account);
      }
      g_hash_table_unref(attributes);
    }
    g_list_free_full(found, g_object_unref);
    return out;
  }
};

// Whether the session bus has the Secret Service: running, or started on
// demand by the bus.
bool sessionHasSecretService() {
  const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return false;
  GError* error = nullptr;
  // This is a private connection, not the shared one of g_bus_get, so it can be closed below. The
  // message bus flag makes it register with the bus, which must happen before other calls.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    logMessage(LOG_WARNING, "secret service: no session bus (%s)", error ? error->message : "?");
    if (error) g_error_free(error);
    return false;
  }
  bool found = false;
  for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
    // The first letter tells the two calls apart: NameHasOwner takes a name and answers with a
    // boolean, ListActivatableNames takes nothing and answers with a list.
    bool owner = method[0] == 'N';
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        owner ? g_variant_new("(s)", "org.freedesktop.secrets") : nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    // A call that fails or exceeds its 2000 ms is passed over, so a failed first question still
    // leaves the second.
    if (!reply) continue;
    if (owner) {
      gboolean has = FALSE;
      g_variant_get(reply, "(b)", &has);
      found = has;
    } else {
      // "&s" lends the name out of the reply, so it must not be used after the reply is released.
      GVariantIter* names = nullptr;
      const gchar* name = nullptr;
      g_variant_get(reply, "(as)", &names);
      while (!found && g_variant_iter_next(names, "&s", &name)) found = g_strcmp0(name, "org.freedesktop.secrets") == 0;
      g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    if (found) break;
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return found;
}

}  // namespace

// Null means there is no service to use, and the secure store then works with its files.
std::unique_ptr<SecretKeeper> openSecretServiceKeeper() {
  if (!sessionHasSecretService()) return nullptr;
  return std::make_unique<LibsecretKeeper>();
}

}  // namespace vorel
