#pragma once
// The portable half of ql4html: its command line, the texts of the requests the main program
// sends to a display control and the texts the server writes back. Nothing here touches a window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql::htmlserver {

inline constexpr char kRegisteredMessage[] = "Quillo_Ctrl32";
inline constexpr char kAppProperty[] = "ql4_wndprop_htmlcontrol_app";
inline constexpr char kMainProperty[] = "ql4_wndprop_htmlcontrol_main";
inline constexpr char kControlProperty[] = "ql4_wndprop_htmlcontrol";
inline constexpr char kAppTitle[] = "Quillo 4 HTML Control";
inline constexpr char kFormCaption[] = "Quillo 4 HTML Viewer Window";
inline constexpr char kControlTextPrefix[] = "Quillo_Ctrl32_";
inline constexpr char kShutdownTitle[] = "Quillo HTML Control";
inline constexpr int kFirstControlId = 1000;

// wParam of "Quillo_Ctrl32" and dwData of WM_COPYDATA.
namespace code {
inline constexpr int kBeep = 100;
inline constexpr int kDestroy = 101;
inline constexpr int kKeyDown = 102;
inline constexpr int kKeyUp = 103;
inline constexpr int kLoad = 104;
inline constexpr int kRightClick = 106;
inline constexpr int kLinkClicked = 107;
inline constexpr int kSelectAll = 108;
inline constexpr int kCopy = 109;
inline constexpr int kShow = 110;
inline constexpr int kCharset = 111;
inline constexpr int kImages = 112;
inline constexpr int kPrint = 113;
inline constexpr int kColours = 114;
inline constexpr int kDebug = 115;
inline constexpr int kCreate = 120;
inline constexpr int kShutdown = 121;
}  // namespace code

// Key modifiers in the key notifications (added).
inline constexpr int kShift = 1, kCtrl = 2, kAlt = 4;

enum class Mode { None, View, ToRtf, ToText };

struct Command {
  Mode mode = Mode::None;
  std::string input, output;  // conversion modes
};

// The arguments joined with single blanks, then read: "HTMLVIEW;...", or "HTML2RTF;IN;OUT;" /
// "HTML2TEXT;IN;OUT;". A conversion without its input, its output or the closing ";" is None.
Command parseCommand(const std::vector<std::string>& args);

// The text of a WM_COPYDATA request: the first `size` bytes, up to a NUL, in lines.
std::vector<std::string> requestLines(const char* data, std::size_t size);

struct PictureEntry {
  std::string directory;  // with a trailing backslash; relative ones below the program folder
  std::string name, fileName;
  std::string contentId;  // without angle brackets, upper case
  std::string path() const { return directory + fileName; }
};

struct LoadRequest {
  std::string source;  // empty: none given
  std::vector<PictureEntry> pictures;
};

// "SOURCE=" and "PICTURE=" lines (either in any case). `programDir` ends with a backslash.
LoadRequest parseLoadRequest(const std::vector<std::string>& lines, const std::string& programDir);

// The content id an image source names ("cid:" in any case, one trailing double quote
// dropped), upper case; empty when the source names none.
std::string pictureIdOf(std::string_view source);

struct PrintSettings {
  double marginLeft = 2.0, marginRight = 2.0, marginTop = 2.0, marginBottom = 2.0;  // centimetres
  int firstPage = 1, lastPage = 9999;
};
PrintSettings parsePrintRequest(const std::vector<std::string>& lines);

// Colour values as Windows writes them: 0x00BBGGRR, or a system colour 0x80000000 + index.
struct ColourSettings {
  std::optional<std::int64_t> background, fontColor, hotSpotColor, overLinkColor, visitedLinkColor;
};
ColourSettings parseColourRequest(const std::vector<std::string>& lines);

// The charset label of a Windows font character-set number, empty for one the engine takes from
// the document itself.
std::string charsetLabelOf(int windowsCharset);

// The window text of a control.
std::string controlText(int id);
// The message shown at shutdown; empty when no control was left.
std::string shutdownText(const std::vector<int>& liveIds);

// The debug documents.
std::string debugMessageHtml(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
std::string debugCopyDataHtml(unsigned message, std::uintptr_t from, std::uintptr_t request);
std::string debugWheelHtml(unsigned message, int keys, int delta, int x, int y);

// The text of a link notification: target CR LF text CR LF, and the NUL that cbData counts.
std::string linkNotification(std::string_view target, std::string_view text);

// Text for a text file: UTF-8 into code page 1252, every line ended by CR LF.
std::string ansiLinesCrLf(std::string_view utf8);

}  // namespace ql::htmlserver
