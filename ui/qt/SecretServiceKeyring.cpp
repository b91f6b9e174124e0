// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretServiceKeyring.h"

#include <libsecret/secret.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "HeldHandlers.h"

namespace zelkor {
namespace {

using TClock = std::chrono::steady_clock;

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

struct TErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using TErrorHolder = std::unique_ptr<GError, TErrorFree>;

struct TObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using TCancellableHolder = std::unique_ptr<GCancellable, TObjectUnref>;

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
using TSecretHolder = std::unique_ptr<SecretValue, TValueFree>;

std::string Attribute(GHashTable* attributes, const char* name) {
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
  return value != nullptr ? value : "";
}

// What libsecret's callback and the caller waiting for it share. The callback may come after the
// caller gave up, or never (a keyring that stopped in the middle of a prompt), so the answers under
// way are kept here, by the number the callback is given, until it comes.
struct TAnswer {
  std::function<void(GObject* source, GAsyncResult* result)> Finish;
  bool Finished = false;
  QPointer<QEventLoop> Waiter;
};

// The UI thread's only.
std::map<std::uintptr_t, std::shared_ptr<TAnswer>> AnswersUnderWay;
std::uintptr_t LastAnswerNumber = 0;

gpointer Expect(std::shared_ptr<TAnswer> answer) {
  const std::uintptr_t number = ++LastAnswerNumber;
  AnswersUnderWay.emplace(number, std::move(answer));
  return reinterpret_cast<gpointer>(number);
}

void OnReady(GObject* source, GAsyncResult* result, gpointer data) {
  const auto found = AnswersUnderWay.find(reinterpret_cast<std::uintptr_t>(data));
  if (found == AnswersUnderWay.end()) return;
  const std::shared_ptr<TAnswer> answer = std::move(found->second);
  AnswersUnderWay.erase(found);
  answer->Finish(source, result);
  answer->Finished = true;
  if (answer->Waiter) answer->Waiter->quit();
}

// Qt on Linux normally runs GLib's loop underneath, which delivers libsecret's answers. Under
// another event dispatcher the default context has to be turned by hand.
bool GlibRunsUnderQt() {
  const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

}  // namespace

// One asynchronous libsecret call: how it starts (with the cancellable, OnReady and the data given
// for it) and what its callback does with the result.
class TSecretServiceKeyring::TCall {
 public:
  std::function<void(GCancellable* cancellable, gpointer data)> Start;
  std::function<void(GObject* source, GAsyncResult* result)> Finish;
};

TSecretServiceKeyring::TSecretServiceKeyring(std::function<void()> notKept, std::chrono::milliseconds bound)
    : FNotKept(std::move(notKept)), FBound(bound) {}

bool TSecretServiceKeyring::Await(TCall& call, TClock::time_point deadline) {
  const auto answer = std::make_shared<TAnswer>();
  answer->Finish = std::move(call.Finish);
  const TCancellableHolder cancellable(g_cancellable_new());
  FWaiting = true;
  call.Start(cancellable.get(), Expect(answer));
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now());
  if (!answer->Finished && left.count() > 0) {
    QEventLoop loop;
    answer->Waiter = &loop;
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);  // a coarse timer may end the wait early
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(left);
    QTimer turner;
    if (!GlibRunsUnderQt()) {
      QObject::connect(&turner, &QTimer::timeout, [] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
      });
      turner.start(10);
    }
    {
      // Paints, timers and the bus go on; a click or a key waits until the keyring has answered, and
      // the window's handlers until the wait is over, so that nothing starts inside the handler
      // that waits. The loop also ends when the program quits.
      const THandlerHold hold;
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    answer->Waiter = nullptr;
    QTimer::singleShot(0, [] { RunHeldHandlers(); });
  }
  FWaiting = false;
  if (answer->Finished) return true;
  // Lets libsecret dismiss a prompt that is still open; its late answer, if any, is dropped.
  g_cancellable_cancel(cancellable.get());
  FGivenUp = true;
  return false;
}

void TSecretServiceKeyring::TellNotKept() {
  if (std::exchange(FToldNotKept, true)) return;
  if (FNotKept) FNotKept();
}

TKeyringLookup TSecretServiceKeyring::Lookup(const std::string& server) {
  if (!MayAsk()) return {};
  const auto deadline = TClock::now() + FBound;
  auto found = std::make_shared<TRetrievables>();
  TCall search{[&server](GCancellable* cancellable, gpointer data) {
                 secret_password_search(
                     LogonSchema(),
                     static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                     cancellable, OnReady, data, "server", server.c_str(), nullptr);
               },
               [found](GObject*, GAsyncResult* result) {
                 GError* raw = nullptr;
                 found->reset(secret_password_search_finish(result, &raw));
                 const TErrorHolder error(raw);
                 if (error) found->reset();
               }};
  if (!Await(search, deadline)) return {};
  // The keyring answered: whatever goes wrong from here on means it holds nothing usable.
  if (!*found) return {true, std::nullopt};
  auto* item = static_cast<SecretRetrievable*>(found->get()->data);
  const std::unique_ptr<GHashTable, THashFree> attributes(secret_retrievable_get_attributes(item));
  auto secret = std::make_shared<TSecretHolder>();
  TCall retrieve{[item](GCancellable* cancellable, gpointer data) {
                   secret_retrievable_retrieve_secret(item, cancellable, OnReady, data);
                 },
                 // The search's items stay alive until this answer has come.
                 [found, secret](GObject* source, GAsyncResult* result) {
                   GError* raw = nullptr;
                   secret->reset(secret_retrievable_retrieve_secret_finish(SECRET_RETRIEVABLE(source), result, &raw));
                   const TErrorHolder error(raw);
                   if (error) secret->reset();
                 }};
  if (!Await(retrieve, deadline)) return {};
  if (!*secret || !attributes) return {true, std::nullopt};
  const gchar* password = secret_value_get_text(secret->get());
  if (password == nullptr) return {true, std::nullopt};
  return {true, TWindowsLogon{Attribute(attributes.get(), "domain"), Attribute(attributes.get(), "user"), password}};
}

bool TSecretServiceKeyring::Store(const std::string& server, const TWindowsLogon& logon) {
  bool kept = false;
  if (MayAsk()) {
    const auto deadline = TClock::now() + FBound;
    // One logon per server: another account remembered before gives way.
    if (ForgetUntil(server, deadline)) {
      const std::string label = "Zelkor Service Monitor: \\\\" + server;
      auto stored = std::make_shared<bool>(false);
      TCall store{[&](GCancellable* cancellable, gpointer data) {
                    secret_password_store(LogonSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                          logon.Password.c_str(), cancellable, OnReady, data, "server",
                                          server.c_str(), "domain", logon.Domain.c_str(), "user",
                                          logon.User.c_str(), nullptr);
                  },
                  [stored](GObject*, GAsyncResult* result) {
                    GError* raw = nullptr;
                    *stored = secret_password_store_finish(result, &raw) != FALSE;
                    const TErrorHolder error(raw);
                    if (error) *stored = false;
                  }};
      kept = Await(store, deadline) && *stored;
    }
  }
  // The logon serves this run all the same.
  if (!kept) TellNotKept();
  return kept;
}

void TSecretServiceKeyring::Forget(const std::string& server) {
  if (MayAsk()) ForgetUntil(server, TClock::now() + FBound);
}

bool TSecretServiceKeyring::ForgetUntil(const std::string& server, TClock::time_point deadline) {
  auto cleared = std::make_shared<bool>(false);
  TCall clear{[&server](GCancellable* cancellable, gpointer data) {
                secret_password_clear(LogonSchema(), cancellable, OnReady, data, "server", server.c_str(), nullptr);
              },
              // Nothing to forget is no failure: only an error is.
              [cleared](GObject*, GAsyncResult* result) {
                GError* raw = nullptr;
                secret_password_clear_finish(result, &raw);
                const TErrorHolder error(raw);
                *cleared = !error;
              }};
  return Await(clear, deadline) && *cleared;
}

}  // namespace zelkor
