#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <QIcon>
#include <QWidget>

#include "ftp/ftp_client.h"
#include "platform/date_time.h"
#include "update/transfer_progress.h"
#include "widgets/gauges.h"

class QCloseEvent;
class QFrame;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QStatusBar;
class QTimer;
class QTreeWidget;

// The main update window: one row per kind of program (status label, tree
// view of the remote folder, hidden listing memo), the four lists of company
// databases, the progress display and the two buttons. Showing it runs
// discovery; closing it ends the program.
namespace vanta {

class MainWindow : public QWidget, private TransferProgressView {
 public:
  MainWindow();

  // Base folder under which the archiver lies as winrar\winrar.exe.
  std::string WinrarRoot;
  // Size of the file being fetched.
  int TransferSize = 0;
  // General-purpose tag (the update run's outcome flag).
  int Tag = 0;

  // The steps FormShow delegates: the archiver lookup, run before the
  // confirmation gate, and installation discovery, run only once the user
  // confirmed. Either may be empty (nothing is done for it).
  std::function<std::string()> findWinrarRoot;
  std::function<void()> discover;

  // The FTP client of the update run; its notifications drive the progress
  // display (ftpupdateStatus, ftpupdateWorkBegin, ftpupdateWork,
  // ftpupdateWorkEnd). Connected only during a run.
  FtpClient ftpupdate;

  // The wait window, created by discovery with this window as its owner;
  // released when this window closes.
  QWidget* aguarde = nullptr;

  // Controls, top to bottom.
  QFrame* Panel1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QFrame* Panel2 = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QTreeWidget* TreeView1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label8 = nullptr;
  QTreeWidget* TreeView2 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label9 = nullptr;
  QTreeWidget* TreeView3 = nullptr;
  QPlainTextEdit* Memo3 = nullptr;
  QLabel* Label13 = nullptr;
  QLabel* Label14 = nullptr;
  QTreeWidget* TreeView4 = nullptr;
  QPlainTextEdit* Memo4 = nullptr;
  QLabel* Label15 = nullptr;
  QLabel* Label16 = nullptr;
  QTreeWidget* TreeView5 = nullptr;
  QPlainTextEdit* Memo5 = nullptr;
  QLabel* Label10 = nullptr;
  QListWidget* CheckListBox1 = nullptr;
  QLabel* Label11 = nullptr;
  QListWidget* CheckListBox2 = nullptr;
  QLabel* Label12 = nullptr;
  QListWidget* CheckListBox3 = nullptr;
  QLabel* Label17 = nullptr;
  QListWidget* CheckListBox4 = nullptr;
  Gauge* Gauge1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* Button1 = nullptr;
  QLabel* lblstatus = nullptr;
  QLabel* lblcontador = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* Button3 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QTimer* Timer2 = nullptr;

  // The tree views' state images: 0 green, 1 green, 2 blue, 3 amber, 4 red.
  std::array<QIcon, 5> ImageList1;

  // Gives item `item` of `tree` the state image `stateIndex` of ImageList1
  // (-1: none).
  void SetItemState(QTreeWidget* tree, int item, int stateIndex);

  // Status bar panel 0 (Windows-1252 text).
  void SetStatusText(const std::string& cp1252);
  std::string StatusText() const;

  // The clock of the transfer-progress display (tests set their own).
  std::function<DateTime()> now = Now;

  // Handlers.
  void FormCreate();
  void FormShow();
  void FormClose();
  void Timer2Timer();
  // "&Atualizar agora": "Conectado no FTP" while ftpupdate is connected;
  // otherwise Button1 is disabled for the update run and enabled again after
  // it. An error that ends the run leaves the handler (the default error
  // report shows it) with Button1 disabled. A run that the user leaves
  // ("&Sair", the close box) unwinds, disconnects and closes the window.
  void batualizarClick();
  // "&Sair": during a run, asks the run to stop (it unwinds within a
  // keep-alive slice and the window then closes); otherwise disconnects
  // ftpupdate when connected, then closes the window.
  void bfecharClick();
  // Whether an update run is under way.
  bool RunActive() const { return runActive_; }
  // Writes the progress texts held back since the last paint to their
  // labels now.
  void FlushProgress();
  // The FTP client's notifications: connection state in the status bar;
  // amount, rate, elapsed time and gauge while data flow.
  void ftpupdateStatus(ConnectionStatus status, const std::string& text);
  void ftpupdateWorkBegin(WorkMode mode, std::int64_t countMax);
  void ftpupdateWork(WorkMode mode, std::int64_t count);
  void ftpupdateWorkEnd(WorkMode mode);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The progress display's texts, held back between paints so that a fast
  // transfer does not lay out labels for every block.
  struct PendingProgress {
    std::optional<std::string> statusLabel;
    std::optional<std::string> counterLabel;
  };
  // The window's paints are at most this often during a transfer.
  static constexpr std::chrono::milliseconds kPaintInterval{33};

  // The FTP client's keep-alive during a run: paints and handles input at
  // most every kPaintInterval; raises RunCancelled once the user has left.
  void KeepAliveDuringRun();

  void CreateHeader();
  void CreateProgramRows();
  void CreateDatabaseLists();
  void CreateProgressAndButtons();

  // What the transfer-progress display writes to.
  void SetStatusPanelText(const std::string& text) override;
  void SetStatusLabel(const std::string& text) override;
  void SetCounterLabel(const std::string& text) override;
  void SetGaugeProgress(int progress) override;
  void SetGaugeMaxValue(int max) override;
  void SetGaugeVisible(bool visible) override;
  void SetGaugeForeColor(ColorValue color) override;
  void RepaintGauge() override;
  void HideProgressBar() override;
  void ProcessPendingMessages() override;
  void RepaintWindow() override;

  QLabel* statusPanel_ = nullptr;
  bool shown_ = false;
  bool runActive_ = false;
  bool cancelRequested_ = false;
  PendingProgress pending_;
  std::chrono::steady_clock::time_point lastPaint_{};
  TransferProgress progress_{*this, [this] { return static_cast<std::int32_t>(TransferSize); },
                             [this] { return now(); }};
};

// The main window while the program runs.
inline MainWindow* frmvantaupdate = nullptr;

// Tree view items: adds a top-level item with `cp1252` text; the state
// index of item `item` (-1 when it has none).
void AddTreeItem(QTreeWidget* tree, const std::string& cp1252);
int ItemState(QTreeWidget* tree, int item);

// Check-list boxes: add an item, ticked or not; read an item's tick.
void AddCheckListItem(QListWidget* box, const std::string& cp1252, bool ticked);
bool ItemChecked(QListWidget* box, int item);

}  // namespace vanta
