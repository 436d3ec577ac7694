/*
 * Reads and writes Memora's ini text through the single kKeys table of member pointers, and
 * converts the sound and default-time values. parseMemoraIni gathers every "name=value" line, then
 * sets only the keys it found, leaving the others at MemoraSettings' defaults. memoraIniText
 * writes the keys in table order and starts a new [section] header whenever the section changes.
 */
#include "reminder/memora_settings.h"

#include <map>

#include "base/text.h"

namespace ql::reminder {
namespace {

// Exactly one of `number` and `text` is set; that choice decides whether the value is read as an
// integer or kept as text.
struct Key {
  const char* section;
  const char* name;
  int MemoraSettings::*number;
  std::string MemoraSettings::*text;
};

// One table of every key in file order, so that reading and writing cannot drift apart.
const Key kKeys[] = {
    {"Main", "WindowPos", nullptr, &MemoraSettings::windowPos},
    {"Main", "ColumnWidth", nullptr, &MemoraSettings::columnWidth},
    {"Main", "ShowTrayIcon", &MemoraSettings::showTrayIcon, nullptr},
    {"Main", "HideOnStart", &MemoraSettings::hideOnStart, nullptr},
    {"Main", "DateShowFormat", &MemoraSettings::dateShowFormat, nullptr},
    {"Main", "DefaultTime", nullptr, &MemoraSettings::defaultTime},
    {"Main", "AskBeforeXClose", &MemoraSettings::askBeforeXClose, nullptr},
    {"Show", "OnTop", &MemoraSettings::onTop, nullptr},
    {"Show", "RSWindowPos", nullptr, &MemoraSettings::rsWindowPos},
    {"Show", "Sound", nullptr, &MemoraSettings::sound},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

MemoraSettings parseMemoraIni(std::string_view text) {
  std::map<std::string, std::string, std::less<>> values;
  for (const auto& raw : split(text, '\n')) {
    std::string_view line(raw);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto eq = line.find('=');
    // Section headers and blank lines have no '=' and are skipped. Names are matched regardless of
    // section, and emplace keeps the first of duplicate names.
    if (eq == std::string_view::npos) continue;
    values.emplace(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
  }
  MemoraSettings s;
  for (const Key& k : kKeys) {
    auto it = values.find(k.name);
    if (it == values.end()) continue;
    if (k.number)
      s.*k.number = static_cast<int>(leadingInt(it->second));
    else
      s.*k.text = it->second;
  }
  return s;
}

std::string memoraIniText(const MemoraSettings& s) {
  std::string out;
  std::string_view section;
  for (const Key& k : kKeys) {
    if (section != k.section) {
      // A blank line separates each section from the one before it.
      if (!section.empty()) out += "\r\n";
      section = k.section;
      out += '[';
      out += section;
      out += "]\r\n";
    }
    out += k.name;
    out += '=';
    out += k.number ? std::to_string(s.*k.number) : s.*k.text;
    out += "\r\n";
  }
  return out;
}

Sound parseSound(std::string_view value) {
  const auto f = split(value, ';');
  Sound s;
  // "2" in the first field gives the internal sound; "1" with a non-empty file gives a wav;
  // anything else keeps the default-constructed Sound.
  if (f.size() >= 2 && trim(f[0]) == "2") s.kind = SoundKind::Internal;
  if (f.size() >= 2 && trim(f[0]) == "1" && !trim(f[1]).empty()) {
    s.kind = SoundKind::Wav;
    s.file = trim(f[1]);
  }
  return s;
}

std::string soundValue(const Sound& s) {
  switch (s.kind) {
    case SoundKind::Wav: {
      std::string v = "1;";
      v += s.file;
      v += ';';
      return v;
    }
    case SoundKind::Internal: return "2;";
    default: return {};
  }
}

std::string defaultTimeValue(std::string_view typed) {
  std::string t = trim(typed);
  // "07:30" becomes "0730", but "7:30" fails because its second character is ':'.
  if (t.size() == 5 && t[2] == ':') t.erase(2, 1);
  if (t.size() != 4 || !isDigit(t[0]) || !isDigit(t[1]) || !isDigit(t[2]) || !isDigit(t[3])) return {};
  const int hour = (t[0] - '0') * 10 + (t[1] - '0'), minute = (t[2] - '0') * 10 + (t[3] - '0');
  // "2360" and "2400" give empty, so the caller's fallback applies.
  return hour <= 23 && minute <= 59 ? t : std::string();
}

}  // namespace ql::reminder
