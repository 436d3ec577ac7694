#pragma once
// Print profiles: one "<name>.PRF" file per profile in the print folder, lines "key=value" CR LF
// in a fixed order; every key a file lacks keeps its default.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace ql::print {

struct FontSpec {
  std::string name = "Courier New";
  double size = 9;
  bool bold = false, italic = false, underline = false, strikethrough = false;
  std::int32_t color = 0;  // RGB as a decimal long
  bool operator==(const FontSpec&) const = default;
};

enum class HeaderMode { None = 0, Short = 1, Full = 2 };

struct PrintProfile {
  std::string printer, port;
  float top = 2.5f, bottom = 2.5f, left = 2.0f, right = 2.0f;  // cm
  int header = 1;                                               // HeaderMode
  bool headline = true;
  std::string headlineCaption;  // empty: the default pattern
  int lineSpace = 100;          // percent
  bool footer = true;
  std::string footerCaption;
  FontSpec font;
  int orientation = 0;
  std::int32_t paperSize = 0;  // 0: the printer's own
  int copy = 1;                // as stored; copiesOf() is what is printed
  bool showAttach = true;
  bool alwaysAsText = true;
  bool operator==(const PrintProfile&) const = default;
};

// Copies printed per mail: a stored value below 1 prints one.
int copiesOf(const PrintProfile& p);

// The font text: name;size;bold;italic;underline;strikethrough;colour.
std::string fontText(const FontSpec& f);
FontSpec parseFontText(std::string_view text);

// The number a text begins with ("2.5cm" 2.5, "x" 0), as the profile files are read.
double leadingDecimal(std::string_view text);
// Shortest decimal text with a point that reads back as the same single ("2.5", "2").
std::string singleText(float value);

std::string profileText(const PrintProfile& p);
PrintProfile parseProfile(std::string_view text);

struct ProfileLoad {
  PrintProfile profile;  // the defaults when the file is missing or unreadable
  bool ok = true;        // false: the file exists and could not be read
  std::string detail;    // path, ", " and the system's error text
};
// Reads the profile's file (profileFileIn); a profile without a file is the defaults.
ProfileLoad loadProfile(const std::string& printDir, const std::string& name, const FileReader& read);
// Writes the profile through a temporary file renamed over the old one, so that a failure
// leaves the old profile; empty on success, else the detail (path, ", ", error text).
std::string saveProfile(const std::string& printDir, const std::string& name, const PrintProfile& p);
std::string profilePath(const std::string& printDir, const std::string& name);
// The profile's file as the folder spells it (names are compared without regard to case, also
// where the file system does not); "<printDir><name>.PRF" when there is none yet.
std::string profileFileIn(const std::string& printDir, const std::string& name);

// Names offered: base names of the "*.PRF" files in listing order, first letter upper case, the
// rest lower case; "Standard" when there is none.
std::vector<std::string> profileNamesIn(const std::vector<std::string>& fileNames);
// Index of `name` compared without regard to case; 0 for an unknown name.
std::size_t profileIndex(const std::vector<std::string>& names, std::string_view name);

// Whether the settings shown differ from those last loaded, compared by their file text (so that
// what the file cannot hold counts as no change).
bool profileChanged(const PrintProfile& loaded, const PrintProfile& shown);
// "Das Profil [name] wurde verändert. Speichern?"
std::string saveQuestion(const std::string& name);
inline constexpr int kSaveQuestionStyle = 35;  // Yes, No, Cancel, question icon

// The short header fields, one per entry ("From:", ...), from the settings file's text.
std::vector<std::string> shortHeaderFields(std::string_view settingsText);

}  // namespace ql::print
