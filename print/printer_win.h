#pragma once
// The printer a profile names (or the system's default printer), set up with the profile's paper
// and orientation, as a device context to print documents on.
#include <windows.h>

#include <string>

#include "print/page_layout.h"
#include "print/print_profile.h"

namespace ql::print {

// The system's default printer; empty when there is none.
std::string defaultPrinterName();

class Printer {
 public:
  Printer() = default;
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Opens the profile's printer (the default printer when it names none) with its paper size
  // (when not 0) and orientation; one copy per document. False with the detail: "Kein Drucker
  // verfügbar." without any printer, else the printer's name, ", " and the system's error text.
  bool open(const PrintProfile& profile, std::string& detail);

  HDC dc() const { return dc_; }
  const std::string& name() const { return name_; }
  const std::string& port() const { return port_; }
  // The paper in twips, as the device context has it.
  const PageGeometry& paper() const { return paper_; }

 private:
  HDC dc_ = nullptr;
  std::string name_, port_;
  PageGeometry paper_;
};

}  // namespace ql::print
