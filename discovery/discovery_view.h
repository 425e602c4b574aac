#pragma once

#include <string>

namespace vanta {

class SchemaEngine;

// The status labels of the five program rows: multi-company, head office,
// branches, factory, payroll.
enum class StatusLabel { Label7, Label8, Label9, Label14, Label16 };

// The four lists of company databases: head office, branches, factory,
// payroll.
enum class DatabaseList { CheckListBox1, CheckListBox2, CheckListBox3, CheckListBox4 };

// The colours discovery gives a status label: clRed is the labels' initial
// colour (red 255, green 0, blue 0); clGreen (red 0, green 128, blue 0) marks
// a program that will be updated.
enum class StatusColor { clRed, clGreen };

// What installation discovery needs of the main window. Texts are
// Windows-1252. The window implements it over its controls; tests use a fake.
class DiscoveryView {
 public:
  virtual ~DiscoveryView() = default;

  // Status labels.
  virtual std::string Caption(StatusLabel label) = 0;
  virtual void SetCaption(StatusLabel label, const std::string& caption) = 0;
  virtual void SetColor(StatusLabel label, StatusColor color) = 0;

  // Appends `alias` to `list` as its last item, ticked or not.
  virtual void AddDatabase(DatabaseList list, const std::string& alias, bool ticked) = 0;

  // A modal message box; returns when the user has dismissed it.
  virtual void ShowMessage(const std::string& text) = 0;

  // "&Atualizar agora": disabled before some stops; focused when ready.
  virtual void DisableButton1() = 0;
  virtual void FocusButton1() = 0;

  // Starts the main window's one-shot close timer (Timer2).
  virtual void StartTimer2() = 0;

  // Text of the status bar's first panel.
  virtual void SetStatusText(const std::string& text) = 0;

  // The main window's fields: the archiver's base folder (found before
  // discovery) and the size of the file being fetched.
  virtual std::string WinrarRoot() = 0;
  virtual void SetTransferSize(int size) = 0;

  // Creates the wait window with the main window as its owner and returns its
  // schema engine, which lives as long as the wait window. Raises what the
  // engine's construction raises (the settings).
  virtual SchemaEngine& CreateAguarde() = 0;

  // Asks the desktop to open a web address.
  virtual void OpenUrl(const std::string& url) = 0;
};

}  // namespace vanta
