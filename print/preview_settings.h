#pragma once
// What the preview window shows and reads back, without the window: list texts and values, the
// caption, the document name, the copies box's keys, the font dialog's units, the headline and
// footer dialog's result and the window position kept in "QLPRNT32.INI".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "print/print_profile.h"

namespace ql::print {

enum class PreviewMode { EditProfile, Preview };

inline constexpr const char* kPreviewIniFile = "QLPRNT32.INI";

// "0.5-Zeilig" .. "2-Zeilig" for 50, 100, 150, 200.
const std::vector<std::string>& lineSpaceTexts();
// The list entry of a stored line spacing; any other value shows "1-Zeilig".
int lineSpaceIndex(int percent);
int lineSpaceOfIndex(int index);

// "Ohne", "Gekürzt", "Vollständig", in the order of HeaderMode.
const std::vector<std::string>& headerModeTexts();

// " Druckprofil bearbeiten [name]" or " Vorschau [name]".
std::string previewCaption(PreviewMode mode, const std::string& profileName);

// "Mail 2 von 3"; the navigation text is that name and TAB with more than one mail, else empty.
std::string previewDocumentName(int number, int count);
std::string navigationText(int number, int count);

// Whether the copies box takes a typed character: digits while fewer than two are there, and
// Backspace; every other key is refused (and beeps).
bool copiesKeyAccepted(char key, std::size_t lengthBefore, bool replacesSelection);
// The copies box's text as the profile's count (0 when empty).
int copiesFromText(std::string_view text);

// The font dialog works in logical units of the screen; the profile in points.
int fontHeightForSize(double size, int pixelsPerInch);
double fontSizeForHeight(int height, int pixelsPerInch);
// The size the font dialog hands back: the point size it reports (tenths) when it reports one, as
// the height in whole pixels would turn 11 points at 96 pixels per inch into 11.25.
double fontSizeFromDialog(int height, int pointSizeTenths, int pixelsPerInch);
int fontWeightFor(bool bold);
bool boldForWeight(int weight);

// The headline/footer dialog's answer for one line: "&Standard" stores an empty pattern, "&Frei"
// the trimmed text.
std::string patternChosen(bool freeText, std::string_view text);

// "WindowPos": state, left, top, width, height separated by ",". State 1 (minimised) and
// unreadable texts give nothing; the window is then centred.
struct WindowPlacement {
  int state = 0;  // 0 normal, 2 maximised
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const WindowPlacement&) const = default;
};
std::optional<WindowPlacement> parseWindowPos(std::string_view text);
// The text written at unload; empty for a minimised window (state 1).
std::string formatWindowPos(int state, int left, int top, int width, int height);

}  // namespace ql::print
