/*
 * Drives FirebirdStatement against an embedded dialect-1 file holding an empty VERSAO table and
 * three ITEMS rows with NULLs, a decimal column and a text blob. The fixture opens the connection
 * in SetUp; a statement takes the database's default transaction and starts it on its first
 * ExecQuery. Covered are reading fields by name, results that are empty or exhausted, positional
 * and named parameters, server errors, dialect-dependent arithmetic, and statements that outlive
 * their database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/firebird_statement.h"
#include "tests/database/firebird_test_fixture.h"
#include "tests/support/expect_error.h"
#include "tests/support/expect_firebird_error.h"

namespace vanta::test {
namespace {

// Row 3 has a NULL NAME and rows 2 and 3 a NULL NOTES, which show how NULL reads as text; PRICE
// keeps two decimals.
constexpr const char* kSetup =
    "CREATE TABLE VERSAO (VERSAO VARCHAR(10));\n"
    "CREATE TABLE ITEMS (ID INTEGER, NAME VARCHAR(20), PRICE NUMERIC(9,2), NOTES BLOB SUB_TYPE 1);\n"
    "INSERT INTO ITEMS VALUES (1, 'one', 1.5, 'first note');\n"
    "INSERT INTO ITEMS VALUES (2, 'two', -0.25, NULL);\n"
    "INSERT INTO ITEMS VALUES (3, NULL, 10, NULL);\n";

class FirebirdStatementTest : public FirebirdTest {
 protected:
  // MakeDatabase also makes tr_ the default transaction, so each test starts connected with that
  // transaction not yet begun.
  void SetUp() override {
    MakeDatabase(1, kSetup);
    db_.Open();
  }
};

TEST_F(FirebirdStatementTest, CountQueryReadsByNameInAnyCase) {
  FirebirdStatement q(&db_);
  EXPECT_EQ(q.Transaction(), &tr_);  // adopted from the database
  q.SetSQL(
      "SELECT COUNT(*) CT FROM RDB$RELATION_FIELDS where RDB$FIELD_NAME='VERSAO' AND "
      "RDB$RELATION_NAME='VERSAO'");
  q.ExecQuery();
  EXPECT_TRUE(tr_.InTransaction());  // started by the statement
  EXPECT_EQ(q.SQLType(), StatementType::SQLSelect);
  // Field names match in any case, and an integer read as a string gives its digits.
  EXPECT_EQ(q.FieldAsInteger("CT"), 1);
  EXPECT_EQ(q.FieldAsInteger("ct"), 1);
  EXPECT_EQ(q.FieldAsString("Ct"), "1");
  q.Close();
  EXPECT_TRUE(tr_.InTransaction());  // closing keeps the transaction
  tr_.Rollback();
}

TEST_F(FirebirdStatementTest, RowsInOrderThenEndAndEmptyResults) {
  FirebirdStatement q(&db_);
  q.SetSQL("SELECT ID, NAME, PRICE, NOTES FROM ITEMS ORDER BY ID");
  q.ExecQuery();
  std::vector<std::string> seen;
  while (!q.Eof()) {
    seen.push_back(q.FieldAsString("ID") + "|" + q.FieldAsString("NAME") + "|" + q.FieldAsString("PRICE") + "|" +
                   q.FieldAsString("NOTES"));
    q.Next();
  }
  // Decimals are written with a comma and no padding: 1.5 gives "1,5", -0.25 gives "-0,25", 10
  // gives "10"; NULL fields give "", and the blob comes back as its text.
  EXPECT_EQ(seen, (std::vector<std::string>{"1|one|1,5|first note", "2|two|-0,25|", "3||10|"}));
  EXPECT_EQ(q.FieldAsString("NAME"), "");  // past the end
  EXPECT_EQ(q.FieldAsInteger("ID"), 0);

  q.SetSQL("select versao from versao");
  q.ExecQuery();
  // VERSAO has no rows, so Eof holds at once and fields read as "" and 0.
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.FieldAsString("versao"), "");
  EXPECT_EQ(q.FieldAsInteger("versao"), 0);
}

TEST_F(FirebirdStatementTest, UnknownFieldAndBadIntegerRaise) {
  FirebirdStatement q(&db_);
  q.SetSQL("SELECT NAME FROM ITEMS WHERE ID = 1");
  q.ExecQuery();
  EXPECT_EQ(test::ExpectClientError([&] { q.FieldAsString("NOPE"); }).Message(), "Field NOPE not found");
  EXPECT_EQ(test::ExpectClientError([&] { q.FieldAsInteger("NAME"); }).Message(), "'one' is not a valid integer value");
}

TEST_F(FirebirdStatementTest, ServerErrorsCarryTheServerText) {
  FirebirdStatement q(&db_);
  q.SetSQL("SELECT * FROM NO_SUCH_TABLE");
  const FirebirdError e = test::ExpectServerError([&] { q.ExecQuery(); });
  EXPECT_EQ(e.SQLCode(), -204);
  // The server's lines are joined with CRLF, and a failed prepare leaves the statement unprepared.
  EXPECT_NE(e.Message().find("Table unknown\r\nNO_SUCH_TABLE"), std::string::npos) << e.Message();
  EXPECT_FALSE(q.Prepared());
}

TEST_F(FirebirdStatementTest, ExecuteWithBoundValuesKeepsThemData) {
  FirebirdStatement q(&db_);
  q.SetSQL("INSERT INTO VERSAO (VERSAO) VALUES (?)");
  // Index 0 is the first ?; the quote and comment markers are stored as plain text.
  q.SetParam(0, std::string("0012'; --"));
  q.ExecQuery();
  EXPECT_EQ(q.RowsAffected(), 1);
  EXPECT_EQ(q.SQLType(), StatementType::SQLInsert);

  tr_.Commit();
  q.SetSQL("select versao from versao");
  q.ExecQuery();
  EXPECT_EQ(q.FieldAsString("versao"), "0012'; --");

  q.SetSQL("update versao set versao=:V where versao <> :v or versao is null");
  // Both occurrences count, so there are two slots, and one SetParamByName call fills both, the
  // name matched without regard to case.
  EXPECT_EQ(q.ParamCount(), 2);
  q.SetParamByName("v", std::string("it's 13"));
  q.ExecQuery();
  q.SetSQL("select versao from versao");
  q.ExecQuery();
  EXPECT_EQ(q.FieldAsString("versao"), "it's 13");
  tr_.Commit();
  EXPECT_FALSE(q.Open());  // the commit closed the result set
}

TEST_F(FirebirdStatementTest, UnsetParametersAreNullAndParamCheckCanBeOff) {
  FirebirdStatement q(&db_);
  q.SetSQL("INSERT INTO ITEMS (ID, NAME) VALUES (:ID, 'a:b')");
  // ParamNames stays empty until the SQL is parsed, which ParamCount triggers; the ':' inside
  // quotes is not a parameter.
  EXPECT_EQ(q.ParamNames(), std::vector<std::string>{});
  EXPECT_EQ(q.ParamCount(), 1);
  EXPECT_EQ(q.ParamNames(), std::vector<std::string>{"ID"});
  // An unset parameter is bound as NULL.
  q.ExecQuery();  // ID never set: null
  q.SetSQL("SELECT COUNT(*) CT FROM ITEMS WHERE ID IS NULL AND NAME = 'a:b'");
  q.ExecQuery();
  EXPECT_EQ(q.FieldAsInteger("CT"), 1);

  q.SetParamCheck(false);
  q.SetSQL("CREATE PROCEDURE P (I INTEGER) RETURNS (O INTEGER) AS BEGIN O = :I * 2; SUSPEND; END");
  EXPECT_EQ(q.SQLType(), StatementType::SQLDDL);
  q.ExecQuery();
  tr_.Commit();
  q.SetParamCheck(true);
  q.SetSQL("EXECUTE PROCEDURE P 21");
  q.ExecQuery();
  // P returns one row with O = 21 * 2; a second Next reaches the end.
  EXPECT_EQ(q.FieldAsInteger("O"), 42);
  q.Next();
  EXPECT_TRUE(q.Eof());
}

TEST(ReplaceParameterNames, OutsideQuotesAndComments) {
  std::vector<std::string> names;
  // Markers inside single or double quotes, block comments and line comments stay; each other one
  // becomes ?, and a double-quoted name keeps its case and space.
  EXPECT_EQ(
      ReplaceParameterNames("select ':a', \":b\" /* :c */ from t where x=:d and y = :\"E f\" -- :g\n and z=:h1", names),
      "select ':a', \":b\" /* :c */ from t where x=? and y = ? -- :g\n and z=?");
  EXPECT_EQ(names, (std::vector<std::string>{"d", "E f", "h1"}));
}

struct DialectExpression {
  int dialect;
  std::string value;
};

void PrintTo(const DialectExpression& c, std::ostream* os) { *os << "dialect" << c.dialect; }

class FirebirdStatementDialectTest : public FirebirdTest, public ::testing::WithParamInterface<DialectExpression> {};

TEST_P(FirebirdStatementDialectTest, StatementsRunInTheClientDialect) {
  MakeDatabase(GetParam().dialect);
  // This overrides the dialect 1 that MakeDatabase set, before Open.
  db_.SetSQLDialect(GetParam().dialect);
  db_.Open();
  FirebirdStatement q(&db_);
  q.SetSQL("SELECT 1/2 HALF FROM RDB$DATABASE");
  q.ExecQuery();
  EXPECT_EQ(q.FieldAsString("HALF"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Dialects, FirebirdStatementDialectTest,
                         ::testing::Values(DialectExpression{1, "0,5"}, DialectExpression{3, "0"}));

TEST_F(FirebirdStatementTest, StatementWithoutDatabaseOrTransactionRaises) {
  FirebirdStatement q;
  q.SetSQL("SELECT 1 FROM RDB$DATABASE");
  EXPECT_EQ(test::ExpectClientError([&] { q.ExecQuery(); }).Message(), "Database not assigned");
  db_.Close();
  q.SetDatabase(&db_);
  EXPECT_EQ(test::ExpectClientError([&] { q.ExecQuery(); }).Message(), "Database not open");
}

// The database is owned separately so it can be destroyed while the transaction and statement
// still point at it.
TEST_F(FirebirdStatementTest, ObjectsSurviveTheirDatabaseGoingFirst) {
  auto db = std::make_unique<FirebirdDatabase>();
  db->SetDatabaseName(file_.string());
  db->Params() = {"user_name=ROOT"};
  FirebirdTransaction t(db.get());
  FirebirdStatement q(db.get());
  q.SetTransaction(&t);
  db->Open();
  q.SetSQL("SELECT ID FROM ITEMS");
  q.ExecQuery();
  // Destroying the database detaches the statement, ends the transaction and closes the open
  // result.
  db.reset();
  EXPECT_EQ(q.Database(), nullptr);
  EXPECT_FALSE(t.InTransaction());
  EXPECT_FALSE(q.Open());
}

}  // namespace
}  // namespace vanta::test
