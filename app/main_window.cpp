#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "app/glyphs.h"
#include "app/confirmation_window.h"
#include "app/update_window_view.h"
#include "platform/handler_guard.h"
#include "platform/settings.h"
#include "update/update_run.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

constexpr int kStateRole = Qt::UserRole + 1;

const QColor kRed(255, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);
const QColor kBlue(0, 0, 255);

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

QPlainTextEdit* MakeMemo(QWidget* parent, int left, int top, int width) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setGeometry(left, top, width, 24);
  memo->setFont(CourierNew(false));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVisible(false);
  return memo;
}

QListWidget* MakeCheckListBox(QWidget* parent, int left, int top, int width, int height) {
  auto* box = new QListWidget(parent);
  box->setGeometry(left, top, width, height);
  return box;
}

}  // namespace

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(QtText("Atualiza\xE7\xE3o de Sistema"));
  setFont(DefaultWindowFont());
  for (int i = 0; i < 5; ++i) {
    static const QColor kMarks[5] = {QColor(0, 160, 0), QColor(0, 160, 0), QColor(0, 64, 224),
                                     QColor(240, 176, 0), QColor(220, 0, 0)};
    ImageList1[i] = QIcon(RoundMark(kMarks[i]));
  }

  CreateHeader();
  CreateProgramRows();
  CreateDatabaseLists();
  CreateProgressAndButtons();

  ftpupdate.Passive = true;
  ftpupdate.OnStatus = [this](ConnectionStatus status, const std::string& text) { ftpupdateStatus(status, text); };
  ftpupdate.OnWorkBegin = [this](WorkMode mode, std::int64_t countMax) { ftpupdateWorkBegin(mode, countMax); };
  ftpupdate.OnWork = [this](WorkMode mode, std::int64_t count) { ftpupdateWork(mode, count); };
  ftpupdate.OnWorkEnd = [this](WorkMode mode) { ftpupdateWorkEnd(mode); };
  ftpupdate.KeepAlive = [this] { KeepAliveDuringRun(); };

  Timer2 = new QTimer(this);
  Timer2->setInterval(100);
  connect(Timer2, &QTimer::timeout, this, [this] { RunHandler([this] { Timer2Timer(); }); });

  FixAndCentre(this, 909, 628);
  RunHandler([this] { FormCreate(); });
}

void MainWindow::CreateHeader() {
  Panel1 = new QFrame(this);
  Panel1->setGeometry(0, 0, 909, 49);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Raised);
  Panel1->setAutoFillBackground(true);
  QPalette white = Panel1->palette();
  white.setColor(QPalette::Window, Qt::white);
  Panel1->setPalette(white);

  Image1 = new QLabel(Panel1);
  Image1->setGeometry(872, 3, 32, 32);
  Image1->setPixmap(ProgramIcon());
  Image1->setAccessibleName(QStringLiteral("VantaUpdate"));

  Label1 = MakeLabel(Panel1, 8, 2, "Velmora TEXTIL - Lumo", PixelFont(font().family(), 19, true), kBlue);
  Label2 = MakeLabel(Panel1, 9, 27, "Atualiza\xE7\xE3o do Sistema Textil", Bold(font()), Qt::black);

  Panel2 = new QFrame(this);
  Panel2->setGeometry(0, 50, 909, 578);
  Panel2->setFrameShape(QFrame::Panel);
  Panel2->setFrameShadow(QFrame::Raised);

  Image2 = new QLabel(Panel2);
  Image2->setGeometry(0, 0, 908, 550);
  Image2->setPixmap(BackgroundPicture(QSize(908, 550)));
}

void MainWindow::CreateProgramRows() {
  const QFont heading = PixelFont(QStringLiteral("Verdana"), 16);
  const QFont status = Bold(font());
  const char* kBlanks = "     ";

  Label6 = MakeLabel(Panel2, 16, 2, "EXE MULT-EMPRESA", heading, kNavy);
  Label7 = MakeLabel(Panel2, 186, 3, kBlanks, status, kRed);
  TreeView1 = MakeTreeView(Panel2, 11, 20, 885);
  Memo1 = MakeMemo(Panel2, 11, 20, 885);

  Label4 = MakeLabel(Panel2, 16, 47, "EXE MATRIZ", heading, kNavy);
  Label8 = MakeLabel(Panel2, 124, 48, kBlanks, status, kRed);
  TreeView2 = MakeTreeView(Panel2, 11, 65, 886);
  Memo2 = MakeMemo(Panel2, 11, 65, 886);

  Label5 = MakeLabel(Panel2, 16, 91, "EXE FILIAL", heading, kNavy);
  Label9 = MakeLabel(Panel2, 113, 92, kBlanks, status, kRed);
  TreeView3 = MakeTreeView(Panel2, 11, 109, 886);
  Memo3 = MakeMemo(Panel2, 11, 109, 886);

  Label13 = MakeLabel(Panel2, 16, 136, "EXE FABRICA", heading, kNavy);
  Label14 = MakeLabel(Panel2, 133, 137, kBlanks, status, kRed);
  TreeView4 = MakeTreeView(Panel2, 11, 154, 886);
  Memo4 = MakeMemo(Panel2, 11, 154, 886);

  Label15 = MakeLabel(Panel2, 16, 182, "EXE FOLHA", heading, kNavy);
  Label16 = MakeLabel(Panel2, 117, 182, kBlanks, status, kRed);
  TreeView5 = MakeTreeView(Panel2, 11, 200, 886);
  Memo5 = MakeMemo(Panel2, 11, 200, 886);
}

void MainWindow::CreateDatabaseLists() {
  const QFont caption = Bold(font());
  Label10 = MakeLabel(Panel2, 13, 229, "Base Matriz", caption, kMaroon);
  CheckListBox1 = MakeCheckListBox(Panel2, 8, 248, 291, 92);
  Label11 = MakeLabel(Panel2, 311, 229, "Base Filiais", caption, kMaroon);
  CheckListBox2 = MakeCheckListBox(Panel2, 306, 248, 291, 206);
  Label12 = MakeLabel(Panel2, 13, 340, "Base Fabrica", caption, kMaroon);
  CheckListBox3 = MakeCheckListBox(Panel2, 8, 359, 291, 94);
  Label17 = MakeLabel(Panel2, 611, 229, "Base Folha", caption, kMaroon);
  CheckListBox4 = MakeCheckListBox(Panel2, 605, 248, 291, 206);
}

void MainWindow::CreateProgressAndButtons() {
  Gauge1 = new Gauge(Panel2);
  Gauge1->setGeometry(11, 466, 884, 20);
  Gauge1->SetForeColor(clYellow);
  Gauge1->SetProgress(0);

  ProgressBar1 = new QProgressBar(Panel2);
  ProgressBar1->setGeometry(13, 470, 880, 12);
  ProgressBar1->setMaximum(55000);
  ProgressBar1->setVisible(false);

  Button1 = new QPushButton(QtText("&Atualizar agora"), Panel2);
  Button1->setGeometry(11, 506, 182, 31);
  Button1->setIcon(QIcon(UpdateGlyph()));
  Button1->setAutoDefault(true);  // ENTER presses the focused button
  connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { batualizarClick(); }); });

  lblstatus = MakeLabel(Panel2, 206, 506, " ", Bold(font()), Qt::black);
  lblcontador = MakeLabel(Panel2, 206, 526, " ", font(), Qt::black);
  Label3 = MakeLabel(Panel2, 401, 526, " ", font(), Qt::black);

  Button3 = new QPushButton(QtText("&Sair"), Panel2);
  Button3->setGeometry(804, 506, 90, 31);
  Button3->setIcon(QIcon(ExitGlyph()));
  Button3->setAutoDefault(true);
  connect(Button3, &QPushButton::clicked, this, [this] { RunHandler([this] { bfecharClick(); }); });

  StatusBar1 = new QStatusBar(Panel2);
  StatusBar1->setGeometry(1, 550, 907, 27);
  StatusBar1->setSizeGripEnabled(false);
  statusPanel_ = new QLabel(StatusBar1);
  statusPanel_->setMinimumWidth(50);
  StatusBar1->addWidget(statusPanel_, 1);  // one panel; the last one reaches the right edge
  SetStatusText("VantaUpdate");
}

void MainWindow::SetItemState(QTreeWidget* tree, int item, int stateIndex) {
  QTreeWidgetItem* entry = tree->topLevelItem(item);
  if (entry == nullptr) return;
  entry->setData(0, kStateRole, stateIndex);
  entry->setIcon(0, stateIndex >= 0 && stateIndex < 5 ? ImageList1[stateIndex] : QIcon());
}

void MainWindow::SetStatusText(const std::string& cp1252) {
  statusPanel_->setText(QtText(cp1252));
  StatusBar1->setAccessibleName(statusPanel_->text());
}

std::string MainWindow::StatusText() const {
  return Cp1252Text(statusPanel_->text());
}

void MainWindow::FormCreate() {}

void MainWindow::FormShow() {
  // The archiver is looked up before the gate, whatever the user answered.
  if (findWinrarRoot) WinrarRoot = findWinrarRoot();
  // The window is never closed inside its own show handler: Timer2 does it.
  if (Form1 == nullptr || Form1->Tag != 1) {
    Timer2->start();
    return;
  }
  delete Form1;
  Form1 = nullptr;
  if (discover) discover();
}

void MainWindow::FormClose() {
  if (aguarde != nullptr) {
    aguarde->deleteLater();
    aguarde = nullptr;
  }
}

void MainWindow::Timer2Timer() {
  Timer2->stop();
  close();
}

void MainWindow::batualizarClick() {
  if (runActive_) return;  // the button is disabled; a run never starts inside another
  if (ftpupdate.Connected()) {
    ShowMessage("Conectado no FTP", this);
    return;
  }
  Button1->setEnabled(false);
  UpdateWindowView view(*this);
  // While the archiver runs the window keeps painting; clicks and keys wait,
  // so that nothing starts inside the installation.
  const UpdateRunServices services{
      LoadSettings, RealInstallationServices([this](const std::string& text) { ShowMessage(text, this); },
                                             [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); })};
  runActive_ = true;
  cancelRequested_ = false;
  try {
    RunUpdate(view, ftpupdate, services);
  } catch (const RunCancelled&) {
    runActive_ = false;
    if (ftpupdate.Connected()) ftpupdate.Disconnect();
    close();
    return;
  } catch (...) {
    runActive_ = false;
    throw;
  }
  runActive_ = false;
  Button1->setEnabled(true);
  // Left while the run could not stop (a message box was open): leave now.
  if (cancelRequested_) close();
}

void MainWindow::bfecharClick() {
  if (runActive_) {
    // The run is below this handler on the stack: it stops at its next
    // keep-alive and closes the window itself.
    cancelRequested_ = true;
    return;
  }
  if (ftpupdate.Connected()) ftpupdate.Disconnect();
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
  if (pending_.statusLabel) SetLabelCaption(lblstatus, *pending_.statusLabel);
  if (pending_.counterLabel) SetLabelCaption(lblcontador, *pending_.counterLabel);
  pending_ = PendingProgress{};
}

void MainWindow::ftpupdateStatus(ConnectionStatus status, const std::string& text) {
  progress_.Status(status, text);
}

void MainWindow::ftpupdateWorkBegin(WorkMode mode, std::int64_t countMax) {
  progress_.WorkBegin(mode, countMax);
}

void MainWindow::ftpupdateWork(WorkMode mode, std::int64_t count) {
  progress_.Work(mode, count);
}

void MainWindow::ftpupdateWorkEnd(WorkMode mode) {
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
void MainWindow::SetGaugeProgress(int progress) { Gauge1->SetProgress(progress); }
void MainWindow::SetStatusPanelText(const std::string& text) {
  FlushProgress();
  SetStatusText(text);
}
void MainWindow::SetGaugeMaxValue(int max) {
  FlushProgress();
  Gauge1->SetMaxValue(max);
}
void MainWindow::SetGaugeVisible(bool visible) {
  FlushProgress();
  Gauge1->setVisible(visible);
}
void MainWindow::SetGaugeForeColor(ColorValue color) {
  FlushProgress();
  Gauge1->SetForeColor(color);
}
void MainWindow::RepaintGauge() {
  FlushProgress();
  Gauge1->repaint();
}
void MainWindow::HideProgressBar() {
  FlushProgress();
  ProgressBar1->setVisible(false);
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
  RunHandler([this] { FormShow(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (runActive_) {
    // The run is below on the stack: it stops at its next keep-alive and
    // closes the window once it has unwound.
    cancelRequested_ = true;
    event->ignore();
    return;
  }
  RunHandler([this] { FormClose(); });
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
