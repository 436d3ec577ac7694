// qlimport.exe: the import wizard; with "/source=" the same import without a window, for
// scripts: qlimport /mailer=9 /source="C:\Mail\Inbox.mbx" /folder=1 [/direction=1]
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "importer/wizard/wizard_win.h"

namespace {

// The command line's arguments, a quoted part keeping its blanks.
std::vector<std::string> arguments(const char* line) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false, any = false;
  // A quote switches quoting on or off and stays in the argument, so /source="C:\My Mail\a.mbx"
  // stays one argument with its quotes after the "=".
  for (const char* p = line; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      current += '"';
      // Setting any here makes "" a two-character argument rather than nothing.
      any = true;
    } else if ((*p == ' ' || *p == '\t') && !quoted) {
      // A run of blanks produces no empty arguments.
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += *p;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

bool option(const std::string& arg, const char* name, std::string& value) {
  const std::string prefix = std::string("/") + name + "=";
  // The prefix "/name=" is compared without regard to case, so "/MAILER=9" gives "9"; an empty
  // value is accepted.
  if (arg.size() < prefix.size() || _strnicmp(arg.c_str(), prefix.c_str(), prefix.size()) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  std::string source, mailer = "9", folder = "1", direction = "0", log;
  for (const std::string& arg : arguments(commandLine ? commandLine : "")) {
    // Every argument must match one option, and a repeated option overwrites the earlier value.
    // Anything else shows the usage and exits with 2.
    if (!option(arg, "source", source) && !option(arg, "mailer", mailer) && !option(arg, "folder", folder) &&
        !option(arg, "direction", direction) && !option(arg, "log", log)) {
      MessageBoxA(nullptr,
                  "Aufruf: qlimport [/mailer=Nummer /source=\"Datei\" /folder=Nummer [/direction=0|1] [/log=Datei]]",
                  "Import-Manager", MB_OK | MB_ICONERROR);
      return 2;
    }
  }
  if (source.empty()) return ql::importer::wizard::runWizard(instance, show);
  // A bare path is wrapped in quotes; one that already starts with a quote is passed on as given.
  if (source.front() != '"') source = "\"" + source + "\"";
  std::string report;
  // atoi turns text that is not a number into 0, so /mailer=x reaches Importer::run's default
  // case.
  const int rc = ql::importer::wizard::runScripted(std::atoi(mailer.c_str()), source, std::atoi(folder.c_str()),
                                                   std::atoi(direction.c_str()), report);
  if (!log.empty()) {
    // A quoted log name loses its first and last character.
    if (log.front() == '"') log = log.substr(1, log.size() - 2);
    // Binary mode writes the report's \r\n endings unchanged. If the file cannot be opened, no log
    // is written and the exit code stays the same.
    if (FILE* f = std::fopen(log.c_str(), "wb")) {
      std::fputs(report.c_str(), f);
      std::fclose(f);
    }
  }
  return rc;
}
