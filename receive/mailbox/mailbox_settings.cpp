/*
 * Reads and writes the manager's INI text as key=value lines, and fits a stored window rectangle
 * onto the screen. parseSettings starts from the defaults and overrides only the keys it finds.
 * settingsText writes all four keys under "[Main]", and loadSettings and saveSettings wrap the two
 * with file access.
 */
#include "receive/mailbox/mailbox_settings.h"

#include <algorithm>
#include <cstdio>

#include "base/files.h"
#include "base/text.h"

namespace ql::receive::mailbox {
namespace {

std::vector<long long> numbers(std::string_view value) {
  std::vector<long long> out;
  // Splits at commas and reads each trimmed piece with toInt, so "1, 2,x" yields three entries.
  for (const auto& part : split(value, ',')) out.push_back(toInt(trim(part)));
  return out;
}

}  // namespace

MailboxSettings parseSettings(std::string_view text) {
  MailboxSettings s;
  // Lines without "=", such as "[Main]", are skipped. Keys are compared as written, case and
  // blanks included. A repeated key overrides the earlier one, and unknown keys are ignored.
  for (std::string line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = trim(line.substr(eq + 1));
    if (key == "WindowPos") {
      const auto n = numbers(value);
      // Fewer than five numbers, or an empty value, leave no position, so the window is centred.
      // settingsText writes an empty value for that case, so it reads back the same.
      if (value.empty() || n.size() < 5) s.windowPos.reset();
      else s.windowPos = WindowPos{static_cast<int>(n[0]), {static_cast<int>(n[1]), static_cast<int>(n[2]), static_cast<int>(n[3]), static_cast<int>(n[4])}};
    } else if (key == "ColumnWidth") {
      const auto n = numbers(value);
      // The defaults come first, but a non-empty value replaces all six widths. Each given width
      // is clamped to 0..10000 and missing ones become 0, so "40,50" gives {40,50,0,0,0,0}.
      s.columnWidths = kDefaultColumnWidths;
      if (!value.empty())
        for (std::size_t i = 0; i < s.columnWidths.size(); ++i)
          s.columnWidths[i] = i < n.size() ? static_cast<int>(std::clamp<long long>(n[i], 0, 10000)) : 0;
    } else if (key == "GetAllHeaderLines") {
      s.getAllHeaderLines = static_cast<int>(toInt(value));
    } else if (key == "DontAsk") {
      s.dontAsk = static_cast<int>(toInt(value));
    }
  }
  return s;
}

std::string settingsText(const MailboxSettings& s) {
  std::string t = "[Main]\r\nWindowPos=";
  if (s.windowPos) {
    const auto& p = *s.windowPos;
    t += std::to_string(p.state) + "," + std::to_string(p.rect.left) + "," + std::to_string(p.rect.top) + "," +
         std::to_string(p.rect.right) + "," + std::to_string(p.rect.bottom);
  }
  t += "\r\nColumnWidth=";
  for (std::size_t i = 0; i < s.columnWidths.size(); ++i) t += (i ? "," : "") + std::to_string(s.columnWidths[i]);
  t += "\r\nGetAllHeaderLines=" + std::to_string(s.getAllHeaderLines);
  t += "\r\nDontAsk=" + std::to_string(s.dontAsk) + "\r\n";
  return t;
}

MailboxSettings loadSettings(const std::string& path, std::string& errorText) {
  errorText.clear();
  if (!fileExists(path)) return {};
  const auto r = readWholeFile(path);
  if (!r.ok) {
    errorText = r.errorText;
    return {};
  }
  return parseSettings(r.bytes);
}

std::string saveSettings(const std::string& path, const MailboxSettings& s) {
  // An existing file is deleted first; if that fails, its error text is returned and nothing is
  // written.
  if (fileExists(path))
    if (auto e = removeFile(path); !e.empty()) return e;
  return writeWholeFile(path, settingsText(s));
}

Rect fitToScreen(Rect r, int width, int height) {
  // Moves the rectangle where it can and shrinks it only when it exceeds the screen. Off the left
  // or top edge it moves right or down with its size kept; past the right or bottom edge it ends
  // at that edge. Example: {-10,5,90,105} on 80x200 becomes {0,5,100,105}, then ends at 80 with
  // width min(100,80), giving {0,5,80,105}.
  if (r.left < 0) {
    r.right -= r.left;
    r.left = 0;
  }
  if (r.top < 0) {
    r.bottom -= r.top;
    r.top = 0;
  }
  if (r.right > width) {
    const int w = std::min(r.right - r.left, width);
    r.right = width;
    r.left = width - w;
  }
  if (r.bottom > height) {
    const int h = std::min(r.bottom - r.top, height);
    r.bottom = height;
    r.top = height - h;
  }
  return r;
}

}  // namespace ql::receive::mailbox
