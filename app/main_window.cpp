/*
 * Main update window: a fixed 909 x 628 form of program rows with tree views of folder entries,
 * four database check lists, a transfer gauge and the update and exit buttons. ShowPlan fills it
 * from the plan that discovery gives. Update starts RunForWindow on the worker member with plan_,
 * and the run reports back through the display methods here. RunEnded records the outcome in the
 * run log before showing anything. Work-event texts wait in pending_ until FlushProgressWhenDue
 * writes them, at most once per paint interval, and every other display change flushes them first.
 * Leaving cancels a live run, or ends an FTP session on the worker, or closes at once.
 */
#include "app/main_window.h"

#include <cstdio>
#include <memory>
#include <utility>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "app/glyphs.h"
#include "app/wait_window.h"
#include "platform/handler_guard.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "update/run_preview.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// Role under which each tree item keeps its state-image index; SetItemState writes it and
// ItemState reads it back, -1 when it was never set.
constexpr int kStateRole = Qt::UserRole + 1;

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);
const QColor kBlue(0, 0, 255);
// A status row that discovery has not named holds a few blanks.
constexpr const char* kBlankStatus = "     ";

QLabel* MakeLabel(QWidget* parent, int left, int top, const char* cp1252, const QFont& font, const QColor& color) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  SetLabelColor(label, color);
  SetLabelCaption(label, cp1252);
  label->move(left, top);
  return label;
}

QFont Bold(QFont font) {
  font.setBold(true);
  return font;
}

QFont CourierNew(bool bold) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(8);
  font.setBold(bold);
  return font;
}

QTreeWidget* MakeTreeView(QWidget* parent, int left, int top, int width) {
  auto* tree = new QTreeWidget(parent);
  tree->setGeometry(left, top, width, 24);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setRootIsDecorated(false);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setFont(CourierNew(true));
  tree->setIconSize(QSize(16, 16));
  return tree;
}

QListWidget* MakeCheckListBox(QWidget* parent, int left, int top, int width, int height) {
  auto* box = new QListWidget(parent);
  box->setGeometry(left, top, width, height);
  return box;
}

}  // namespace

MainWindow::MainWindow(Options options)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      options_(options) {
  setWindowTitle(QtText("Atualização de Sistema"_cp1252));
  setFont(DefaultWindowFont());
  // Indices 0 to 4 of stateIcons_ are the values StateImage returns: 1 is green for current, 3
  // amber for fetching, 4 red for differs or failed.
  for (int i = 0; i < 5; ++i) {
    static const QColor kMarks[5] = {QColor(0, 160, 0), QColor(0, 160, 0), QColor(0, 64, 224), QColor(240, 176, 0),
                                     QColor(220, 0, 0)};
    stateIcons_[i] = QIcon(RoundMark(kMarks[i]));
  }

  CreateHeader();
  CreateProgramRows();
  CreateDatabaseLists();
  CreateProgressAndButtons();

  // Passive mode is set once here, before any run or session end uses the client.
  ftpClient_.Passive = true;

  // Every 100 ms while started; OnCloseTimer stops it on its first tick, so the close happens once
  // and outside the handler that started the timer.
  controls_.closeTimer = new QTimer(this);
  controls_.closeTimer->setInterval(100);
  connect(controls_.closeTimer, &QTimer::timeout, this, [this] { RunHandler([this] { OnCloseTimer(); }); });

  // Single-shot, and FlushProgressWhenDue arms it only when it is not already pending, so at most
  // one delayed flush waits at a time.
  flushTimer_ = new QTimer(this);
  flushTimer_->setSingleShot(true);
  connect(flushTimer_, &QTimer::timeout, this, [this] { FlushProgressWhenDue(); });

  FixAndCentre(this, 909, 628);
}

// The worker (a member) is let go and joined before the widgets go; a
// worker in the schema stage is let go by the wait window first.
MainWindow::~MainWindow() {
  if (waitWindow_ != nullptr) waitWindow_->ReleaseWorker();
}

void MainWindow::SetShowSteps(ShowSteps steps) { steps_ = std::move(steps); }

void MainWindow::SetConfirmed(bool confirmed) { confirmed_ = confirmed; }

void MainWindow::SetClock(std::function<DateTime()> now) { now_ = std::move(now); }

// The wait window is a child of this window; waitWindow_ is what StartRun hands to the run, what
// OnClose deletes and what the destructor releases, so it is set before any run starts.
WaitWindow& MainWindow::CreateWaitWindow(SchemaEngine& engine) {
  auto* wait = new WaitWindow(this, engine);
  waitWindow_ = wait;
  return *wait;
}

void MainWindow::CreateHeader() {
  controls_.headerPanel = new QFrame(this);
  controls_.headerPanel->setGeometry(0, 0, 909, 49);
  controls_.headerPanel->setFrameShape(QFrame::Panel);
  controls_.headerPanel->setFrameShadow(QFrame::Raised);
  controls_.headerPanel->setAutoFillBackground(true);
  // A copy of the panel's palette with a white Window role; autoFillBackground makes the panel
  // paint it over the raised frame.
  QPalette white = controls_.headerPanel->palette();
  white.setColor(QPalette::Window, Qt::white);
  controls_.headerPanel->setPalette(white);

  controls_.programIcon = new QLabel(controls_.headerPanel);
  controls_.programIcon->setGeometry(872, 3, 32, 32);
  controls_.programIcon->setPixmap(ProgramIcon());
  controls_.programIcon->setAccessibleName(QStringLiteral("VantaUpdate"));

  controls_.titleLabel =
      MakeLabel(controls_.headerPanel, 8, 2, "Velmora TEXTIL - Lumo", PixelFont(font().family(), 19, true), kBlue);
  controls_.subtitleLabel =
      MakeLabel(controls_.headerPanel, 9, 27, "Atualização do Sistema Textil"_cp1252, Bold(font()), Qt::black);

  controls_.bodyPanel = new QFrame(this);
  controls_.bodyPanel->setGeometry(0, 50, 909, 578);
  controls_.bodyPanel->setFrameShape(QFrame::Panel);
  controls_.bodyPanel->setFrameShadow(QFrame::Raised);

  controls_.backgroundImage = new QLabel(controls_.bodyPanel);
  // The picture is one pixel narrower than the body panel and stops at y 550, where the status bar
  // begins.
  controls_.backgroundImage->setGeometry(0, 0, 908, 550);
  controls_.backgroundImage->setPixmap(BackgroundPicture(QSize(908, 550)));
}

void MainWindow::CreateProgramRows() {
  const QFont heading = PixelFont(QStringLiteral("Verdana"), 16);
  const QFont status = Bold(font());

  struct RowPlace {
    const char* heading;
    int headingTop;
    int statusLeft;
    int statusTop;
    int treeTop;
    int treeWidth;
  };
  // In processing order: multi-company, head office, branches, factory, payroll.
  static constexpr RowPlace kRows[kProgramKindCount] = {
      {"EXE MULT-EMPRESA", 2, 186, 3, 20, 885}, {"EXE MATRIZ", 47, 124, 48, 65, 886},
      {"EXE FILIAL", 91, 113, 92, 109, 886},    {"EXE FABRICA", 136, 133, 137, 154, 886},
      {"EXE FOLHA", 182, 117, 182, 200, 886},
  };
  // ShowPlan casts this same index i to ProgramKind, so the order of kRows and the order of the
  // kinds must match.
  for (int i = 0; i < kProgramKindCount; ++i) {
    const RowPlace& place = kRows[i];
    Controls::ProgramRow& row = controls_.programRows[i];
    row.heading = MakeLabel(controls_.bodyPanel, 16, place.headingTop, place.heading, heading, kNavy);
    // The status starts red and blank until ShowPlan gives it a caption and colour.
    row.status = MakeLabel(controls_.bodyPanel, place.statusLeft, place.statusTop, kBlankStatus, status, kRed);
    row.tree = MakeTreeView(controls_.bodyPanel, 11, place.treeTop, place.treeWidth);
  }
}

void MainWindow::CreateDatabaseLists() {
  const QFont caption = Bold(font());
  struct ColumnPlace {
    const char* caption;
    int captionLeft;
    int captionTop;
    int listLeft;
    int listTop;
    int listHeight;
  };
  // Head office, branches, factory, payroll.
  static constexpr ColumnPlace kColumns[kDatabaseKindCount] = {
      {"Base Matriz", 13, 229, 8, 248, 92},
      {"Base Filiais", 311, 229, 306, 248, 206},
      {"Base Fabrica", 13, 340, 8, 359, 94},
      {"Base Folha", 611, 229, 605, 248, 206},
  };
  for (int i = 0; i < kDatabaseKindCount; ++i) {
    const ColumnPlace& place = kColumns[i];
    controls_.databaseColumns[i].caption =
        MakeLabel(controls_.bodyPanel, place.captionLeft, place.captionTop, place.caption, caption, kMaroon);
    controls_.databaseColumns[i].list =
        MakeCheckListBox(controls_.bodyPanel, place.listLeft, place.listTop, 291, place.listHeight);
    // The kind is captured by value, so each list's itemChanged reaches TickChanged with its own
    // kind.
    const auto kind = static_cast<DatabaseKind>(i);
    connect(controls_.databaseColumns[i].list, &QListWidget::itemChanged, this,
            [this, kind](QListWidgetItem* item) { TickChanged(kind, item); });
  }
}

void MainWindow::ShowPlan(const UpdatePlan& shown) {
  // The window keeps its own plan: ticks change only plan_, and StartRun builds its request from
  // plan_, not from the plan shown first.
  plan_ = shown;
  for (int i = 0; i < kProgramKindCount; ++i) {
    const auto kind = static_cast<ProgramKind>(i);
    const ProgramPlan& row = plan_.program(kind);
    // An empty caption falls back to kBlankStatus; green marks a row that will be updated, red one
    // that will not.
    SetLabelCaption(controls_.statusLabel(kind), row.caption.empty() ? kBlankStatus : row.caption);
    SetLabelColor(controls_.statusLabel(kind), row.update ? kGreen : kRed);
  }
  for (int i = 0; i < kDatabaseKindCount; ++i) {
    const auto kind = static_cast<DatabaseKind>(i);
    QListWidget* list = controls_.databaseList(kind);
    // Filling the list is no tick of the user's.
    const QSignalBlocker quiet(list);
    // The blocker lasts only one pass of the loop, so each list gets its signals back right after
    // it is filled.
    list->clear();
    for (const DatabasePlan& database : plan_.databases) {
      // Items go in the plan's order, which TickChanged relies on to map a row back to its
      // database.
      if (database.kind == kind) AddCheckListItem(list, database.alias, database.ticked);
    }
  }
}

// Item n of a kind's list is the plan's n-th database of that kind.
void MainWindow::TickChanged(DatabaseKind kind, QListWidgetItem* item) {
  // With databases [A head office, B branch, C head office], row 1 of the head-office list is C:
  // seen is 0 at A, B is skipped, seen is 1 at C. A row that matches no database, such as -1,
  // changes nothing.
  const int row = controls_.databaseList(kind)->row(item);
  int seen = 0;
  for (DatabasePlan& database : plan_.databases) {
    if (database.kind != kind) continue;
    if (seen++ == row) {
      database.ticked = item->checkState() == Qt::Checked;
      return;
    }
  }
}

void MainWindow::CreateProgressAndButtons() {
  controls_.transferGauge = new Gauge(controls_.bodyPanel);
  controls_.transferGauge->setGeometry(11, 466, 884, 20);
  controls_.transferGauge->SetForeColor(clYellow);
  controls_.transferGauge->SetProgress(0);

  controls_.updateButton = new QPushButton(QtText("&Atualizar agora"), controls_.bodyPanel);
  controls_.updateButton->setGeometry(11, 506, 182, 31);
  controls_.updateButton->setIcon(QIcon(UpdateGlyph()));
  controls_.updateButton->setAutoDefault(true);  // ENTER presses the focused button
  connect(controls_.updateButton, &QPushButton::clicked, this, [this] { RunHandler([this] { OnUpdateClicked(); }); });

  // The labels start with one blank and are filled later by SetRunStatus and FlushProgress.
  controls_.runStatusLabel = MakeLabel(controls_.bodyPanel, 206, 506, " ", Bold(font()), Qt::black);
  controls_.counterLabel = MakeLabel(controls_.bodyPanel, 206, 526, " ", font(), Qt::black);
  controls_.entryLabel = MakeLabel(controls_.bodyPanel, 401, 526, " ", font(), Qt::black);

  controls_.exitButton = new QPushButton(QtText("&Sair"), controls_.bodyPanel);
  controls_.exitButton->setGeometry(804, 506, 90, 31);
  controls_.exitButton->setIcon(QIcon(ExitGlyph()));
  controls_.exitButton->setAutoDefault(true);
  connect(controls_.exitButton, &QPushButton::clicked, this, [this] { RunHandler([this] { OnExitClicked(); }); });

  controls_.statusBar = new QStatusBar(controls_.bodyPanel);
  controls_.statusBar->setGeometry(1, 550, 907, 27);
  controls_.statusBar->setSizeGripEnabled(false);
  controls_.statusPanel = new QLabel(controls_.statusBar);
  controls_.statusPanel->setMinimumWidth(50);
  controls_.statusBar->addWidget(controls_.statusPanel, 1);  // one panel; the last one reaches the right edge
  SetStatusText("VantaUpdate");
}

// An item index past the tree's end is ignored; a state outside 0 to 4 is still stored, but the
// icon is cleared.
void MainWindow::SetItemState(QTreeWidget* tree, int item, int stateIndex) {
  QTreeWidgetItem* entry = tree->topLevelItem(item);
  if (entry == nullptr) return;
  entry->setData(0, kStateRole, stateIndex);
  entry->setIcon(0, stateIndex >= 0 && stateIndex < 5 ? stateIcons_[stateIndex] : QIcon());
}

void MainWindow::ShowDiscoveredPlan(const UpdatePlan& found) {
  // The found plan is logged before it is shown; without a run log it is only shown.
  if (options_.runLog != nullptr) options_.runLog->InstallationFound(found);
  ShowPlan(found);
}

void MainWindow::DisableUpdateButton() { controls_.updateButton->setEnabled(false); }

void MainWindow::FocusUpdateButton() { controls_.updateButton->setFocus(); }

void MainWindow::StartCloseTimer() { controls_.closeTimer->start(); }

void MainWindow::ShowRunStarted() {
  SetRunStatus(" ");
  // All five trees are emptied; ShowFolder fills each one again when its folder is read.
  for (const Controls::ProgramRow& row : controls_.programRows) row.tree->clear();
}

void MainWindow::ShowFolder(ProgramKind kind, const std::vector<FolderEntry>& entries) {
  QTreeWidget* tree = controls_.programTree(kind);
  tree->clear();
  // Item positions match the vector's positions, which is what ShowEntryState's entry index refers
  // to.
  for (int item = 0; item < static_cast<int>(entries.size()); ++item) {
    AddTreeItem(tree, entries[item].text);
    SetItemState(tree, item, StateImage(entries[item].state));
  }
  // repaint paints at once instead of waiting for the event loop, so the new entries appear while
  // the run goes on.
  tree->repaint();
}

void MainWindow::ShowEntryState(ProgramKind kind, int entry, EntryState state) {
  QTreeWidget* tree = controls_.programTree(kind);
  SetItemState(tree, entry, StateImage(state));
  tree->repaint();
}

void MainWindow::ShowEntryInWork(const std::string& shownName) { SetLabelCaption(controls_.entryLabel, shownName); }

void MainWindow::ShowEntrySize(std::int32_t size) { transferSize_ = size; }

// The gauge first, then the sentence; whatever the transfer's display holds
// back is written before either, so the order of the texts holds.
void MainWindow::ShowRunFinished(const std::string& sentence) {
  FlushProgress();
  // The gauge is reset to 0 of 100 and shown again, because the run may have hidden it or changed
  // its maximum.
  controls_.transferGauge->SetProgress(0);
  controls_.transferGauge->SetMaxValue(100);
  controls_.transferGauge->setVisible(true);
  controls_.transferGauge->repaint();
  SetRunStatus(sentence);
  SetLabelCaption(controls_.counterLabel, "");
  SetLabelCaption(controls_.entryLabel, "");
}

void MainWindow::SetRunStatus(const std::string& text) {
  // Waiting texts are written first, so a later flush cannot put an older counter or status text
  // over this one.
  FlushProgress();
  SetLabelCaption(controls_.runStatusLabel, text);
}

void MainWindow::SetStatusText(const std::string& cp1252) {
  controls_.statusPanel->setText(QtText(cp1252));
  // The status bar's accessible name follows the panel's text on every change.
  controls_.statusBar->setAccessibleName(controls_.statusPanel->text());
}

// Read back from the widget and converted to Windows-1252, the encoding SetStatusText takes.
std::string MainWindow::StatusText() const { return Cp1252Text(controls_.statusPanel->text()); }

void MainWindow::OnShow() {
  // The archiver is looked up before the gate, whatever the user answered.
  if (steps_.findWinrarRoot) archiverRoot_ = steps_.findWinrarRoot();
  // The window is never closed inside its own show handler: closeTimer does it.
  if (!confirmed_) {
    controls_.closeTimer->start();
    return;
  }
  // Discovery runs only once the user has confirmed; with no discover step set, the window just
  // stays as it is.
  if (steps_.discover) steps_.discover();
}

void MainWindow::OnClose() {
  // deleteLater instead of delete, because this runs inside the close event; clearing the pointer
  // keeps the destructor from releasing the window again.
  if (waitWindow_ != nullptr) {
    waitWindow_->deleteLater();
    waitWindow_ = nullptr;
  }
}

void MainWindow::OnCloseTimer() {
  controls_.closeTimer->stop();
  close();
}

void MainWindow::ShowPreview(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // Each line goes to standard output as UTF-8, and the message box gets the same lines in
    // Windows-1252; with no lines, it shows kPreviewDoneSentence instead.
    const std::string utf8 = Utf8FromCp1252(line) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    text += line + "\n";
  }
  std::fflush(stdout);
  ShowMessage(text.empty() ? std::string(kPreviewDoneSentence) : text, this);
}

void MainWindow::OnUpdateClicked() {
  if (RunActive()) return;  // the button is disabled; a run never starts inside another
  // A connection still open also blocks a new run: the user is told and the button stays enabled.
  if (ftpClient_.Connected()) {
    ShowMessage("Conectado no FTP", this);
    return;
  }
  // Disabled before the worker starts, so a second click cannot queue another run.
  controls_.updateButton->setEnabled(false);
  StartRun();
}

void MainWindow::StartRun() {
  const WindowRunRequest request{plan_, options_.previewOnly, options_.runLog, waitWindow_};
  // Both callbacks share the result through the shared_ptr: the work fills it on the worker, and
  // the completion reads it afterwards.
  auto result = std::make_shared<WindowRunResult>();
  worker_.Start(
      [this, request, result](const CancelToken& cancel) {
        *result = RunForWindow(request, ftpClient_, *this, worker_.calls(), cancel);
      },
      [this, result](std::exception_ptr raised) { RunEnded(*result, raised); });
}

// The end is recorded when it is known, not when the window closes; an error
// is recorded before it is shown.
void MainWindow::RunEnded(const WindowRunResult& result, std::exception_ptr raised) {
  if (raised) {
    // The error report shows why; the store has to try again.
    lastOutcome_ = RunOutcome::kRetry;
    if (options_.runLog != nullptr) options_.runLog->RunEnded(*lastOutcome_);
    RunHandler([&raised] { std::rethrow_exception(raised); });
    // A leave asked for during the run is carried out once the error has been shown.
    if (closeRequested_) Leave();
    return;
  }
  if (result.cancelled) {
    // A cancelled run records no outcome here and only closes the window.
    close();
    return;
  }
  if (result.previewLines) {
    // previewDone_ is set and the stop logged before the preview is shown, following the rule that
    // the end is recorded first.
    previewDone_ = true;
    if (options_.runLog != nullptr) options_.runLog->RunEnded(RunStop::kPreviewDone);
    RunHandler([this, &result] { ShowPreview(*result.previewLines); });
  } else if (result.outcome) {
    lastOutcome_ = result.outcome;
    if (options_.runLog != nullptr) options_.runLog->RunEnded(*lastOutcome_);
  }
  controls_.updateButton->setEnabled(true);
  // Left while the run could not stop (a message box was open): leave now.
  if (closeRequested_) Leave();
}

void MainWindow::OnExitClicked() { Leave(); }

void MainWindow::Leave() {
  // Set before the checks, so when a cancelled run cannot stop at once, RunEnded sees the flag and
  // leaves once it ends.
  closeRequested_ = true;
  if (RunActive()) {
    worker_.Cancel();
    return;
  }
  // Without a connection the window closes now; otherwise the session is ended on the worker and
  // the window closes only if that succeeds.
  if (!ftpClient_.Connected()) {
    close();
    return;
  }
  worker_.Start([this](const CancelToken&) { EndSessionForWindow(ftpClient_, *this, worker_.calls()); },
                [this](std::exception_ptr raised) {
                  if (raised) {
                    // Shown; the user may leave again.
                    closeRequested_ = false;
                    RunHandler([&raised] { std::rethrow_exception(raised); });
                    return;
                  }
                  close();
                });
}

void MainWindow::FlushProgressWhenDue() {
  const auto now = std::chrono::steady_clock::now();
  // If kPaintInterval were 100 ms, a call 30 ms after the last paint arms the timer for 70 ms;
  // calls in between find it active and add nothing, and the timer's call then writes the texts.
  if (now - lastPaint_ >= kPaintInterval) {
    lastPaint_ = now;
    FlushProgress();
  } else if (!flushTimer_->isActive()) {
    flushTimer_->start(std::chrono::duration_cast<std::chrono::milliseconds>(kPaintInterval - (now - lastPaint_)));
  }
}

void MainWindow::FlushProgress() {
  // Only texts set since the last flush are written; after the reset, a flush with nothing waiting
  // writes nothing.
  if (pending_.statusLabel) SetLabelCaption(controls_.runStatusLabel, *pending_.statusLabel);
  if (pending_.counterLabel) SetLabelCaption(controls_.counterLabel, *pending_.counterLabel);
  pending_ = PendingProgress{};
}

void MainWindow::OnFtpStatus(ConnectionStatus status, const std::string& text) { progress_.Status(status, text); }

void MainWindow::OnWorkBegin(WorkMode mode, std::int64_t countMax) { progress_.WorkBegin(mode, countMax); }

void MainWindow::OnWork(WorkMode mode, std::int64_t count) { progress_.Work(mode, count); }

void MainWindow::OnWorkEnd(WorkMode mode) {
  progress_.WorkEnd(mode);
  // The end of a transfer shows its exact figures at once.
  FlushProgress();
}

// The texts of the work events wait for the next paint (a label is laid out
// anew with every text); every other change first writes what waits, so the
// order holds. The gauge takes every position at once: it repaints only
// when its percentage changes, at most a hundred times a file.
void MainWindow::SetStatusLabel(const std::string& text) { pending_.statusLabel = text; }
void MainWindow::SetCounterLabel(const std::string& text) { pending_.counterLabel = text; }
// The gauge is passed every position right away and is not held back like the texts.
void MainWindow::SetGaugeProgress(int progress) { controls_.transferGauge->SetProgress(progress); }
void MainWindow::SetStatusPanelText(const std::string& text) {
  FlushProgress();
  SetStatusText(text);
}
void MainWindow::SetGaugeMaxValue(int max) {
  FlushProgress();
  controls_.transferGauge->SetMaxValue(max);
}
void MainWindow::SetGaugeVisible(bool visible) {
  FlushProgress();
  controls_.transferGauge->setVisible(visible);
}
void MainWindow::SetGaugeForeColor(ColorValue color) {
  FlushProgress();
  controls_.transferGauge->SetForeColor(color);
}
void MainWindow::RepaintGauge() {
  FlushProgress();
  controls_.transferGauge->repaint();
}
// This only writes texts that are due, or arms the timer for them; it does not run the event loop.
void MainWindow::ProcessPendingMessages() { FlushProgressWhenDue(); }
void MainWindow::RepaintWindow() {
  FlushProgress();
  repaint();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows, such as a restore from the window system, and every show after the first
  // are ignored, so OnShow runs exactly once.
  if (event->spontaneous() || shown_) return;
  shown_ = true;
  RunHandler([this] { OnShow(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (RunActive()) {
    // The run stops at its next keep-alive; the window closes once it has
    // ended.
    Leave();
    event->ignore();
    return;
  }
  // OnClose runs only on a close that is accepted, never while a run is active.
  RunHandler([this] { OnClose(); });
  event->accept();
  // The program ends when its main window closes.
  QCoreApplication::quit();
}

// Maps an entry's state to an icon index for stateIcons_: differs and failed share red 4, and a
// value outside the enum also gets 4.
int StateImage(EntryState state) {
  switch (state) {
    case EntryState::kCurrent:
      return 1;
    case EntryState::kFetching:
      return 3;
    case EntryState::kDiffers:
    case EntryState::kFailed:
      break;
  }
  return 4;
}

void AddTreeItem(QTreeWidget* tree, const std::string& cp1252) {
  // The item's constructor adds it to the tree as a new top-level item, so the tree owns it.
  new QTreeWidgetItem(tree, QStringList(QtText(cp1252)));
}

int ItemState(QTreeWidget* tree, int item) {
  const QTreeWidgetItem* entry = tree->topLevelItem(item);
  if (entry == nullptr) return -1;
  const QVariant state = entry->data(0, kStateRole);
  // -1 both for a missing item and for an item whose state was never set.
  return state.isValid() ? state.toInt() : -1;
}

void AddCheckListItem(QListWidget* box, const std::string& cp1252, bool ticked) {
  auto* item = new QListWidgetItem(QtText(cp1252), box);
  // The user-checkable flag lets clicks toggle the tick and raise itemChanged, which TickChanged
  // hears; ShowPlan blocks that signal while it fills the lists.
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

bool ItemChecked(QListWidget* box, int item) {
  const QListWidgetItem* entry = box->item(item);
  // A missing item counts as not ticked.
  return entry != nullptr && entry->checkState() == Qt::Checked;
}

}  // namespace vanta
