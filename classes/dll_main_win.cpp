// Entry points of qldcls32.dll: class objects and self-registration.
#include <windows.h>

#include "classes/com_classes_win.h"
#include "win/com/server_win.h"

QL_COM_SERVER_ENTRY_POINTS(ql::classes::com::kServer)
