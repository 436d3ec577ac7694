/*
 * Reads and rewrites the "GetAttach" section of a settings-style text without touching any file.
 * Both directions split the text with linesOf, find headers with sectionName and match keys with
 * isKey, all without regard to case. Parsing lets a later key override an earlier one and also
 * reads a repeated section. Writing copies every line through, drops the section's own three keys
 * and puts fresh ones at that section's end, adding the section at the end of the text when no
 * header matched.
 */
#include "attach/dialog_state.h"

#include <vector>

#include "base/text.h"

namespace ql::attach {
namespace {

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  for (auto& l : split(text, '\n')) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  // A text that ends in a line end leaves an empty last piece; dropping it keeps each rewrite from
  // adding one more blank line.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::optional<std::string> sectionName(std::string_view line) {
  std::string t = trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return trim(std::string_view(t).substr(1, t.size() - 2));
}

bool isKey(std::string_view line, std::string_view key, std::string* value = nullptr) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos || !equalsNoCase(trim(line.substr(0, eq)), key)) return false;
  if (value) *value = trim(line.substr(eq + 1));
  return true;
}

}  // namespace

std::string placeText(const WindowPlace& p) {
  return std::to_string(p.left) + "," + std::to_string(p.top) + "," + std::to_string(p.width) + "," +
         std::to_string(p.height);
}

std::optional<WindowPlace> parsePlace(std::string_view text) {
  auto f = split(text, ',');
  if (f.size() != 4) return std::nullopt;
  constexpr long long bad = -1000000;
  long long v[4];
  for (int i = 0; i < 4; ++i)
    if ((v[i] = toInt(trim(f[i]), bad)) == bad) return std::nullopt;
  // Width and height must be positive; left and top may be zero or negative.
  if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
  return WindowPlace{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
}

DialogState parseDialogState(std::string_view fileText) {
  DialogState s;
  bool inSection = false;
  for (const auto& line : linesOf(fileText)) {
    if (auto name = sectionName(line)) {
      inSection = equalsNoCase(*name, kDialogStateSection);
      continue;
    }
    if (!inSection) continue;
    std::string value;
    if (isKey(line, "Path", &value)) {
      s.special = false;
      // "C:\Mail;1" gives folder "C:\Mail" with special set; text after the last ';' other than
      // "1" is cut off and clears the flag, and a Path without ';' clears it as well.
      if (auto semi = value.rfind(';'); semi != std::string::npos) {
        s.special = trim(std::string_view(value).substr(semi + 1)) == "1";
        value = trim(std::string_view(value).substr(0, semi));
      }
      s.folder = value;
    } else if (isKey(line, "Pos", &value)) {
      s.place = parsePlace(value);
    } else if (isKey(line, "ViewStyle", &value)) {
      long long v = toInt(value, -1);
      // Values outside 0 to 3, or ones that are not numbers, fall back to the list style.
      s.viewStyle = v >= 0 && v <= 3 ? static_cast<int>(v) : kViewList;
    }
  }
  return s;
}

std::string withDialogState(std::string_view fileText, const DialogState& state) {
  const std::string keys[3] = {"Path", "Pos", "ViewStyle"};
  // An absent place is written as an empty "Pos=" value, which parsePlace turns back into no
  // place.
  const std::string values[3] = {state.folder + (state.special ? ";1" : ""), state.place ? placeText(*state.place) : "",
                                 std::to_string(state.viewStyle)};
  auto keyLines = [&] {
    std::vector<std::string> l;
    for (int i = 0; i < 3; ++i) l.push_back(keys[i] + "=" + values[i]);
    return l;
  };
  std::vector<std::string> out;
  bool inSection = false, found = false;
  auto closeSection = [&] {
    if (!inSection) return;
    // blank lines at the section's end stay after the keys
    std::size_t blanks = 0;
    while (!out.empty() && trim(out.back()).empty()) out.pop_back(), ++blanks;
    for (auto& l : keyLines()) out.push_back(l);
    out.insert(out.end(), blanks, std::string());
  };
  for (const auto& line : linesOf(fileText)) {
    if (auto name = sectionName(line)) {
      closeSection();
      inSection = equalsNoCase(*name, kDialogStateSection);
      found = found || inSection;
      out.push_back(line);
      continue;
    }
    // Old copies of the three keys inside the section are dropped, so each matching section ends
    // up with one of each.
    if (inSection && (isKey(line, keys[0]) || isKey(line, keys[1]) || isKey(line, keys[2]))) continue;
    out.push_back(line);
  }
  closeSection();
  // With no matching header, the section and its keys go at the very end of the text.
  if (!found) {
    std::string header = "[";
    header += kDialogStateSection;
    header += ']';
    out.push_back(header);
    for (auto& l : keyLines()) out.push_back(l);
  }
  std::string text;
  // Every line, the last included, ends in CR LF, whatever line ends the input used.
  for (auto& l : out) text += l + "\r\n";
  return text;
}

}  // namespace ql::attach
