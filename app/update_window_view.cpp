#include "app/update_window_view.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeWidget>

#include "app/main_window.h"
#include "platform/error.h"
#include "app/wait_window.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

const QColor kClGreen(0, 128, 0);

}  // namespace

UpdateWindowView::UpdateWindowView(MainWindow& window) : window_(window) {}

QLabel* UpdateWindowView::StatusLabel(ProgramKind kind) const {
  switch (kind) {
    case ProgramKind::kMultiCompany: return window_.statusLabel(ProgramKind::kMultiCompany);
    case ProgramKind::kHeadOffice: return window_.statusLabel(ProgramKind::kHeadOffice);
    case ProgramKind::kBranches: return window_.statusLabel(ProgramKind::kBranches);
    case ProgramKind::kFactory: return window_.statusLabel(ProgramKind::kFactory);
    case ProgramKind::kPayroll: return window_.statusLabel(ProgramKind::kPayroll);
  }
  return window_.statusLabel(ProgramKind::kMultiCompany);
}

QTreeWidget* UpdateWindowView::Tree(ProgramKind kind) const {
  switch (kind) {
    case ProgramKind::kMultiCompany: return window_.programTree(ProgramKind::kMultiCompany);
    case ProgramKind::kHeadOffice: return window_.programTree(ProgramKind::kHeadOffice);
    case ProgramKind::kBranches: return window_.programTree(ProgramKind::kBranches);
    case ProgramKind::kFactory: return window_.programTree(ProgramKind::kFactory);
    case ProgramKind::kPayroll: return window_.programTree(ProgramKind::kPayroll);
  }
  return window_.programTree(ProgramKind::kMultiCompany);
}

QPlainTextEdit* UpdateWindowView::Memo(ProgramKind kind) const {
  switch (kind) {
    case ProgramKind::kMultiCompany: return window_.listingMemo(ProgramKind::kMultiCompany);
    case ProgramKind::kHeadOffice: return window_.listingMemo(ProgramKind::kHeadOffice);
    case ProgramKind::kBranches: return window_.listingMemo(ProgramKind::kBranches);
    case ProgramKind::kFactory: return window_.listingMemo(ProgramKind::kFactory);
    case ProgramKind::kPayroll: return window_.listingMemo(ProgramKind::kPayroll);
  }
  return window_.listingMemo(ProgramKind::kMultiCompany);
}

WaitWindow& UpdateWindowView::waitWindow() const {
  auto* wait = dynamic_cast<WaitWindow*>(window_.waitWindow);
  if (wait == nullptr) throw Error("A janela de verifica\xE7\xE3o de scripts n\xE3o est\xE1 dispon\xEDvel.");
  return *wait;
}

bool UpdateWindowView::StatusLabelIsGreen(ProgramKind kind) {
  return LabelColor(StatusLabel(kind)) == kClGreen;
}

std::string UpdateWindowView::StatusLabelCaption(ProgramKind kind) {
  return Cp1252Text(StatusLabel(kind)->text());
}

void UpdateWindowView::SetMemoLines(ProgramKind kind, const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  Memo(kind)->setPlainText(QtText(text));
}

void UpdateWindowView::RepaintMemo(ProgramKind kind) {
  Memo(kind)->repaint();
}

void UpdateWindowView::ClearTree(ProgramKind kind) {
  Tree(kind)->clear();
}

void UpdateWindowView::AddTreeItem(ProgramKind kind, const std::string& text) {
  vanta::AddTreeItem(Tree(kind), text);
}

void UpdateWindowView::SetTreeItemState(ProgramKind kind, int item, int stateIndex) {
  window_.SetItemState(Tree(kind), item, stateIndex);
}

void UpdateWindowView::RepaintTree(ProgramKind kind) {
  Tree(kind)->repaint();
}

void UpdateWindowView::SetStatusLabel(const std::string& text) {
  window_.FlushProgress();
  SetLabelCaption(window_.runStatusLabel, text);
}

void UpdateWindowView::SetCounterLabel(const std::string& text) {
  window_.FlushProgress();
  SetLabelCaption(window_.counterLabel, text);
}

void UpdateWindowView::SetLabel3(const std::string& text) {
  SetLabelCaption(window_.entryLabel, text);
}

void UpdateWindowView::ShowInformation(const std::string& text) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), QtText(text), QMessageBox::Ok,
                  &window_);
  box.exec();
}

void UpdateWindowView::ResetGauge() {
  window_.FlushProgress();
  window_.transferGauge->SetProgress(0);
  window_.transferGauge->SetMaxValue(100);
  window_.progressBar->setVisible(false);
  window_.transferGauge->setVisible(true);
  window_.transferGauge->repaint();
}

std::string UpdateWindowView::ReadStoredFtpPassword() {
  SchemaEngine& engine = waitWindow().engine();
  // The catalogue was opened at discovery; the server may have dropped it
  // while the window stood idle.
  engine.Database1.CheckConnection();
  return vanta::ReadStoredFtpPassword(engine.Query3);
}

int UpdateWindowView::ShowAguarde() {
  WaitWindow& wait = waitWindow();
  wait.ShowModal();
  if (wait.Tag() == 1) return kSchemaScriptFailed;
  return wait.StageFailed() ? kSchemaStageError : kSchemaStageDone;
}

int UpdateWindowView::Tag() {
  return window_.Tag;
}

void UpdateWindowView::SetTag(int tag) {
  window_.Tag = tag;
}

void UpdateWindowView::SetTransferSize(int size) {
  window_.transferSize = size;
}

std::string UpdateWindowView::WinrarRoot() {
  return window_.archiverRoot;
}

}  // namespace vanta
