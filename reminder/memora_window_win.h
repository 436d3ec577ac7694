#pragma once
// Memora's main window: the appointment list, menus, tool bar and status line, the icon in the
// notification area, the minute timer, and the link to memshow. The scheduler does the work;
// this window shows it and hands it the user's commands.
#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/link_win.h"
#include "frame/module_window_win.h"
#include "reminder/file_clock.h"
#include "reminder/memora_settings.h"
#include "reminder/memora_start_contract.h"
#include "reminder/scheduler.h"
#include "win/image_list_win.h"
#include "win/list_view_win.h"
#include "win/status_bar_win.h"
#include "win/toolbar_win.h"

namespace ql::reminder {

namespace prop {
inline constexpr const char* kMemora = "quillo_wndprop_memora";
inline constexpr const char* kMemoraShow = "quillo_wndprop_memora_show";
}  // namespace prop
inline constexpr const char* kTrayMessageName = "Memora_Tray";

struct MemoraSetup {
  std::string progDir, userDir;
  Switches switches;
  frame::RegisteredMessages messages;
  std::string clockFile;  // tests only: the file that names the present moment
};

class MemoraWindow : public frame::ModuleWindow, private SchedulerHost {
 public:
  MemoraWindow(const MemoraSetup& setup, frame::Messenger& messenger);
  ~MemoraWindow() override;
  // Creates the window, reads settings and appointments; false when Memora is to end now
  // ("/autoclose" with nothing due before tomorrow, or no window).
  bool open();
  HACCEL accelerators() const { return accelerators_; }

 protected:
  bool handle(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void started() override;
  void closing() override;

 private:
  // SchedulerHost
  bool sendToShow(const std::string& record, std::string& detail) override;
  bool writeStore(const std::string& bytes, std::string& detail) override;
  void showMessage(int text, const std::string& detail) override;
  void playSound() override;
  void appointmentsChanged() override;

  void readSettings();
  void saveSettings();
  void buildMenus();
  void buildControls();
  void layout();
  void placeWindow();
  void fillList();
  void sortBy(int column);
  std::vector<long> selectedIds() const;
  long focusedId() const;
  void showStatus();
  void showCaption();
  void refreshCommands();
  void showTray(bool on);
  void restore();
  void command(int id);
  void newAppointment();
  void editAppointment();
  void deleteAppointments();
  void openOptions();
  void toggleSelected();
  void startQueueTimer();
  int ask(int text, int style);
  int boxStyle(int style) const;

  MemoraSetup setup_;
  MemoraSettings settings_;
  FileClock clock_;
  Scheduler scheduler_;
  std::string storePath_;
  std::string storeBlocked_;  // why the store must not be written this time
  UINT trayMessage_ = 0;
  bool trayShown_ = false;
  HICON icon_ = nullptr, bigIcon_ = nullptr;
  HACCEL accelerators_ = nullptr;
  win::ImageList images_;
  win::ListView list_;
  win::Toolbar toolbar_;
  win::StatusBar status_;
  int sortColumn_ = 2;
  bool sortDescending_ = false;
  bool showStarted_ = false;  // memshow reported dwData 200
  bool ending_ = false;
};

}  // namespace ql::reminder
