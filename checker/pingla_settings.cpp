/*
 * Reads and writes pingla.ini through the single kKeys table, whose entries each point at an int
 * or a string member of PinglaSettings. parsePinglaIni gathers key=value lines while ignoring
 * sections, then copies each known key over a default-built PinglaSettings, so missing keys keep
 * their defaults. pinglaIniText writes the keys back in table order, opening a section header
 * whenever the section changes. The helpers pack and unpack the account list and the
 * semicolon-joined sound and program values.
 */
#include "checker/pingla_settings.h"

#include <map>

#include "base/text.h"

namespace ql::checker {
namespace {

// Trims spaces, tabs and CR from both ends, so lines split on \n from CRLF text lose their
// trailing CR.
std::string trimLine(std::string_view t) {
  const auto first = t.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return std::string(t.substr(first, t.find_last_not_of(" \t\r") - first + 1));
}

// One table of every key, so that reading and writing cannot drift apart.
struct Key {
  const char* section;
  const char* name;
  // Each entry sets exactly one of number and text; the read and write loops pick the member by
  // which one is non-null.
  int PinglaSettings::*number;
  std::string PinglaSettings::*text;
};

const Key kKeys[] = {
    {"Main", "WindowPos", nullptr, &PinglaSettings::windowPos},
    {"Main", "ColumnWidth", nullptr, &PinglaSettings::columnWidth},
    {"Main", "ShowInTray", &PinglaSettings::showInTray, nullptr},
    {"Main", "AskOnXClose", &PinglaSettings::askOnXClose, nullptr},
    {"Main", "CloseWithQuillo", &PinglaSettings::closeWithQuillo, nullptr},
    {"Check", "CheckAccounts", nullptr, &PinglaSettings::checkAccounts},
    {"Check", "CheckIntervall", &PinglaSettings::checkIntervall, nullptr},
    {"Check", "CheckAuto", &PinglaSettings::checkAuto, nullptr},
    {"Check", "CheckSilent", &PinglaSettings::checkSilent, nullptr},
    {"Check", "CheckOnStart", &PinglaSettings::checkOnStart, nullptr},
    {"Check", "CheckAsk", &PinglaSettings::checkAsk, nullptr},
    {"Check", "CheckNotWithQuillo", &PinglaSettings::checkNotWithQuillo, nullptr},
    {"Check", "CheckResetUserCountdown", &PinglaSettings::checkResetUserCountdown, nullptr},
    {"Check", "CheckOnlyWithDUN", &PinglaSettings::checkOnlyWithDUN, nullptr},
    {"NewMail", "NewMailIcon", &PinglaSettings::newMailIcon, nullptr},
    {"NewMail", "NewMailMessage", &PinglaSettings::newMailMessage, nullptr},
    {"NewMail", "NewMailLoad", &PinglaSettings::newMailLoad, nullptr},
    {"NewMail", "NewMailSound", nullptr, &PinglaSettings::newMailSound},
    {"NewMail", "NewMailBlink", &PinglaSettings::newMailBlink, nullptr},
    {"NewMail", "NewMailStartQuillo", &PinglaSettings::newMailStartQuillo, nullptr},
    {"NewMail", "NewMailProgramm", nullptr, &PinglaSettings::newMailProgramm},
    {"Reset", "ResetOnTrayClick", &PinglaSettings::resetOnTrayClick, nullptr},
    {"Reset", "ResetOnActivate", &PinglaSettings::resetOnActivate, nullptr},
    {"Reset", "ResetOnCheck", &PinglaSettings::resetOnCheck, nullptr},
    {"Reset", "ResetOnQuilloStart", &PinglaSettings::resetOnQuilloStart, nullptr},
};

}  // namespace

PinglaSettings parsePinglaIni(std::string_view text) {
  std::map<std::string, std::string, std::less<>> values;
  for (const auto& raw : split(text, '\n')) {
    const std::string line = trimLine(raw);
    const auto eq = line.find('=');
    // Section headers and lines without '=' are skipped, so a key matches by name in any section,
    // and emplace keeps the first of duplicate keys.
    if (line.empty() || line[0] == '[' || eq == std::string::npos) continue;
    values.emplace(trimLine(line.substr(0, eq)), trimLine(line.substr(eq + 1)));
  }
  PinglaSettings s;
  for (const Key& k : kKeys) {
    auto it = values.find(k.name);
    if (it == values.end()) continue;
    if (k.number)
      s.*k.number = static_cast<int>(leadingInt(it->second));
    else
      s.*k.text = it->second;
  }
  s.checkAccounts = normalizedAccountList(s.checkAccounts);
  return s;
}

std::string pinglaIniText(const PinglaSettings& s) {
  std::string out;
  std::string_view section;
  for (const Key& k : kKeys) {
    if (section != k.section) {
      // A blank line separates sections and none precedes the first; keys of one section must stay
      // adjacent in kKeys, or its header is written again.
      if (!section.empty()) out += "\r\n";
      section = k.section;
      out += "[" + std::string(section) + "]\r\n";
    }
    out += std::string(k.name) + "=" + (k.number ? std::to_string(s.*k.number) : s.*k.text) + "\r\n";
  }
  return out;
}

std::string normalizedAccountList(std::string_view value) {
  std::string v(value);
  // E.g. "a,b" becomes "a,b,", while "a," and empty text stay unchanged.
  if (!v.empty() && v.back() != ',') v += ',';
  return v;
}

bool isAccountActive(std::string_view checkAccounts, std::string_view name) {
  // An empty name never counts as active, even where the list has an empty entry.
  if (name.empty()) return false;
  for (const auto& entry : split(checkAccounts, ','))
    if (equalsNoCase(entry, name)) return true;
  return false;
}

std::string accountListValue(const std::vector<std::string>& names) {
  std::string v;
  // E.g. {"a", "b"} gives "a,b,", the same form normalizedAccountList produces.
  for (const auto& n : names) v += n + ",";
  return v;
}

NewMailSound parseNewMailSound(std::string_view value) {
  const auto f = split(value, ';');
  NewMailSound s;
  // Missing fields keep their defaults: "1;x.wav" gives play on, file x.wav and no sound card off.
  s.play = !f.empty() && leadingInt(f[0]) != 0;
  if (f.size() > 1) s.file = trim(f[1]);
  s.noSoundCard = f.size() > 2 && leadingInt(f[2]) != 0;
  return s;
}

std::string newMailSoundValue(const NewMailSound& s) {
  return std::string(s.play ? "1" : "0") + ";" + s.file + ";" + (s.noSoundCard ? "1" : "0");
}

NewMailProgram parseNewMailProgram(std::string_view value) {
  NewMailProgram p;
  const auto semi = value.find(';');
  // Without ';' the whole value is read as the flag and the command line stays empty; with one,
  // everything after the first ';' is the command line, which may itself contain ';'.
  p.flag = static_cast<int>(leadingInt(value.substr(0, semi)));
  if (semi != std::string_view::npos) p.commandLine = trim(value.substr(semi + 1));
  return p;
}

// E.g. {1, "cmd"} gives "1;cmd", which parses back to the same values; only spaces around the
// command line are lost.
std::string newMailProgramValue(const NewMailProgram& p) { return std::to_string(p.flag) + ";" + p.commandLine; }

}  // namespace ql::checker
