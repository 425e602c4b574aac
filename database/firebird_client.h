#pragma once

#include <ibase.h>

#include <string>

// The Firebird client library, loaded at run time. Only the calls this
// program makes are looked up; the table stays valid for the whole process.
namespace vanta {

struct FirebirdClient {
  decltype(&::isc_attach_database) attach_database;
  decltype(&::isc_detach_database) detach_database;
  decltype(&::isc_drop_database) drop_database;
  decltype(&::isc_database_info) database_info;
  decltype(&::isc_start_multiple) start_multiple;
  decltype(&::isc_commit_transaction) commit_transaction;
  decltype(&::isc_rollback_transaction) rollback_transaction;
  decltype(&::isc_commit_retaining) commit_retaining;
  decltype(&::isc_rollback_retaining) rollback_retaining;
  decltype(&::isc_dsql_allocate_statement) dsql_allocate_statement;
  decltype(&::isc_dsql_prepare) dsql_prepare;
  decltype(&::isc_dsql_describe) dsql_describe;
  decltype(&::isc_dsql_describe_bind) dsql_describe_bind;
  decltype(&::isc_dsql_execute) dsql_execute;
  decltype(&::isc_dsql_execute2) dsql_execute2;
  decltype(&::isc_dsql_execute_immediate) dsql_execute_immediate;
  decltype(&::isc_dsql_fetch) dsql_fetch;
  decltype(&::isc_dsql_free_statement) dsql_free_statement;
  decltype(&::isc_dsql_sql_info) dsql_sql_info;
  decltype(&::isc_open_blob2) open_blob2;
  decltype(&::isc_get_segment) get_segment;
  decltype(&::isc_close_blob) close_blob;
  decltype(&::isc_vax_integer) vax_integer;
  decltype(&::isc_sqlcode) sqlcode;
  decltype(&::fb_interpret) interpret;
};

// The file name sought: "libfbclient.so.2" unless changed below.
std::string FbClientLibraryName();

// Changes the file sought by later loads (tests use a name that does not
// exist). A library already loaded under another name stays loaded.
void SetFbClientLibraryName(const std::string& fileName);

// Loads the library (once per name) and returns its table. Raises
// FirebirdClientError "InterBase library <name> not found in the path. Please
// install InterBase to use this functionality" when the library cannot be
// loaded, and naming the missing entry point when a call is absent.
const FirebirdClient& LoadFbClient();

}  // namespace vanta
