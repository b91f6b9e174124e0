// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretServiceKeyring.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace zelkor {
namespace {

const SecretSchema* LogonSchema() {
  static const SecretSchema schema = {TSecretServiceKeyring::SchemaName,
                                      SECRET_SCHEMA_NONE,
                                      {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"domain", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// A cancellable that a watchdog cancels once the bound has passed: the synchronous calls then give
// up instead of holding the program while a keyring does not answer.
class TBoundedCall {
 public:
  TBoundedCall() : FCancellable(g_cancellable_new()) {
    FWatchdog = std::thread([this] {
      std::unique_lock lock(FMutex);
      if (!FDone.wait_for(lock, TSecretServiceKeyring::Bound, [this] { return FFinished; }))
        g_cancellable_cancel(FCancellable);
    });
  }
  ~TBoundedCall() {
    {
      const std::lock_guard lock(FMutex);
      FFinished = true;
    }
    FDone.notify_one();
    FWatchdog.join();
    g_object_unref(FCancellable);
  }
  TBoundedCall(const TBoundedCall&) = delete;
  TBoundedCall& operator=(const TBoundedCall&) = delete;

  GCancellable* Cancellable() const { return FCancellable; }

 private:
  GCancellable* FCancellable;
  std::mutex FMutex;
  std::condition_variable FDone;
  bool FFinished = false;
  std::thread FWatchdog;
};

struct TErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using TErrorHolder = std::unique_ptr<GError, TErrorFree>;

struct TListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using TRetrievables = std::unique_ptr<GList, TListFree>;

struct THashFree {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

struct TValueFree {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

std::string Attribute(GHashTable* attributes, const char* name) {
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
  return value != nullptr ? value : "";
}

}  // namespace

std::optional<TWindowsLogon> TSecretServiceKeyring::Lookup(const std::string& server) {
  const TBoundedCall call;
  GError* raw = nullptr;
  const TRetrievables found(secret_password_search_sync(
      LogonSchema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
      call.Cancellable(), &raw, "server", server.c_str(), nullptr));
  const TErrorHolder error(raw);
  if (error || !found) return std::nullopt;
  auto* item = static_cast<SecretRetrievable*>(found.get()->data);
  const std::unique_ptr<GHashTable, THashFree> attributes(secret_retrievable_get_attributes(item));
  GError* rawSecret = nullptr;
  const std::unique_ptr<SecretValue, TValueFree> secret(
      secret_retrievable_retrieve_secret_sync(item, call.Cancellable(), &rawSecret));
  const TErrorHolder secretError(rawSecret);
  if (secretError || !secret || !attributes) return std::nullopt;
  const gchar* password = secret_value_get_text(secret.get());
  if (password == nullptr) return std::nullopt;
  return TWindowsLogon{Attribute(attributes.get(), "domain"), Attribute(attributes.get(), "user"), password};
}

void TSecretServiceKeyring::Store(const std::string& server, const TWindowsLogon& logon) {
  // One logon per server: another account remembered before gives way.
  Forget(server);
  const TBoundedCall call;
  const std::string label = "Zelkor Service Monitor: \\\\" + server;
  GError* raw = nullptr;
  secret_password_store_sync(LogonSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), logon.Password.c_str(),
                             call.Cancellable(), &raw, "server", server.c_str(), "domain", logon.Domain.c_str(),
                             "user", logon.User.c_str(), nullptr);
  const TErrorHolder error(raw);  // not kept: the logon serves this run only
}

void TSecretServiceKeyring::Forget(const std::string& server) {
  const TBoundedCall call;
  GError* raw = nullptr;
  secret_password_clear_sync(LogonSchema(), call.Cancellable(), &raw, "server", server.c_str(), nullptr);
  const TErrorHolder error(raw);
}

}  // namespace zelkor
