#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QWidget>

#include "app/run_worker.h"
#include "app/window_run.h"
#include "ftp/ftp_client.h"
#include "installation/run_log.h"
#include "installation/update_plan.h"
#include "platform/date_time.h"
#include "update/run_observer.h"
#include "update/transfer_progress.h"
#include "widgets/gauges.h"

class QCloseEvent;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QShowEvent;
class QStatusBar;
class QTimer;
class QTreeWidget;

// The main update window: one row per kind of program (status label, tree
// view of the remote folder), the four lists of company
// databases, the progress display and the two buttons. Showing it runs
// discovery; closing it ends the program.
namespace vanta {

class SchemaEngine;
class WaitWindow;

class MainWindow : public QWidget, private TransferProgressView {
 public:
  // What the application decides about the window before it is shown.
  struct Options {
    // The run log of this program's run (not owned, must outlive the
    // window; nullptr: nothing is recorded).
    RunLog* runLog = nullptr;
    // "&Atualizar agora" previews the update (nothing is written): the marks
    // and the status line as in a run, and what the run would do printed on
    // standard output and shown in a message box.
    bool previewOnly = false;
  };
  // The steps OnShow delegates: the archiver lookup (its base folder, under
  // which the archiver lies as winrar\winrar.exe), run before the
  // confirmation gate, and installation discovery, run only once the user
  // confirmed (it ends with ShowDiscoveredPlan). Either may be empty
  // (nothing is done for it).
  struct ShowSteps {
    std::function<std::string()> findWinrarRoot;
    std::function<void()> discover;
  };

  explicit MainWindow(Options options);
  MainWindow() : MainWindow(Options{}) {}
  // A run under way is asked to stop and waited for; the FTP session, the
  // window's own, ends with it.
  ~MainWindow() override;

  void SetShowSteps(ShowSteps steps);
  // Whether the user confirmed in the confirmation window (before the window
  // is shown): discovery runs only then; otherwise the window closes.
  void SetConfirmed(bool confirmed);
  // The clock of the transfer-progress display (tests set their own).
  void SetClock(std::function<DateTime()> now);

  // The archiver's base folder the lookup found ("" before it ran).
  const std::string& archiverRoot() const { return archiverRoot_; }
  // The update plan: what discovery found, as the window shows it, with the
  // user's ticks (a tick in a database list is written into the plan at
  // once). A run follows a copy taken when it starts.
  const UpdatePlan& plan() const { return plan_; }
  // The outcome of the last update run, and whether a preview ended: each
  // recorded its end in the run log when it ended.
  std::optional<RunOutcome> lastOutcome() const { return lastOutcome_; }
  bool previewDone() const { return previewDone_; }
  // Whether work of the window is under way on its worker thread (a run, a
  // preview, the session's end).
  bool RunActive() const { return worker_.Busy(); }
  // Whether the window's FTP session is open; only while no run is active.
  bool Connected() { return ftpClient_.Connected(); }
  // The size of the file being fetched (0 before any; -1: none given).
  std::int32_t transferSize() const { return transferSize_; }

  // The wait window over the schema engine that discovery made: created
  // here with this window as its owner, released when this window closes.
  WaitWindow& CreateWaitWindow(SchemaEngine& engine);
  // The wait window while it lives; nullptr before discovery made it and
  // once this window has closed.
  WaitWindow* waitWindow() const { return waitWindow_; }

  // The controls, top to bottom, owned by the window.
  struct Controls {
    QFrame* headerPanel = nullptr;
    QLabel* programIcon = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* subtitleLabel = nullptr;
    QFrame* bodyPanel = nullptr;
    QLabel* backgroundImage = nullptr;
    // One row per program kind: heading, status (the plan's caption, green
    // when the kind is updated) and the tree of the server's folder.
    struct ProgramRow {
      QLabel* heading = nullptr;
      QLabel* status = nullptr;
      QTreeWidget* tree = nullptr;
    };
    std::array<ProgramRow, kProgramKindCount> programRows{};
    // One check-list of company databases per database kind, under its
    // caption.
    struct DatabaseColumn {
      QLabel* caption = nullptr;
      QListWidget* list = nullptr;
    };
    std::array<DatabaseColumn, kDatabaseKindCount> databaseColumns{};
    Gauge* transferGauge = nullptr;
    QPushButton* updateButton = nullptr;
    QLabel* runStatusLabel = nullptr;
    QLabel* counterLabel = nullptr;
    QLabel* entryLabel = nullptr;
    QPushButton* exitButton = nullptr;
    QStatusBar* statusBar = nullptr;
    QLabel* statusPanel = nullptr;  // the status bar's one panel
    QTimer* closeTimer = nullptr;   // 100 ms: closes the window outside its show handler

    QLabel* rowHeading(ProgramKind kind) const { return programRows[static_cast<int>(kind)].heading; }
    QLabel* statusLabel(ProgramKind kind) const { return programRows[static_cast<int>(kind)].status; }
    QTreeWidget* programTree(ProgramKind kind) const { return programRows[static_cast<int>(kind)].tree; }
    QLabel* databaseCaption(DatabaseKind kind) const { return databaseColumns[static_cast<int>(kind)].caption; }
    QListWidget* databaseList(DatabaseKind kind) const { return databaseColumns[static_cast<int>(kind)].list; }
  };
  const Controls& controls() const { return controls_; }

  // Shows `shown` and makes it the window's plan: each kind's status row
  // (its caption, green when the kind is updated, red otherwise) and each
  // kind's database list, ticked as the plan says.
  void ShowPlan(const UpdatePlan& shown);
  // The plan discovery ended with: recorded in the run log, then shown.
  void ShowDiscoveredPlan(const UpdatePlan& found);

  // What discovery does with the buttons and the close timer.
  void DisableUpdateButton();
  void FocusUpdateButton();
  void StartCloseTimer();

  // What an update run shows, as its worker tells it. ShowRunStarted blanks
  // the run's status line and empties every kind's tree. ShowFolder fills
  // the tree of `kind` with `entries`, each with the state image of its
  // state (StateImage); ShowEntryState changes one entry's image.
  // ShowEntryInWork names the entry in work; ShowEntrySize gives its size to
  // the progress display. ShowRunFinished puts the gauge back at 0 of 100,
  // shown, writes `sentence` in the status line and blanks the counter and
  // the entry. Each paints what it changed at once.
  void ShowRunStarted();
  void ShowFolder(ProgramKind kind, const std::vector<FolderEntry>& entries);
  void ShowEntryState(ProgramKind kind, int entry, EntryState state);
  void ShowEntryInWork(const std::string& shownName);
  void ShowEntrySize(std::int32_t size);
  void ShowRunFinished(const std::string& sentence);

  // Status bar panel 0 (Windows-1252 text).
  void SetStatusText(const std::string& cp1252);
  std::string StatusText() const;

  // Handlers.
  void OnShow();
  void OnClose();
  void OnCloseTimer();
  // "&Atualizar agora": "Conectado no FTP" while the session is open;
  // otherwise updateButton is disabled and the update run (or the preview)
  // starts on the worker thread; the handler returns at once. When the run
  // ends, updateButton is enabled again; an error that ended it is shown by
  // the default error report and leaves updateButton disabled (the session
  // stays open). A run that the user left ("&Sair", the close box) unwinds,
  // ends the session and the window then closes.
  void OnUpdateClicked();
  // "&Sair": during a run, asks the run to stop (it unwinds within a
  // keep-alive slice; the window closes once it has ended); otherwise ends
  // the session when it is open, then closes the window.
  void OnExitClicked();
  // The FTP client's notifications, as the run hands them on: connection
  // state in the status bar; amount, rate, elapsed time and gauge while data
  // flow.
  void OnFtpStatus(ConnectionStatus status, const std::string& text);
  void OnWorkBegin(WorkMode mode, std::int64_t countMax);
  void OnWork(WorkMode mode, std::int64_t count);
  void OnWorkEnd(WorkMode mode);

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

  // Starts the update run (or the preview) on the worker thread.
  void StartRun();
  // On the window's thread once the run's thread has ended.
  void RunEnded(const WindowRunResult& result, std::exception_ptr raised);
  // Closes the window once what must end first has ended: a run under way
  // is asked to stop, an open session is ended on the worker thread.
  void Leave();
  // Writes what the progress display held back now when a paint is due,
  // else once it is.
  void FlushProgressWhenDue();
  // Writes the progress texts held back since the last paint to their
  // labels now.
  void FlushProgress();
  // The run's status line, after whatever the progress display holds back.
  void SetRunStatus(const std::string& text);
  // Gives item `item` of `tree` the state image `stateIndex` of stateIcons_
  // (-1: none).
  void SetItemState(QTreeWidget* tree, int item, int stateIndex);

  // Prints the preview's lines and shows them in a message box.
  void ShowPreview(const std::vector<std::string>& lines);

  void CreateHeader();
  void CreateProgramRows();
  void CreateDatabaseLists();
  // The user ticked or unticked `item` of the list of `kind`: the plan
  // follows.
  void TickChanged(DatabaseKind kind, QListWidgetItem* item);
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
  void ProcessPendingMessages() override;
  void RepaintWindow() override;

  const Options options_;
  ShowSteps steps_;
  bool confirmed_ = false;
  std::string archiverRoot_;
  UpdatePlan plan_;
  std::optional<RunOutcome> lastOutcome_;
  bool previewDone_ = false;
  std::int32_t transferSize_ = 0;
  std::function<DateTime()> now_ = Now;

  Controls controls_;
  QTimer* flushTimer_ = nullptr;  // writes held-back progress once a paint is due
  WaitWindow* waitWindow_ = nullptr;
  // The tree views' state images: 0 green, 1 green, 2 blue, 3 amber, 4 red.
  std::array<QIcon, 5> stateIcons_;
  bool shown_ = false;
  // The user left while work was under way: the window closes once it ends.
  bool closeRequested_ = false;
  PendingProgress pending_;
  std::chrono::steady_clock::time_point lastPaint_{};
  TransferProgress progress_{*this, [this] { return transferSize_; }, [this] { return now_(); }};
  // The session of the update runs; only the worker's thread uses it while
  // a run is active. Declared before the worker, which ends first.
  FtpClient ftpClient_;
  RunWorker worker_{*this};
};

// The tree views' state image (an index into the window's state images) of
// an entry's state: green current, amber fetching, red differing or failed.
int StateImage(EntryState state);

// Tree view items: adds a top-level item with `cp1252` text; the state
// index of item `item` (-1 when it has none).
void AddTreeItem(QTreeWidget* tree, const std::string& cp1252);
int ItemState(QTreeWidget* tree, int item);

// Check-list boxes: add an item, ticked or not; read an item's tick.
void AddCheckListItem(QListWidget* box, const std::string& cp1252, bool ticked);
bool ItemChecked(QListWidget* box, int item);

}  // namespace vanta
