#pragma once
// The window "Anlagen hinzufügen": the folder box, the file view with its picture buttons and
// pattern box, the attachment list with its buttons, packing, "&OK" and "&Abbrechen".
#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>

#include "attach/attachment_list.h"
#include "attach/dialog_state.h"
#include "attach/file_view_win.h"
#include "attach/folder_combo_win.h"
#include "win/image_list_win.h"
#include "win/message_window_win.h"

namespace ql::attach {

// Control and menu ids, for the tests that drive the window.
enum PickerId {
  kIdOk = IDOK,
  kIdCancel = IDCANCEL,
  kIdFolder = 100,
  kIdUp,
  kIdView,
  kIdFiles,
  kIdPatternLabel,
  kIdPattern,
  kIdAdd,
  kIdViewFile,
  kIdListLabel,
  kIdList,
  kIdViewAttachment,
  kIdRemark,
  kIdRemove,
  kIdPack,
  kIdArchiveName,
};
// The view menu's commands: this + the stored view style.
inline constexpr int kIdMenuLarge = 200;
inline constexpr const char* kPickerClass = "QlgafPicker";

struct PickerSetup {
  std::string progDir, userDir, info, exchangeFile;
  HWND disableWindow = nullptr;
  HWND ownerWindow = nullptr;
};

class PickerWindow : public win::MessageWindow {
 public:
  explicit PickerWindow(PickerSetup setup) : setup_(std::move(setup)) {}
  bool open();
  // Keys the window takes before the dialog navigation: true when handled.
  bool preTranslate(const MSG& m);

 protected:
  LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void createControls();
  void layout();
  void restoreState();
  void fillList(const std::optional<std::string>& zipName);
  void showRow(int row);
  void refreshFacts();
  void updateButtons();
  void goTo(const std::string& folder);
  void addFiles(const std::vector<std::string>& paths);
  void addFromFileView();
  void openOrAdd(int clickedRow = -1);
  void editRemark();
  void removeSelected();
  void quickView(const std::string& path);
  void applyPattern();
  void showViewMenu();
  void confirm();
  void finish();
  int selectedAttachment() const;
  void dropFiles(HDROP drop);
  static LRESULT CALLBACK listProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  static LRESULT CALLBACK patternProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

  PickerSetup setup_;
  AttachmentList list_;
  FileView files_;
  FolderCombo folders_;
  win::ImageList icons_;
  int placeholderIcon_ = -1;
  HWND up_ = nullptr, view_ = nullptr, tips_ = nullptr, aux_ = nullptr;
  HWND patternLabel_ = nullptr, pattern_ = nullptr, add_ = nullptr, viewFile_ = nullptr;
  HWND listLabel_ = nullptr, list_hwnd_ = nullptr, viewAttachment_ = nullptr, remark_ = nullptr, remove_ = nullptr;
  HWND pack_ = nullptr, archiveName_ = nullptr, ok_ = nullptr, cancel_ = nullptr;
  HFONT font_ = nullptr;
  SIZE minSize_{};
  bool finished_ = false;
};

}  // namespace ql::attach
