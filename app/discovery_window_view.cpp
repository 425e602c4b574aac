#include "app/discovery_window_view.h"

#include <memory>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "app/main_window.h"
#include "discovery/installation_discovery.h"
#include "installation/lookups.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "app/wait_window.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

// The items of the main window's four database lists, in list order.
DatabaseLists ReadDatabaseLists(const MainWindow& window) {
  DatabaseLists lists;
  for (int b = 0; b < kDatabaseKindCount; ++b) {
    const QListWidget* box = window.databaseColumns[b].list;
    for (int i = 0; i < box->count(); ++i) {
      const QListWidgetItem* item = box->item(i);
      lists[b].emplace_back(Cp1252Text(item->text()), item->checkState() == Qt::Checked);
    }
  }
  return lists;
}

}  // namespace

DiscoveryWindowView::DiscoveryWindowView(MainWindow& window,
                                         std::function<void(const std::string&)> openUrl)
    : window_(window), openUrl_(std::move(openUrl)) {}

QLabel* DiscoveryWindowView::Label(StatusLabel label) const {
  switch (label) {
    case StatusLabel::Label7: return window_.statusLabel(ProgramKind::kMultiCompany);
    case StatusLabel::Label8: return window_.statusLabel(ProgramKind::kHeadOffice);
    case StatusLabel::Label9: return window_.statusLabel(ProgramKind::kBranches);
    case StatusLabel::Label14: return window_.statusLabel(ProgramKind::kFactory);
    case StatusLabel::Label16: return window_.statusLabel(ProgramKind::kPayroll);
  }
  return window_.statusLabel(ProgramKind::kMultiCompany);
}

QListWidget* DiscoveryWindowView::List(DatabaseList list) const {
  switch (list) {
    case DatabaseList::CheckListBox1: return window_.databaseList(DatabaseKind::kHeadOffice);
    case DatabaseList::CheckListBox2: return window_.databaseList(DatabaseKind::kBranch);
    case DatabaseList::CheckListBox3: return window_.databaseList(DatabaseKind::kFactory);
    case DatabaseList::CheckListBox4: return window_.databaseList(DatabaseKind::kPayroll);
  }
  return window_.databaseList(DatabaseKind::kBranch);
}

std::string DiscoveryWindowView::Caption(StatusLabel label) {
  return Cp1252Text(Label(label)->text());
}

void DiscoveryWindowView::SetCaption(StatusLabel label, const std::string& caption) {
  SetLabelCaption(Label(label), caption);
}

void DiscoveryWindowView::SetColor(StatusLabel label, StatusColor color) {
  SetLabelColor(Label(label), color == StatusColor::clGreen ? QColor(0, 128, 0) : QColor(255, 0, 0));
}

void DiscoveryWindowView::AddDatabase(DatabaseList list, const std::string& alias, bool ticked) {
  AddCheckListItem(List(list), alias, ticked);
}

void DiscoveryWindowView::ShowMessage(const std::string& text) {
  vanta::ShowMessage(text, &window_);
}

void DiscoveryWindowView::DisableButton1() {
  window_.updateButton->setEnabled(false);
}

void DiscoveryWindowView::FocusButton1() {
  window_.updateButton->setFocus();
}

void DiscoveryWindowView::StartTimer2() {
  window_.closeTimer->start();
}

void DiscoveryWindowView::SetStatusText(const std::string& text) {
  window_.SetStatusText(text);
}

std::string DiscoveryWindowView::WinrarRoot() {
  return window_.archiverRoot;
}

void DiscoveryWindowView::SetTransferSize(int size) {
  window_.transferSize = size;
}

SchemaEngine& DiscoveryWindowView::CreateAguarde() {
  MainWindow* owner = &window_;
  auto* wait = new WaitWindow(owner, [owner] { return ReadDatabaseLists(*owner); });
  window_.waitWindow = wait;
  activeWaitWindow = wait;
  QObject::connect(wait, &QObject::destroyed, [wait] {
    if (activeWaitWindow == wait) activeWaitWindow = nullptr;
  });
  return wait->engine();
}

void DiscoveryWindowView::OpenUrl(const std::string& url) {
  if (openUrl_) openUrl_(url);
}

void InstallDiscovery(MainWindow& window, std::function<void(const std::string&)> openUrl) {
  if (!openUrl) openUrl = [](const std::string& url) { vanta::OpenUrl(url); };
  window.findWinrarRoot = [] { return FindWinrarRoot(); };
  auto databases = std::make_shared<std::unique_ptr<MainWindowData>>();
  window.discover = [&window, databases, openUrl] {
    const Settings settings = LoadSettings();
    *databases = std::make_unique<MainWindowData>(settings);
    DiscoveryWindowView view(window, openUrl);
    DiscoverInstallation(view, **databases, settings);
  };
}

}  // namespace vanta
