#pragma once
// Memora's settings file "memora.ini": every key with its default, read and written whole.
#include <string>
#include <string_view>

namespace ql::reminder {

inline constexpr std::string_view kIniFileName = "memora.ini";

struct MemoraSettings {
  // Main
  std::string windowPos, columnWidth;
  int showTrayIcon = 1, hideOnStart = 0, dateShowFormat = 1;
  std::string defaultTime = "0800";
  int askBeforeXClose = 1;
  // Show: memshow's, only passed through
  int onTop = 1;
  std::string rsWindowPos;
  std::string sound;

  bool operator==(const MemoraSettings&) const = default;
};

// Lines holding "=": key and trimmed value, keys case-sensitive, whatever the section; the rest
// ignored. Empty text: the defaults.
MemoraSettings parseMemoraIni(std::string_view text);
// "[Main]" with its seven keys, an empty line, "[Show]" with its three, CR LF line ends.
std::string memoraIniText(const MemoraSettings& s);

// "Sound": empty = none, "2;" = the internal sound (playsnd.exe), "1;" file ";" = a WAV file.
enum class SoundKind { None, Wav, Internal };
struct Sound {
  SoundKind kind = SoundKind::None;
  std::string file;
  bool operator==(const Sound&) const = default;
};
Sound parseSound(std::string_view value);
std::string soundValue(const Sound& s);

// "hhmm" or "hh:mm" with hour 0..23 and minute 0..59 to "hhmm"; empty when invalid.
std::string defaultTimeValue(std::string_view typed);

}  // namespace ql::reminder
