/*
 * Loads the Firebird client library with dlopen and fills a FirebirdClient table with the
 * addresses of the calls the program makes. One mutex guards both the chosen file name and the
 * cache of tables keyed by file name, so each name is loaded once and its table kept for the
 * process's lifetime. A failed load or a missing entry point raises FirebirdClientError and caches
 * nothing, so a later call tries again.
 */
#include "database/firebird_client.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "database/firebird_error.h"

namespace vanta {
namespace {

std::mutex g_mutex;
std::string g_libraryName = "libfbclient.so.2";
// Tables sit behind unique_ptr, so the reference LoadFbClient returns stays valid as more names
// are loaded.
std::map<std::string, std::unique_ptr<FirebirdClient>> g_loaded;  // never unloaded

template <typename F>
void Resolve(void* library, const char* symbol, F& target) {
  void* address = dlsym(library, symbol);
  if (!address) {
    throw FirebirdClientError(std::string("InterBase library entry point ") + symbol + " not found");
  }
  target = reinterpret_cast<F>(address);
}

std::unique_ptr<FirebirdClient> Load(const std::string& name) {
  // RTLD_NOW resolves the library's symbols while loading, so an unresolvable dependency fails
  // here; RTLD_LOCAL keeps its symbols out of the global lookup.
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    throw FirebirdClientError("InterBase library " + name +
                              " not found in the path. Please install InterBase to use this functionality");
  }
  auto client = std::make_unique<FirebirdClient>();
  Resolve(library, "isc_attach_database", client->attach_database);
  Resolve(library, "isc_detach_database", client->detach_database);
  Resolve(library, "isc_drop_database", client->drop_database);
  Resolve(library, "isc_database_info", client->database_info);
  Resolve(library, "isc_start_multiple", client->start_multiple);
  Resolve(library, "isc_commit_transaction", client->commit_transaction);
  Resolve(library, "isc_rollback_transaction", client->rollback_transaction);
  Resolve(library, "isc_commit_retaining", client->commit_retaining);
  Resolve(library, "isc_rollback_retaining", client->rollback_retaining);
  Resolve(library, "isc_dsql_allocate_statement", client->dsql_allocate_statement);
  Resolve(library, "isc_dsql_prepare", client->dsql_prepare);
  Resolve(library, "isc_dsql_describe", client->dsql_describe);
  Resolve(library, "isc_dsql_describe_bind", client->dsql_describe_bind);
  Resolve(library, "isc_dsql_execute", client->dsql_execute);
  Resolve(library, "isc_dsql_execute2", client->dsql_execute2);
  Resolve(library, "isc_dsql_execute_immediate", client->dsql_execute_immediate);
  Resolve(library, "isc_dsql_fetch", client->dsql_fetch);
  Resolve(library, "isc_dsql_free_statement", client->dsql_free_statement);
  Resolve(library, "isc_dsql_sql_info", client->dsql_sql_info);
  Resolve(library, "isc_open_blob2", client->open_blob2);
  Resolve(library, "isc_get_segment", client->get_segment);
  Resolve(library, "isc_close_blob", client->close_blob);
  Resolve(library, "isc_vax_integer", client->vax_integer);
  Resolve(library, "isc_sqlcode", client->sqlcode);
  Resolve(library, "fb_interpret", client->interpret);
  return client;
}

}  // namespace

std::string FbClientLibraryName() {
  std::lock_guard lock(g_mutex);
  return g_libraryName;
}

void SetFbClientLibraryName(const std::string& fileName) {
  std::lock_guard lock(g_mutex);
  g_libraryName = fileName;
}

const FirebirdClient& LoadFbClient() {
  // The lock is held across the load, so threads asking first all get the one table.
  std::lock_guard lock(g_mutex);
  auto found = g_loaded.find(g_libraryName);
  if (found != g_loaded.end()) return *found->second;
  auto client = Load(g_libraryName);
  const FirebirdClient& result = *client;
  g_loaded.emplace(g_libraryName, std::move(client));
  return result;
}

}  // namespace vanta
