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
  const QListWidget* boxes[4] = {window.CheckListBox1, window.CheckListBox2, window.CheckListBox3,
                                 window.CheckListBox4};
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < boxes[b]->count(); ++i) {
      const QListWidgetItem* item = boxes[b]->item(i);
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
    case StatusLabel::Label7: return window_.Label7;
    case StatusLabel::Label8: return window_.Label8;
    case StatusLabel::Label9: return window_.Label9;
    case StatusLabel::Label14: return window_.Label14;
    case StatusLabel::Label16: return window_.Label16;
  }
  return window_.Label7;
}

QListWidget* DiscoveryWindowView::List(DatabaseList list) const {
  switch (list) {
    case DatabaseList::CheckListBox1: return window_.CheckListBox1;
    case DatabaseList::CheckListBox2: return window_.CheckListBox2;
    case DatabaseList::CheckListBox3: return window_.CheckListBox3;
    case DatabaseList::CheckListBox4: return window_.CheckListBox4;
  }
  return window_.CheckListBox2;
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
  window_.Button1->setEnabled(false);
}

void DiscoveryWindowView::FocusButton1() {
  window_.Button1->setFocus();
}

void DiscoveryWindowView::StartTimer2() {
  window_.Timer2->start();
}

void DiscoveryWindowView::SetStatusText(const std::string& text) {
  window_.SetStatusText(text);
}

std::string DiscoveryWindowView::WinrarRoot() {
  return window_.WinrarRoot;
}

void DiscoveryWindowView::SetTransferSize(int size) {
  window_.TransferSize = size;
}

SchemaEngine& DiscoveryWindowView::CreateAguarde() {
  MainWindow* owner = &window_;
  auto* wait = new WaitWindow(owner, [owner] { return ReadDatabaseLists(*owner); });
  window_.aguarde = wait;
  aguarde = wait;
  QObject::connect(wait, &QObject::destroyed, [wait] {
    if (aguarde == wait) aguarde = nullptr;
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
