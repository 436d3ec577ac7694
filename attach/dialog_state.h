#pragma once
// The picker's dialog state in UserDir & "dlginf.cfg", section "GetAttach": the last folder,
// the window's place and the file view's style. The file is shared with other dialogs of the
// client, so writing keeps every other section and key as it stands.
#include <optional>
#include <string>
#include <string_view>

namespace ql::attach {

inline constexpr std::string_view kDialogStateFile = "dlginf.cfg";
inline constexpr std::string_view kDialogStateSection = "GetAttach";

// File view styles as they are stored: 0 large icons, 1 details, 2 small icons, 3 list.
enum ViewStyle { kViewLargeIcons = 0, kViewDetails = 1, kViewSmallIcons = 2, kViewList = 3 };

struct WindowPlace {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const WindowPlace&) const = default;
};

struct DialogState {
  std::string folder;    // empty: the user's documents folder
  bool special = false;  // the folder was marked as special (";1" after it)
  std::optional<WindowPlace> place;  // none: centred
  int viewStyle = kViewList;
  bool operator==(const DialogState&) const = default;
};

// Reads the section from the file's text; sections and keys are compared without regard to
// case, as the system's settings-file calls do. Unusable values give the defaults.
DialogState parseDialogState(std::string_view fileText);
// The file's text with the section's three keys set (the section added when missing).
std::string withDialogState(std::string_view fileText, const DialogState& state);

// "Pos": left, top, width and height, separated by ",".
std::string placeText(const WindowPlace& p);
std::optional<WindowPlace> parsePlace(std::string_view text);

}  // namespace ql::attach
