#include "app/main_window.h"

#include <cstdio>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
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
#include "app/update_window_view.h"
#include "app/wait_window.h"
#include "platform/handler_guard.h"
#include "platform/settings.h"
#include "platform/text_encoding.h"
#include "update/run_log_events.h"
#include "update/run_preview.h"
#include "update/update_run.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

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

MainWindow::MainWindow(UpdatePlan& plan, FtpClient& ftpClient)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      plan(plan),
      ftpClient(ftpClient) {
  setWindowTitle(QtText("Atualiza\xE7\xE3o de Sistema"));
  setFont(DefaultWindowFont());
  for (int i = 0; i < 5; ++i) {
    static const QColor kMarks[5] = {QColor(0, 160, 0), QColor(0, 160, 0), QColor(0, 64, 224), QColor(240, 176, 0),
                                     QColor(220, 0, 0)};
    stateIcons[i] = QIcon(RoundMark(kMarks[i]));
  }

  CreateHeader();
  CreateProgramRows();
  CreateDatabaseLists();
  CreateProgressAndButtons();

  ftpClient.Passive = true;
  ftpClient.KeepAlive = [this] { KeepAliveDuringRun(); };

  closeTimer = new QTimer(this);
  closeTimer->setInterval(100);
  connect(closeTimer, &QTimer::timeout, this, [this] { RunHandler([this] { OnCloseTimer(); }); });

  FixAndCentre(this, 909, 628);
}

// The client outlives the window: it no longer reports here.
MainWindow::~MainWindow() {
  ftpClient.OnStatus = {};
  ftpClient.OnWorkBegin = {};
  ftpClient.OnWork = {};
  ftpClient.OnWorkEnd = {};
  ftpClient.KeepAlive = {};
}

WaitWindow& MainWindow::CreateWaitWindow(SchemaEngine& engine) {
  auto* wait = new WaitWindow(this, engine);
  waitWindow = wait;
  return *wait;
}

void MainWindow::CreateHeader() {
  headerPanel = new QFrame(this);
  headerPanel->setGeometry(0, 0, 909, 49);
  headerPanel->setFrameShape(QFrame::Panel);
  headerPanel->setFrameShadow(QFrame::Raised);
  headerPanel->setAutoFillBackground(true);
  QPalette white = headerPanel->palette();
  white.setColor(QPalette::Window, Qt::white);
  headerPanel->setPalette(white);

  programIcon = new QLabel(headerPanel);
  programIcon->setGeometry(872, 3, 32, 32);
  programIcon->setPixmap(ProgramIcon());
  programIcon->setAccessibleName(QStringLiteral("VantaUpdate"));

  titleLabel = MakeLabel(headerPanel, 8, 2, "Velmora TEXTIL - Lumo", PixelFont(font().family(), 19, true), kBlue);
  subtitleLabel = MakeLabel(headerPanel, 9, 27, "Atualiza\xE7\xE3o do Sistema Textil", Bold(font()), Qt::black);

  bodyPanel = new QFrame(this);
  bodyPanel->setGeometry(0, 50, 909, 578);
  bodyPanel->setFrameShape(QFrame::Panel);
  bodyPanel->setFrameShadow(QFrame::Raised);

  backgroundImage = new QLabel(bodyPanel);
  backgroundImage->setGeometry(0, 0, 908, 550);
  backgroundImage->setPixmap(BackgroundPicture(QSize(908, 550)));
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
  for (int i = 0; i < kProgramKindCount; ++i) {
    const RowPlace& place = kRows[i];
    ProgramRow& row = programRows[i];
    row.heading = MakeLabel(bodyPanel, 16, place.headingTop, place.heading, heading, kNavy);
    row.status = MakeLabel(bodyPanel, place.statusLeft, place.statusTop, kBlankStatus, status, kRed);
    row.tree = MakeTreeView(bodyPanel, 11, place.treeTop, place.treeWidth);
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
    databaseColumns[i].caption =
        MakeLabel(bodyPanel, place.captionLeft, place.captionTop, place.caption, caption, kMaroon);
    databaseColumns[i].list = MakeCheckListBox(bodyPanel, place.listLeft, place.listTop, 291, place.listHeight);
    const auto kind = static_cast<DatabaseKind>(i);
    connect(databaseColumns[i].list, &QListWidget::itemChanged, this,
            [this, kind](QListWidgetItem* item) { TickChanged(kind, item); });
  }
}

void MainWindow::ShowPlan(const UpdatePlan& shown) {
  plan = shown;
  for (int i = 0; i < kProgramKindCount; ++i) {
    const auto kind = static_cast<ProgramKind>(i);
    const ProgramPlan& row = plan.program(kind);
    SetLabelCaption(statusLabel(kind), row.caption.empty() ? kBlankStatus : row.caption);
    SetLabelColor(statusLabel(kind), row.update ? kGreen : kRed);
  }
  for (int i = 0; i < kDatabaseKindCount; ++i) {
    const auto kind = static_cast<DatabaseKind>(i);
    QListWidget* list = databaseList(kind);
    // Filling the list is no tick of the user's.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const DatabasePlan& database : plan.databases) {
      if (database.kind == kind) AddCheckListItem(list, database.alias, database.ticked);
    }
  }
}

// Item n of a kind's list is the plan's n-th database of that kind.
void MainWindow::TickChanged(DatabaseKind kind, QListWidgetItem* item) {
  const int row = databaseList(kind)->row(item);
  int seen = 0;
  for (DatabasePlan& database : plan.databases) {
    if (database.kind != kind) continue;
    if (seen++ == row) {
      database.ticked = item->checkState() == Qt::Checked;
      return;
    }
  }
}

void MainWindow::CreateProgressAndButtons() {
  transferGauge = new Gauge(bodyPanel);
  transferGauge->setGeometry(11, 466, 884, 20);
  transferGauge->SetForeColor(clYellow);
  transferGauge->SetProgress(0);

  updateButton = new QPushButton(QtText("&Atualizar agora"), bodyPanel);
  updateButton->setGeometry(11, 506, 182, 31);
  updateButton->setIcon(QIcon(UpdateGlyph()));
  updateButton->setAutoDefault(true);  // ENTER presses the focused button
  connect(updateButton, &QPushButton::clicked, this, [this] { RunHandler([this] { OnUpdateClicked(); }); });

  runStatusLabel = MakeLabel(bodyPanel, 206, 506, " ", Bold(font()), Qt::black);
  counterLabel = MakeLabel(bodyPanel, 206, 526, " ", font(), Qt::black);
  entryLabel = MakeLabel(bodyPanel, 401, 526, " ", font(), Qt::black);

  exitButton = new QPushButton(QtText("&Sair"), bodyPanel);
  exitButton->setGeometry(804, 506, 90, 31);
  exitButton->setIcon(QIcon(ExitGlyph()));
  exitButton->setAutoDefault(true);
  connect(exitButton, &QPushButton::clicked, this, [this] { RunHandler([this] { OnExitClicked(); }); });

  statusBar = new QStatusBar(bodyPanel);
  statusBar->setGeometry(1, 550, 907, 27);
  statusBar->setSizeGripEnabled(false);
  statusPanel_ = new QLabel(statusBar);
  statusPanel_->setMinimumWidth(50);
  statusBar->addWidget(statusPanel_, 1);  // one panel; the last one reaches the right edge
  SetStatusText("VantaUpdate");
}

void MainWindow::SetItemState(QTreeWidget* tree, int item, int stateIndex) {
  QTreeWidgetItem* entry = tree->topLevelItem(item);
  if (entry == nullptr) return;
  entry->setData(0, kStateRole, stateIndex);
  entry->setIcon(0, stateIndex >= 0 && stateIndex < 5 ? stateIcons[stateIndex] : QIcon());
}

void MainWindow::SetStatusText(const std::string& cp1252) {
  statusPanel_->setText(QtText(cp1252));
  statusBar->setAccessibleName(statusPanel_->text());
}

std::string MainWindow::StatusText() const { return Cp1252Text(statusPanel_->text()); }

void MainWindow::OnShow() {
  // The archiver is looked up before the gate, whatever the user answered.
  if (findWinrarRoot) archiverRoot = findWinrarRoot();
  // The window is never closed inside its own show handler: closeTimer does it.
  if (!confirmed) {
    closeTimer->start();
    return;
  }
  if (discover) discover();
}

void MainWindow::OnClose() {
  if (waitWindow != nullptr) {
    waitWindow->deleteLater();
    waitWindow = nullptr;
  }
}

void MainWindow::OnCloseTimer() {
  closeTimer->stop();
  close();
}

void MainWindow::ShowPreview(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    const std::string utf8 = Utf8FromCp1252(line) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    text += line + "\n";
  }
  std::fflush(stdout);
  ShowMessage(text.empty() ? std::string(kPreviewDoneSentence) : text, this);
}

void MainWindow::OnUpdateClicked() {
  if (runActive_) return;  // the button is disabled; a run never starts inside another
  if (ftpClient.Connected()) {
    ShowMessage("Conectado no FTP", this);
    return;
  }
  updateButton->setEnabled(false);
  UpdateWindowView view(*this);
  WaitWindowSchemaStage schemaStage(*this);
  // While the archiver runs the window keeps painting; clicks and keys wait,
  // so that nothing starts inside the installation.
  // What the run does goes to the run log as it happens.
  std::optional<RunLogEvents> logEvents;
  if (runLog != nullptr) logEvents.emplace(*runLog);
  LoggedRunObserver observer(view, logEvents ? &*logEvents : nullptr);
  const UpdateRunServices services{
      LoadSettings,
      RealInstallationServices([this](const std::string& text) { ShowMessage(text, this); },
                               [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); })};
  runActive_ = true;
  cancelRequested_ = false;
  try {
    if (previewOnly) {
      const std::vector<std::string> lines =
          PreviewLines(PreviewUpdate(plan, observer, schemaStage, ftpClient, services));
      previewDone = true;
      // The end is recorded when it is known, not when the window closes.
      if (runLog != nullptr) runLog->RunEnded(RunStop::kPreviewDone);
      ShowPreview(lines);
    } else {
      lastOutcome = RunUpdate(plan, observer, schemaStage, ftpClient, services);
      if (runLog != nullptr) runLog->RunEnded(*lastOutcome);
    }
  } catch (const RunCancelled&) {
    runActive_ = false;
    DisconnectObserved(ftpClient, view);
    close();
    return;
  } catch (...) {
    runActive_ = false;
    // The error report shows why; the store has to try again.
    lastOutcome = RunOutcome::kRetry;
    if (runLog != nullptr) runLog->RunEnded(*lastOutcome);
    throw;
  }
  runActive_ = false;
  updateButton->setEnabled(true);
  // Left while the run could not stop (a message box was open): leave now.
  if (cancelRequested_) close();
}

void MainWindow::OnExitClicked() {
  if (runActive_) {
    // The run is below this handler on the stack: it stops at its next
    // keep-alive and closes the window itself.
    cancelRequested_ = true;
    return;
  }
  UpdateWindowView view(*this);
  DisconnectObserved(ftpClient, view);
  close();
}

void MainWindow::KeepAliveDuringRun() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPaint_ >= kPaintInterval) {
    lastPaint_ = now;
    FlushProgress();
    QCoreApplication::processEvents();
  }
  if (runActive_ && cancelRequested_) throw RunCancelled();
}

void MainWindow::FlushProgress() {
  if (pending_.statusLabel) SetLabelCaption(runStatusLabel, *pending_.statusLabel);
  if (pending_.counterLabel) SetLabelCaption(counterLabel, *pending_.counterLabel);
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
void MainWindow::SetGaugeProgress(int progress) { transferGauge->SetProgress(progress); }
void MainWindow::SetStatusPanelText(const std::string& text) {
  FlushProgress();
  SetStatusText(text);
}
void MainWindow::SetGaugeMaxValue(int max) {
  FlushProgress();
  transferGauge->SetMaxValue(max);
}
void MainWindow::SetGaugeVisible(bool visible) {
  FlushProgress();
  transferGauge->setVisible(visible);
}
void MainWindow::SetGaugeForeColor(ColorValue color) {
  FlushProgress();
  transferGauge->SetForeColor(color);
}
void MainWindow::RepaintGauge() {
  FlushProgress();
  transferGauge->repaint();
}
void MainWindow::ProcessPendingMessages() { KeepAliveDuringRun(); }
void MainWindow::RepaintWindow() {
  FlushProgress();
  repaint();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous() || shown_) return;
  shown_ = true;
  RunHandler([this] { OnShow(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (runActive_) {
    // The run is below on the stack: it stops at its next keep-alive and
    // closes the window once it has unwound.
    cancelRequested_ = true;
    event->ignore();
    return;
  }
  RunHandler([this] { OnClose(); });
  event->accept();
  // The program ends when its main window closes.
  QCoreApplication::quit();
}

void AddTreeItem(QTreeWidget* tree, const std::string& cp1252) {
  new QTreeWidgetItem(tree, QStringList(QtText(cp1252)));
}

int ItemState(QTreeWidget* tree, int item) {
  const QTreeWidgetItem* entry = tree->topLevelItem(item);
  if (entry == nullptr) return -1;
  const QVariant state = entry->data(0, kStateRole);
  return state.isValid() ? state.toInt() : -1;
}

void AddCheckListItem(QListWidget* box, const std::string& cp1252, bool ticked) {
  auto* item = new QListWidgetItem(QtText(cp1252), box);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

bool ItemChecked(QListWidget* box, int item) {
  const QListWidgetItem* entry = box->item(item);
  return entry != nullptr && entry->checkState() == Qt::Checked;
}

}  // namespace vanta
