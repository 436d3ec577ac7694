#include "print/printer_win.h"

#include <winspool.h>

#include <vector>

#include "print/page_painter_win.h"
#include "print/prnt_texts.h"
#include "print/text_measure_win.h"
#include "win/process_win.h"

namespace ql::print {

namespace {

std::string toAnsi(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(1252, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(1252, 0, wide.c_str(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string failure(const std::string& name, DWORD error) { return name + ", " + win::systemErrorText(error); }

}  // namespace

std::string defaultPrinterName() {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return {};
  name.resize(wcslen(name.c_str()));
  return toAnsi(name);
}

Printer::~Printer() {
  if (dc_) DeleteDC(dc_);
}

bool Printer::open(const PrintProfile& profile, std::string& detail) {
  name_ = profile.printer.empty() ? defaultPrinterName() : profile.printer;
  if (name_.empty()) {
    detail = printText(kNoPrinter);
    return false;
  }
  std::wstring wname = ansiToWide(name_);
  HANDLE handle = nullptr;
  if (!OpenPrinterW(wname.data(), &handle, nullptr)) {
    detail = failure(name_, GetLastError());
    return false;
  }
  // The printer's own settings, with the profile's paper and orientation put in.
  std::vector<BYTE> buffer;
  DEVMODEW* mode = nullptr;
  LONG size = DocumentPropertiesW(nullptr, handle, wname.data(), nullptr, nullptr, 0);
  if (size > 0) {
    buffer.resize(static_cast<std::size_t>(size));
    mode = reinterpret_cast<DEVMODEW*>(buffer.data());
    if (DocumentPropertiesW(nullptr, handle, wname.data(), mode, nullptr, DM_OUT_BUFFER) != IDOK) {
      mode = nullptr;
    } else {
      if (profile.paperSize != 0) {
        mode->dmFields |= DM_PAPERSIZE;
        mode->dmPaperSize = static_cast<short>(profile.paperSize);
      }
      mode->dmFields |= DM_ORIENTATION | DM_COPIES;
      mode->dmOrientation = profile.orientation == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
      mode->dmCopies = 1;  // each copy is a document of its own
      DocumentPropertiesW(nullptr, handle, wname.data(), mode, mode, DM_IN_BUFFER | DM_OUT_BUFFER);
    }
  }
  // The port, for the progress window's printer line.
  DWORD needed = 0;
  GetPrinterW(handle, 2, nullptr, 0, &needed);
  if (needed > 0) {
    std::vector<BYTE> info(needed);
    if (GetPrinterW(handle, 2, info.data(), needed, &needed)) {
      auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
      if (p2->pPortName) port_ = toAnsi(p2->pPortName);
    }
  }
  if (!profile.port.empty()) port_ = profile.port;
  ClosePrinter(handle);

  dc_ = CreateDCW(L"WINSPOOL", wname.c_str(), nullptr, mode);
  if (!dc_) {
    detail = failure(name_, GetLastError());
    return false;
  }
  paper_ = printerPaper(dc_);
  return true;
}

}  // namespace ql::print
