#pragma once
// A report-style list view: columns, rows of texts, an optional small image per row, selection.
#include <windows.h>
#include <commctrl.h>

#include <string>

namespace ql::win {

class ListView {
 public:
  bool create(HWND parent, int id, const RECT& r, DWORD style = 0);
  HWND hwnd() const { return hwnd_; }

  void addColumn(const std::string& title, int width);
  // Appends a row whose first column is `text`; returns its index (-1 on failure).
  int addRow(const std::string& text, int image = -1);
  void setText(int row, int column, const std::string& text);
  std::string text(int row, int column) const;
  int rowCount() const;
  void clear();

  int selectedRow() const;  // -1: none
  void select(int row);
  void setSmallImages(HIMAGELIST images);

 private:
  HWND hwnd_ = nullptr;
  int columns_ = 0;
};

}  // namespace ql::win
