#pragma once

#include <string>

#include "installation/update_plan.h"

namespace vanta {

class SchemaEngine;

// What installation discovery needs of its front end besides the plan it
// returns: the messages, the update button, the close timer, the status bar,
// the archiver's download page and the schema engine. Texts are
// Windows-1252. The main window implements it over its controls; tests use a
// fake.
class DiscoveryView {
 public:
  virtual ~DiscoveryView() = default;

  // Shows what discovery has found so far. Called before every message and
  // once at the end, so that the window behind a message already shows the
  // rows and lists found before it.
  virtual void ShowPlan(const UpdatePlan& soFar) = 0;

  // A modal message box; returns when the user has dismissed it.
  virtual void ShowMessage(const std::string& text) = 0;

  // "&Atualizar agora": disabled before some stops; focused when ready.
  virtual void DisableUpdateButton() = 0;
  virtual void FocusUpdateButton() = 0;

  // Starts the front end's one-shot close timer: a stopped discovery ends
  // the program.
  virtual void StartCloseTimer() = 0;

  // Text of the status bar's first panel.
  virtual void SetStatusText(const std::string& text) = 0;

  // Creates the schema engine the update run will use later (in the window,
  // the wait window's) and returns it; it outlives the discovery. Raises what
  // the engine's construction raises (the settings).
  virtual SchemaEngine& CreateSchemaEngine() = 0;

  // Asks the desktop to open a web address.
  virtual void OpenUrl(const std::string& url) = 0;
};

}  // namespace vanta
