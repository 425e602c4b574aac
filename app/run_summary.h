#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "update/run_events.h"

// What an update run did, gathered from its events for the closing lines of
// a run without a window: the files fetched (count and size), the programs
// installed and the scripts applied per database (by alias, the name the
// plan and the log use). Texts are Windows-1252.
namespace vanta {

class RunSummary : public RunEvents {
 public:
  void FileFetched(const FetchedFile& file) override;
  void ProgramInstalled(const InstalledProgram& program) override;
  void ScriptApplied(const AppliedScript& script) override;

  // "Arquivos baixados: 3 (1,2 MB).", "Programas instalados: Grupex.exe,
  // C:\Lumo\Filial\Tecelo.exe.", "Scripts aplicados no banco LOJA: 0001,
  // 0002." (one line per database, in the order the scripts ran), each only
  // when there is something to say; "Nada a atualizar." when there is
  // nothing at all.
  std::vector<std::string> Lines() const;

 private:
  int files_ = 0;
  std::int64_t bytes_ = 0;
  std::vector<std::string> programs_;
  // Alias and the versions applied, in the order the databases came.
  std::vector<std::pair<std::string, std::vector<std::string>>> scripts_;
};

}  // namespace vanta
