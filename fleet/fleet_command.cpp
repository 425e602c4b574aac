/*
 * Runs vanta-fleet. It parses the command line, takes the catalogue password from the environment,
 * and reads each store's last run from the catalogue. It then either prints a status table as
 * UTF-8 or, with --html, also reads daily counts and writes a page. The whole body runs inside
 * RunTool, together with the usage text and the failure and usage exit codes.
 */
#include "fleet/fleet_command.h"

#include <chrono>
#include <memory>

#include "fleet/fleet_options.h"
#include "fleet/html_page.h"
#include "fleet/status_table.h"
#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "publish/catalogue_options.h"

namespace vanta {
namespace {

// Messages are built in Windows-1252 and converted to UTF-8 only here, at the stream.
void Say(std::ostream& stream, const std::string& cp1252) { stream << Utf8FromCp1252(cp1252) << '\n'; }

void WritePage(FileSystem& files, const std::filesystem::path& path, const std::string& page) {
  int error = 0;
  const std::unique_ptr<WritableFile> file = files.CreateFile(path.string(), error);
  // Finish is called only after a full write succeeded. A missing file, a write error or a finish
  // error all end in the same error naming the page.
  if (file && (error = file->Write(page.data(), page.size())) == 0) error = file->Finish();
  if (!file || error != 0)
    throw Error(ErrorCode::kFileSystem, "Não foi possível gravar "_cp1252 + ProgramName(path) + ".");
}

int Html(FileSystem& files, const FleetOptions& options, const FleetStatus& status, const std::optional<std::int64_t> newest,
         std::ostream& out) {
  FleetPageContent content;
  content.table = MakeStatusTable(status.stores, newest);
  content.newest = newest;
  content.now = options.now.value_or(UtcNow());
  content.days = options.chartDays;
  // The chart window ends at the next midnight UTC and is exclusive there, so with 14 days it
  // covers today and the 13 days before it.
  const auto tomorrow = std::chrono::floor<std::chrono::days>(content.now) + std::chrono::days(1);
  content.counts = ReadDailyCounts(options.catalogue, tomorrow - std::chrono::days(options.chartDays), tomorrow,
                                   {options.filter.loja, false});
  WritePage(files, *options.html, FleetPage(content));
  Say(out, "Página gravada em "_cp1252 + ProgramName(*options.html) + ": " + std::to_string(status.stores.size()) +
               " lojas.");
  return kFleetOk;
}

int Run(FileSystem& files, const FleetOptions& options, std::ostream& out) {
  const FleetStatus status = ReadFleetStatus(options.catalogue, options.filter);
  // An explicit --publicacao overrides the newest release found in the reports.
  const std::optional<std::int64_t> newest = options.newest ? options.newest : status.newest;
  if (options.html) return Html(files, options, status, newest, out);
  Say(out, "Publicação mais nova: "_cp1252 + (newest ? std::to_string(*newest) : std::string("-")) + ". " +
               std::to_string(status.stores.size()) + " lojas.");
  out << Utf8FromCp1252(FormatTextTable(MakeStatusTable(status.stores, newest)));
  return kFleetOk;
}

}  // namespace

int RunFleetCommand(FileSystem& files, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto body = [&] {
    FleetOptions options = ParseFleetOptions(args);
    if (options.help) {
      out << Utf8FromCp1252(FleetUsage());
      return kFleetOk;
    }
    // The password is set only after parsing, so --help never needs it.
    options.catalogue.password = CataloguePasswordFromEnvironment();
    return Run(files, options, out);
  };
  return RunTool(body, FleetUsage(), err, kFleetFailed, kFleetUsage);
}

}  // namespace vanta
