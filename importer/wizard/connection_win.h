#pragma once
// The client's connection class cQuilloConnect, reached late-bound by its ProgID. Every call
// that the class answers with an error throws ql::win::com::AutomationError.
#include <windows.h>

#include <string>

#include "importer/import_run.h"
#include "win/com/automation_client_win.h"

namespace ql::importer::wizard {

inline constexpr const char* kConnectProgId = "QuilloConnect.cQuilloConnect";

class QuilloConnection : public ClientConnection {
 public:
  // Throws when the class is not installed.
  QuilloConnection();

  int connect(HWND owner, const std::string& programDir);
  bool isClientRunning();
  int folderCount();
  void folder(int number, int& level, std::string& name);
  // The new folder's number and the connection's result.
  int addFolder(int parent, const std::string& name, int& number);
  int checkFolderName(const std::string& name);

  int beginImport(int destination) override;
  void endImport() override;
  int importFile(const std::string& path, int direction) override;
  std::string errorText() override;

 private:
  ql::win::com::AutomationObject object_;
};

}  // namespace ql::importer::wizard
