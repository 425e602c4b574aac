#pragma once

#include <array>
#include <string>
#include <vector>

#include "update/update_run.h"

// A view of the update run that records what the run shows, for the tests of
// the run's logic.
namespace vanta::test {

inline constexpr const char* kFtpUser = "ftpuser";
inline constexpr const char* kFtpPassword = "s3nh@-ftp";

inline std::string Scrambled(const std::string& text, int key) {
  std::string out(1, static_cast<char>('0' + key));
  for (char c : text) out += static_cast<char>((static_cast<unsigned char>(c) + 3 * key) % 256);
  return out;
}

inline int Index(ProgramKind kind) { return static_cast<int>(kind); }

// Records what the run shows.
class FakeRunView final : public UpdateRunView {
 public:
  struct Item {
    std::string text;
    std::vector<int> states;  // every state it was given, in order
  };

  std::array<bool, kProgramKindCount> green{};
  std::array<std::string, kProgramKindCount> captions;
  std::array<std::vector<std::string>, kProgramKindCount> memos;
  std::array<std::vector<Item>, kProgramKindCount> trees;
  std::string lblstatus = "idle", lblcontador = "idle", label3 = "idle";
  std::vector<std::string> information;
  std::vector<int> transferSizes;
  std::string storedPassword = Scrambled(kFtpPassword, 3);
  int aguardeTag = 0;
  int aguardeShown = 0;
  int tag = 0;
  bool gaugeReset = false;

  // The item whose listing line ends with `name`; null when there is none.
  const Item* Find(ProgramKind kind, const std::string& name) const {
    for (const Item& item : trees[Index(kind)]) {
      if (item.text.size() >= name.size() && item.text.compare(item.text.size() - name.size(), name.size(), name) == 0)
        return &item;
    }
    return nullptr;
  }

  bool StatusLabelIsGreen(ProgramKind kind) override { return green[Index(kind)]; }
  std::string StatusLabelCaption(ProgramKind kind) override { return captions[Index(kind)]; }
  void SetMemoLines(ProgramKind kind, const std::vector<std::string>& lines) override { memos[Index(kind)] = lines; }
  void RepaintMemo(ProgramKind) override {}
  void ClearTree(ProgramKind kind) override { trees[Index(kind)].clear(); }
  void AddTreeItem(ProgramKind kind, const std::string& text) override { trees[Index(kind)].push_back({text, {}}); }
  void SetTreeItemState(ProgramKind kind, int item, int stateIndex) override {
    trees[Index(kind)].at(item).states.push_back(stateIndex);
  }
  void RepaintTree(ProgramKind) override {}
  void SetStatusLabel(const std::string& text) override { lblstatus = text; }
  void SetCounterLabel(const std::string& text) override { lblcontador = text; }
  void SetLabel3(const std::string& text) override { label3 = text; }
  void ShowInformation(const std::string& text) override { information.push_back(text); }
  void ResetGauge() override { gaugeReset = true; }
  std::string ReadStoredFtpPassword() override { return storedPassword; }
  int ShowAguarde() override {
    ++aguardeShown;
    return aguardeTag;
  }
  int Tag() override { return tag; }
  void SetTag(int value) override { tag = value; }
  void SetTransferSize(int size) override { transferSizes.push_back(size); }
  std::string WinrarRoot() override { return "C:\\Program Files"; }
};

}  // namespace vanta::test
