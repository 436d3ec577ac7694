#pragma once
// "mboxmng.ini" in the user folder: the window's place, the column widths and two switches;
// and the stored window rectangle fitted to the screen.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ql::receive::mailbox {

inline constexpr int kColumns = 6;
inline constexpr std::array<int, kColumns> kDefaultColumnWidths = {26, 32, 62, 190, 190, 100};
inline constexpr std::string_view kSettingsFile = "mboxmng.ini";

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct WindowPos {
  int state = 0;  // 0 normal, 2 maximised
  Rect rect;
  bool operator==(const WindowPos&) const = default;
};

struct MailboxSettings {
  std::optional<WindowPos> windowPos;  // none: centre the window
  std::array<int, kColumns> columnWidths = kDefaultColumnWidths;
  int getAllHeaderLines = 0;
  int dontAsk = 0;
  bool operator==(const MailboxSettings&) const = default;
};

MailboxSettings parseSettings(std::string_view text);
std::string settingsText(const MailboxSettings& s);

// Reads the file; a missing file gives the defaults. Empty error text on success.
MailboxSettings loadSettings(const std::string& path, std::string& errorText);
// Deletes the file and writes it anew; empty on success, else the error text.
std::string saveSettings(const std::string& path, const MailboxSettings& s);

// The stored rectangle moved onto a screen of `width` x `height`: nothing left of or above 0,
// and a rectangle larger than the screen ends at its edge, cut to its size.
Rect fitToScreen(Rect r, int width, int height);

}  // namespace ql::receive::mailbox
