#include "print/preview_settings.h"

#include <cmath>

#include "base/text.h"
#include "print/prnt_texts.h"

namespace ql::print {
namespace {
constexpr int kLineSpaces[] = {50, 100, 150, 200};
}

const std::vector<std::string>& lineSpaceTexts() {
  static const std::vector<std::string> texts{"0.5-Zeilig", "1-Zeilig", "1.5-Zeilig", "2-Zeilig"};
  return texts;
}

int lineSpaceIndex(int percent) {
  for (int i = 0; i < 4; ++i)
    if (kLineSpaces[i] == percent) return i;
  return 1;
}

int lineSpaceOfIndex(int index) { return index >= 0 && index < 4 ? kLineSpaces[index] : 100; }

const std::vector<std::string>& headerModeTexts() {
  static const std::vector<std::string> texts{"Ohne", "Gek\xfcrzt", "Vollst\xe4ndig"};
  return texts;
}

std::string previewCaption(PreviewMode mode, const std::string& profileName) {
  return " " + printText(mode == PreviewMode::EditProfile ? kEditCaption : kPreviewCaption) + " [" + profileName + "]";
}

std::string previewDocumentName(int number, int count) {
  return printText(kDocMail) + " " + std::to_string(number) + " " + printText(kDocOf) + " " + std::to_string(count);
}

std::string navigationText(int number, int count) {
  return count > 1 ? previewDocumentName(number, count) + "\t" : std::string();
}

bool copiesKeyAccepted(char key, std::size_t lengthBefore, bool replacesSelection) {
  if (key == '\b') return true;
  if (key < '0' || key > '9') return false;
  return lengthBefore < 2 || replacesSelection;
}

int copiesFromText(std::string_view text) { return static_cast<int>(toInt(trim(text), 0)); }

int fontHeightForSize(double size, int pixelsPerInch) {
  return -static_cast<int>(std::lround(size * pixelsPerInch / 72.0));
}

double fontSizeForHeight(int height, int pixelsPerInch) {
  if (pixelsPerInch <= 0) return 0;
  return std::abs(height) * 72.0 / pixelsPerInch;
}

double fontSizeFromDialog(int height, int pointSizeTenths, int pixelsPerInch) {
  if (pointSizeTenths > 0) return pointSizeTenths / 10.0;
  return fontSizeForHeight(height, pixelsPerInch);
}

int fontWeightFor(bool bold) { return bold ? 700 : 300; }
bool boldForWeight(int weight) { return weight > 499; }

std::string patternChosen(bool freeText, std::string_view text) { return freeText ? trim(text) : std::string(); }

std::optional<WindowPlacement> parseWindowPos(std::string_view text) {
  auto parts = split(text, ',');
  if (parts.size() != 5) return std::nullopt;
  int v[5];
  for (int i = 0; i < 5; ++i) {
    const std::string t = trim(parts[static_cast<std::size_t>(i)]);
    const long long n = toInt(t, -1000000);
    if (t.empty() || n == -1000000 || n < -100000 || n > 100000) return std::nullopt;
    v[i] = static_cast<int>(n);
  }
  if (v[0] != 0 && v[0] != 2) return std::nullopt;
  if (v[0] == 0 && (v[3] <= 0 || v[4] <= 0)) return std::nullopt;
  return WindowPlacement{v[0], v[1], v[2], v[3], v[4]};
}

std::string formatWindowPos(int state, int left, int top, int width, int height) {
  if (state == 1) return {};
  return std::to_string(state) + "," + std::to_string(left) + "," + std::to_string(top) + "," +
         std::to_string(width) + "," + std::to_string(height);
}

}  // namespace ql::print
