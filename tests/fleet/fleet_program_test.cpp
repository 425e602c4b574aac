// The built vanta-fleet on run reports inserted into a catalogue database of
// the test run's MariaDB server.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows_1252_literal.h"
#include "tests/app/window_picture.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/run_command.h"
#include "tests/support/run_reports.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace vanta {
namespace {

using test::RunReport;

// A fixed --agora value, so the page does not depend on when the test runs.
constexpr const char* kNow = "2026-12-13T12:00:00Z";

// Five stores. Loja Centro is current; Filial São João failed its fetch of
// release 7 and still has 5; Fábrica was left out of the wave of 7 and has
// 6; Matriz reported two runs ending in the same second (the later inserted
// stands); Loja Nova never succeeded and its error spans two lines.
const std::vector<RunReport>& FleetReports() {
  // Each entry gives store, end time, result, release and error. The vector is built once and
  // shared by every test.
  static const std::vector<RunReport> reports = {
      {"Loja Centro", "2026-12-12 09:01:00", "sucesso", 6, std::nullopt},
      {"Loja Centro", "2026-12-13 09:01:00", "sucesso", 7, std::nullopt},
      {"Filial São João"_cp1252, "2026-12-10 08:02:00", "sucesso", 5, std::nullopt},
      {"Filial São João"_cp1252, "2026-12-13 08:02:00", "tente-denovo", 7,
       "Não foi possível baixar filiais/Tecelo.rar: conexão recusada."_cp1252},
      {"Fábrica"_cp1252, "2026-12-12 07:00:00", "sucesso", 6, std::nullopt},
      {"Fábrica"_cp1252, "2026-12-13 07:00:00", "aguardando", 7, std::nullopt},
      {"Matriz", "2026-12-13 06:00:00", "bloqueado", 7, "Outra atualização em andamento."_cp1252},
      {"Matriz", "2026-12-13 06:00:00", "sucesso", 7, std::nullopt},
      {"Loja Nova", "2026-12-11 10:00:00", "contactar", std::nullopt, "Script LOJA 0003 falhou:\r\nlinha 2"},
  };
  return reports;
}

class FleetProgramTest : public ::testing::Test {
 protected:
  // The database uses latin1, the single-byte form the _cp1252 strings are written in.
  void SetUp() override {
    database_ = test::UniqueMariadbDatabaseName();
    test::RunMariadbSql("CREATE DATABASE " + database_ + " CHARACTER SET latin1;");
    test::CreateRunReportTable(database_);
  }
  // Drops this test's database whether or not the test passed.
  void TearDown() override { test::RunMariadbSql("DROP DATABASE IF EXISTS " + database_ + ";"); }

  // Runs the program with the catalogue options and the password in the
  // environment; its exit status, its output (UTF-8) in `output_`.
  int Run(const std::vector<std::string>& args) {
    const test::MariadbServer& server = test::TestMariadbServer();
    // The built program's path comes from the build; the test's extra arguments follow the fixed
    // options.
    std::vector<std::string> command = {
        VANTA_FLEET_PROGRAM, "--port", std::to_string(server.port), "--database", database_, "--user", server.user};
    command.insert(command.end(), args.begin(), args.end());
    // The password is set only for the child run, and the previous value comes back when Run
    // returns.
    const test::ScopedEnv password("VANTA_CATALOGUE_PASSWORD", server.password);
    return test::RunCommand(command, &output_);
  }

  // The stores of the table printed last, in order.
  std::vector<std::string> ListedStores() const {
    // Finds the dashes rule under the header and reads each line after it. Each store name runs up
    // to the first double space, so "Filial São João", whose single spaces belong to the name,
    // stays whole.
    std::vector<std::string> stores;
    const std::size_t rule = output_.find("\n----");
    if (rule == std::string::npos) return stores;
    std::size_t line = output_.find('\n', rule + 1) + 1;
    while (line < output_.size()) {
      const std::size_t end = output_.find('\n', line);
      stores.push_back(output_.substr(line, output_.find("  ", line) - line));
      line = end == std::string::npos ? output_.size() : end + 1;
    }
    return stores;
  }

  // Writes the page with the fixed "now"; its text.
  std::string Page(std::vector<std::string> args = {}) {
    const std::filesystem::path page = pages_.path() / "frota.html";
    // Adds the page path and the fixed instant; exit status 0 is expected before the file is read.
    args.insert(args.end(), {"--html", page.string(), "--agora", kNow});
    EXPECT_EQ(Run(args), 0) << output_;
    return test::ReadWholeFile(page);
  }

  test::TempDir pages_;
  std::string database_;
  std::string output_;
};

// Stores are sorted by name, each showing its last run. For Matriz, the later of the two
// same-second rows shows: sucesso. The installed release is that of the store's last successful
// run, so Fábrica, waiting on 7, shows 6 and is 7−6=1 behind, and Filial shows 5 and is 2 behind.
// Loja Nova has no release and no success, so it shows "-" in three columns.
TEST_F(FleetProgramTest, PrintsEachStoresLastRunAndHowFarBehindTheNewestReleaseItIs) {
  test::InsertRunReports(database_, FleetReports());
  ASSERT_EQ(Run({}), 0) << output_;
  // Loja Nova's CRLF inside the error prints as two spaces, keeping the row on one line.
  EXPECT_EQ(output_,
            "Publicação mais nova: 7. 5 lojas.\n"
            "Loja             Fim (UTC)            Resultado     Publicação  Instalada  Atrás  Erro\n"
            "---------------  -------------------  ------------  ----------  ---------  -----  "
            "-------------------------------------------------------------\n"
            "Fábrica          13/12/2026 07:00:00  aguardando             7          6      1\n"
            "Filial São João  13/12/2026 08:02:00  tente-denovo           7          5      2  Não foi possível "
            "baixar filiais/Tecelo.rar: conexão recusada.\n"
            "Loja Centro      13/12/2026 09:01:00  sucesso                7          7      0\n"
            "Loja Nova        11/12/2026 10:00:00  contactar              -          -      -  Script LOJA 0003 "
            "falhou:  linha 2\n"
            "Matriz           13/12/2026 06:00:00  sucesso                7          7      0\n");
}

// Which stores a filter lists.
struct FilterCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> stores;
};

void PrintTo(const FilterCase& filter, std::ostream* out) { *out << filter.name; }

class FleetFilterTest : public FleetProgramTest, public ::testing::WithParamInterface<FilterCase> {};

// Fábrica's last result, aguardando, does not make it a failure, and --falhas together with --loja
// lists only stores that match both.
TEST_P(FleetFilterTest, ListsTheStoresTheFilterNames) {
  test::InsertRunReports(database_, FleetReports());
  ASSERT_EQ(Run(GetParam().args), 0) << output_;
  EXPECT_EQ(ListedStores(), GetParam().stores) << output_;
}

INSTANTIATE_TEST_SUITE_P(Filters, FleetFilterTest,
                         ::testing::Values(FilterCase{"Failures", {"--falhas"}, {"Filial São João", "Loja Nova"}},
                                           FilterCase{"OneStore", {"--loja", "Fábrica"}, {"Fábrica"}},
                                           FilterCase{"OneStoreThatDidNotFail", {"--loja", "Fábrica", "--falhas"}, {}},
                                           FilterCase{
                                               "OneFailedStore", {"--falhas", "--loja", "Loja Nova"}, {"Loja Nova"}},
                                           FilterCase{"UnknownStore", {"--loja", "Loja Fechada"}, {}}),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// A given newest release replaces the one found in the reports: Loja Centro, at 7, is 9−7=2
// behind, and the count covers only the listed store.
TEST_F(FleetProgramTest, AGivenNewestReleaseMeasuresEveryStoreAgainstIt) {
  test::InsertRunReports(database_, FleetReports());
  ASSERT_EQ(Run({"--publicacao", "9", "--loja", "Loja Centro"}), 0) << output_;
  EXPECT_NE(output_.find("Publicação mais nova: 9. 1 lojas."), std::string::npos) << output_;
  EXPECT_NE(output_.find("7          7      2\n"), std::string::npos) << output_;
}

// A --password option ends with status 2, and the output names the environment variable to use
// instead.
TEST_F(FleetProgramTest, ThePasswordIsTakenFromTheEnvironmentOnly) {
  EXPECT_EQ(Run({"--password", "segredo"}), 2) << output_;
  EXPECT_NE(output_.find("VANTA_CATALOGUE_PASSWORD"), std::string::npos) << output_;
}

// Nothing listens on port 1, so the program ends with 1 and writes no page.
TEST_F(FleetProgramTest, ACatalogueThatCannotBeReachedEndsWithOne) {
  const std::filesystem::path page = pages_.path() / "frota.html";
  EXPECT_EQ(Run({"--port", "1"}), 1) << output_;
  EXPECT_EQ(Run({"--port", "1", "--html", page.string()}), 1) << output_;
  EXPECT_FALSE(std::filesystem::exists(page));
}

// Each text is escaped, including the ampersand already present in an error, which becomes
// &amp;amp;.
TEST_F(FleetProgramTest, ThePageEscapesEveryTextOfTheReports) {
  test::InsertRunReports(database_, {{"<img src=x onerror=alert(1)>", "2026-12-13 10:00:00", "contactar", 7,
                                      "</td><script>alert(\"erro\")</script>&amp;"},
                                     {"Loja 'A'", "2026-12-13 10:00:00", "<b>novo</b>", 7, std::nullopt}});
  const std::string page = Page();
  for (const char* raw : {"<img", "<script", "</script", "<b>", "'A'"})
    EXPECT_EQ(page.find(raw), std::string::npos) << raw << "\n" << page;
  for (const char* escaped : {"&lt;img src=x onerror=alert(1)&gt;",
                              "&lt;/td&gt;&lt;script&gt;alert(&quot;erro&quot;)&lt;/script&gt;&amp;amp;",
                              "&lt;b&gt;novo&lt;/b&gt;", "Loja &#39;A&#39;"})
    EXPECT_NE(page.find(escaped), std::string::npos) << escaped << "\n" << page;
}

// The page must draw its chart inline and load no script, style or image from anywhere else.
TEST_F(FleetProgramTest, ThePageNeedsNothingFromElsewhere) {
  test::InsertRunReports(database_, FleetReports());
  const std::string page = Page();
  for (const char* outside : {"<script", "<link", "<img", "<iframe", "@import", "url(", "src=", "href="})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  EXPECT_NE(page.find("<svg"), std::string::npos);
  EXPECT_NE(page.find("<table>"), std::string::npos);
}

// Chromium's picture of the page at `size` ("900,1000"), fonts limited to
// DejaVu so the text is drawn the same on every machine.
QImage PagePicture(const std::filesystem::path& page, const std::string& size) {
  // Fonts are taken from one directory with antialiasing on and hinting off, and the font cache is
  // kept in the temporary directory.
  const test::TempDir browser;
  browser.Write("fonts.conf",
                "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                "<dir>/usr/share/fonts/truetype/dejavu</dir>\n<cachedir>" +
                    (browser.path() / "cache").string() +
                    "</cachedir>\n"
                    "<match target=\"font\"><edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>"
                    "<edit name=\"hinting\" mode=\"assign\"><bool>false</bool></edit></match>\n</fontconfig>\n");
  const test::ScopedEnv fonts("FONTCONFIG_FILE", (browser.path() / "fonts.conf").string());
  const std::filesystem::path shot = browser.path() / "page.png";
  std::string output;
  // An isolated profile, a device scale of 1 and hidden scrollbars, so the picture depends only on
  // the page.
  const int status = test::RunCommand(
      {"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
       "--disable-background-networking", "--disable-component-update", "--disable-sync", "--hide-scrollbars",
       "--force-device-scale-factor=1", "--user-data-dir=" + (browser.path() / "profile").string(),
       "--screenshot=" + shot.string(), "--window-size=" + size, "file://" + page.string()},
      &output);
  EXPECT_EQ(status, 0) << output;
  // RGB32 puts the picture in one pixel format for the comparison; a missing screenshot gives a
  // null image, which the calling test asserts against.
  return QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_RGB32);
}

// The picture must have content and match the stored reference named FleetPage.
TEST_F(FleetProgramTest, ThePageLooksAsItsReferencePicture) {
  test::InsertRunReports(database_, FleetReports());
  Page();
  const QImage picture = PagePicture(pages_.path() / "frota.html", "900,1000");
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(test::HasContent(picture));
  EXPECT_TRUE(test::MatchesReferencePage(picture, "FleetPage"));
}

}  // namespace
}  // namespace vanta
