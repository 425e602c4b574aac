#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "installation/run_log.h"
#include "platform/installation_lock.h"
#include "platform/windows_1252_literal.h"

// The gate every run passes before anything looks at the installation, the
// same for the window and for the run without one. In this order: the folder
// that stands in for Windows must be there; the installation lock is taken
// (one run per installation); an installation that a power cut interrupted is
// finished or rolled back; and a saved failed script in the working folder
// blocks the run. The gate only finds out: the front end shows its verdict
// (a message box, or a line on the error stream) and records it.
namespace vanta {

// What a second copy started on the same installation says before ending.
inline constexpr const char* kAlreadyRunningMessage = "Já existe uma atualização em andamento nesta instalação."_cp1252;

struct RunGate {
  enum class Verdict {
    kProceed,          // the run may look at the installation
    kConfiguration,    // the prefix is unusable (problem says why)
    kAlreadyRunning,   // another process holds the installation lock
    kLockFailed,       // the lock file could not be made or locked (problem says why)
    kBlockedByScript,  // a saved failed script lies in the working folder
  };
  Verdict verdict = Verdict::kProceed;

  // The installation lock, held while this value lives: with kProceed and
  // kBlockedByScript (the blocked run still shows its windows under it).
  std::unique_ptr<InstallationLock> lock;
  // What the recovery of a cut installation did or, in a preview, found
  // (Windows-1252); empty when there was nothing. Set with kProceed and
  // kBlockedByScript.
  std::string recoveryNote;
  // kConfiguration: the prefix's problem; kLockFailed: the system's reason
  // (Windows-1252).
  std::string problem;
  // kBlockedByScript: the first saved failed script (by name) and what
  // support must do about it (AdviceOnBlockingScript), for the run log.
  std::string savedScript;
  std::vector<std::string> supportAdvice;

  bool Proceeds() const { return verdict == Verdict::kProceed; }
  // What the front end says about a verdict other than kProceed
  // (Windows-1252): the prefix's problem, kAlreadyRunningMessage, the lock's
  // failure, or kSavedScriptCaption and the saved script's name. Empty with
  // kProceed.
  std::string Message() const;
  // How a run the gate refused ends (EndOf, and the run log's end record):
  // kBadConfiguration for an unusable prefix (such a run has no log),
  // kAlreadyRunning for both lock verdicts, kBlockedByScript for a saved
  // script. Meaningless for kProceed.
  RunStop Stop() const;
};

// Passes the gate in the working folder. `prefixFound` is called once the
// prefix is found usable, before the lock is taken: the front end starts its
// run log there, so that nothing is recorded without a prefix and the log's
// start comes before every other record. With `preview` a cut installation is
// left as it is and only noted. The steps report their failures through the
// verdict or the note; only a working folder that cannot be listed raises.
RunGate PassRunGate(bool preview, const std::function<void()>& prefixFound = {});

}  // namespace vanta
