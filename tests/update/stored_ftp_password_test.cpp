// The FTP password stored in the catalogue, as both schema stages read it:
// the catalogue connection is checked first, so a connection the server
// dropped while the run stood idle is opened again before the read.
#include <string>

#include <gtest/gtest.h>

#include "database/alias_database.h"
#include "schema/schema_engine.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/firebird_env.h"
#include "update/engine_schema_stage.h"

namespace vanta {
namespace {

std::string SessionId(AliasDatabase& catalogue) {
  AliasQuery query(&catalogue);
  query.SetSQL("SELECT CONNECTION_ID() id");
  query.Open();
  const std::string id = query.FieldAsString("id");
  query.Close();
  return id;
}

TEST(StoredFtpPasswordTest, ADroppedCatalogueIsOpenedAgainBeforeThePasswordIsRead) {
  test::UseProcessFirebirdLock();
  test::CatalogueFixture catalogue;
  const std::string stored = test::ScrambleStoredPassword("segredo", 3);
  catalogue.SetFtpPassword(stored);
  SchemaEngine engine(RealFileSystem());
  engine.catalogue.Open();
  const std::string first = SessionId(engine.catalogue);
  // The server ends the idle session (as its wait_timeout would).
  catalogue.RunSql("KILL CONNECTION " + first);

  EngineSchemaStage stage(engine, {});
  EXPECT_EQ(stage.ReadStoredFtpPassword(), stored);

  EXPECT_TRUE(engine.catalogue.Connected());
  EXPECT_NE(SessionId(engine.catalogue), first);
}

}  // namespace
}  // namespace vanta
