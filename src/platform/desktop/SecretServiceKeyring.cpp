/*
 * Keeps passwords in the desktop's Secret Service through libsecret's blocking calls. ifSessionBus
 * decides first whether there is a bus to ask; lookup and store then find an item by the schema
 * and its one attribute, "settings", whose value is the key. The object holds no state of its own
 * here, and failures are logged and told by the return value.
 */
#include "platform/desktop/SecretServiceKeyring.h"

// Before any Qt header: GLib names a member "signals", which Qt makes a keyword.
#include <libsecret/secret.h>

#include "Control/DebugLog.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const SecretSchema* schema() {
    // The schema name and the attribute name are both part of the match, so changing either leaves
    // passwords already stored unfound. The entry with a null name ends the attribute list.
    static const SecretSchema passwordSchema = {
        "org.ostrivane.Password",
        SECRET_SCHEMA_NONE,
        {{"settings", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &passwordSchema;
}

bool sessionBusPresent() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &status) == 0 &&
           S_ISSOCK(status.st_mode);
}

// The error's text, freed.
std::string takeError(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return text;
}

} // namespace

std::unique_ptr<SecretServiceKeyring> SecretServiceKeyring::ifSessionBus() {
    if (!sessionBusPresent())
        return nullptr;
    return std::make_unique<SecretServiceKeyring>();
}

std::optional<std::string> SecretServiceKeyring::lookup(const std::string& key) {
    GError* error = nullptr;
    // The call waits for the service, which may have to ask the user to unlock the collection. The
    // last nullptr ends the attribute pairs.
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "settings", key.c_str(), nullptr);
    if (error) {
        DebugLog("SecretServiceKeyring: the Secret Service does not answer: %s", takeError(error));
        return std::nullopt;
    }
    // No item is not an error: it gives an empty string, while nullopt means the service failed.
    std::string text = secret ? secret : "";
    secret_password_free(secret);
    return text;
}

bool SecretServiceKeyring::store(const std::string& key, const std::string& secret) {
    GError* error = nullptr;
    if (secret.empty()) {
        secret_password_clear_sync(schema(), nullptr, &error, "settings", key.c_str(), nullptr);
    } else {
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Ostrivane password", secret.c_str(),
                                   nullptr, &error, "settings", key.c_str(), nullptr);
    }
    // The error is tested, not the calls' results, because clearing an item that does not exist
    // returns false without an error.
    if (error) {
        DebugLog("SecretServiceKeyring: the Secret Service did not store the password: %s", takeError(error));
        return false;
    }
    return true;
}
