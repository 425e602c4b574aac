/*
 * Carries out the gate's steps and turns its verdict into the front end's text and the run's end.
 * PassRunGate checks the prefix, calls prefixFound, takes the installation lock on the working
 * folder, then recovers or notes a cut installation and looks for a saved failed script. A refusal
 * at the prefix or the lock returns a gate made by Refused, which holds no lock. A blocked run
 * keeps the lock and the recovery note; only its verdict changes. Message and Stop read only the
 * verdict and the strings the gate filled in.
 */
#include "update/run_gate.h"

#include "platform/file_system.h"
#include "platform/prefix_check.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "schema/blocking_script.h"
#include "schema/failed_script.h"
#include "update/installation_recovery.h"

namespace vanta {
namespace {

// The first saved failed script of the working folder; empty when none.
std::string FirstSavedScript() {
  std::vector<std::string> saved;
  // The first name in the order ListFiles returns is the one reported and advised on; any others
  // are not named.
  ListFiles(RealFileSystem(), kFailedScriptMask, saved);
  return saved.empty() ? std::string() : saved.front();
}

// Only the verdict and the problem are set; lock, recoveryNote and savedScript stay empty, as
// every refused verdict requires.
RunGate Refused(RunGate::Verdict verdict, std::string problem = {}) {
  RunGate gate;
  gate.verdict = verdict;
  gate.problem = std::move(problem);
  return gate;
}

}  // namespace

std::string RunGate::Message() const {
  switch (verdict) {
    case Verdict::kProceed:
      return {};
    case Verdict::kConfiguration:
      return problem;
    case Verdict::kAlreadyRunning:
      return kAlreadyRunningMessage;
    case Verdict::kLockFailed:
      // The problem was already converted to Windows-1252 in PassRunGate, so the whole text stays
      // in one encoding.
      return "Não foi possível bloquear a instalação ("_cp1252 + problem + ").";
    case Verdict::kBlockedByScript:
      return kSavedScriptCaption + savedScript;
  }
  return {};
}

RunStop RunGate::Stop() const {
  switch (verdict) {
    case Verdict::kConfiguration:
      return RunStop::kBadConfiguration;
    case Verdict::kBlockedByScript:
      return RunStop::kBlockedByScript;
    case Verdict::kProceed:
    case Verdict::kAlreadyRunning:
    case Verdict::kLockFailed:
      break;
  }
  // Both lock verdicts, and kProceed, fall through to here, so a gate that proceeds also answers
  // kAlreadyRunning.
  return RunStop::kAlreadyRunning;
}

RunGate PassRunGate(bool preview, const std::function<void()>& prefixFound) {
  if (std::string problem = PrefixProblem(); !problem.empty()) {
    return Refused(RunGate::Verdict::kConfiguration, std::move(problem));
  }
  if (prefixFound) prefixFound();
  // The lock is made on the working folder and lives in this pointer until it moves into the gate;
  // an early return releases it.
  auto lock = std::make_unique<InstallationLock>(".");
  switch (lock->state()) {
    case InstallationLock::State::kHeld:
      break;
    case InstallationLock::State::kHeldByAnother:
      return Refused(RunGate::Verdict::kAlreadyRunning);
    case InstallationLock::State::kFailed:
      // The system's reason arrives as UTF-8 and is converted so that Message can append it to a
      // Windows-1252 text.
      return Refused(RunGate::Verdict::kLockFailed, Cp1252FromUtf8(lock->error()));
  }
  RunGate gate;
  gate.lock = std::move(lock);
  // Before anything looks at the installation.
  gate.recoveryNote = RecoverOrNote(preview);
  // Runs only after recovery. A working folder that cannot be listed raises from here, after the
  // lock is taken.
  gate.savedScript = FirstSavedScript();
  if (!gate.savedScript.empty()) {
    gate.verdict = RunGate::Verdict::kBlockedByScript;
    gate.supportAdvice = AdviceOnBlockingScript(gate.savedScript);
  }
  return gate;
}

}  // namespace vanta
