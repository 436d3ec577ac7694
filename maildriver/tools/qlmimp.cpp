// qlmimp: runs ImportMail on one raw message file, for users and for tests.
//   qlmimp [-u Benutzerordner] [-t Temp-Ordner] [-k Konto] [-s Status] [-e Endung] [-d]
//          Maildatei Zielordner Anlagenordner
// Prints the name of the new mail file; on failure the driver's error text, exit code 1.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "maildriver/system_import.h"

namespace {

// The tool's texts, in code page 1252.
constexpr const char* kUsage =
    "Aufruf: qlmimp [Optionen] Maildatei Zielordner Anlagenordner\n"
    "Speichert eine Mail (RFC 822) als Quillo-Maildatei im Zielordner, ihre Anlagen im Anlagenordner,\n"
    "und gibt den Namen der neuen Maildatei aus.\n"
    "  -u Ordner   Benutzerordner mit codew.lst (Vorgabe: Zielordner)\n"
    "  -t Ordner   Ordner f\xfcr tempor\xe4re Dateien (Vorgabe: Anlagenordner)\n"
    "  -k Konto    Name des Kontos\n"
    "  -s Zahl     zus\xe4tzliche Statusbits (2 = gelesen)\n"
    "  -e Endung   Endung der Maildatei (Vorgabe: new)\n"
    "  -d          Datum der Mail als Speicherdatum\n";
constexpr const char* kErrorPrefix = "Fehler: ";
constexpr const char* kBadNumber = "Keine Zahl: ";

// Prints the usage text to stderr and gives exit code 2, which is kept apart from the 1 used for a
// failed import.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

std::string withSeparator(std::string dir) {
  // A separator is added only when one is missing: a backslash if the path already contains one,
  // otherwise "/". So "C:\mail" gives "C:\mail\", "/tmp/x" gives "/tmp/x/", and "" stays "".
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += dir.find('\\') != std::string::npos ? '\\' : '/';
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  ql::mail::ImportRequest request;
  std::string positional[3];
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Any two-character "-x" other than -d consumes the next argument as its value. A missing
    // value or an unknown letter ends in usage.
    if (a.size() == 2 && a[0] == '-' && a != "-d") {
      if (i + 1 >= argc) return usage();
      std::string value = argv[++i];
      switch (a[1]) {
        // Only -u gets a separator appended; the -t value is stored as given.
        case 'u': request.dirUser = withSeparator(value); break;
        case 't': request.dirTemp = value; break;
        case 'k': request.account = value; break;
        case 'e': request.fileExt = value; break;
        case 's': {
          char* end = nullptr;
          long n = std::strtol(value.c_str(), &end, 10);
          // The whole value must be a number: "2" passes, while "" and "2x" end with the error
          // text and exit code 2.
          if (value.empty() || *end) {
            std::fprintf(stderr, "%s%s%s\n", kErrorPrefix, kBadNumber, value.c_str());
            return 2;
          }
          request.addState = static_cast<std::int32_t>(n);
          break;
        }
        default: return usage();
      }
    } else if (a == "-d") {
      // -d sets the flag that stores the mail's own date as the save date, matching the usage
      // text.
      request.reserved = "1";
    } else if (count < 3) {
      positional[count++] = std::string(a);
    } else {
      // A fourth positional argument is an error.
      return usage();
    }
  }
  if (count != 3) return usage();
  request.sourceFile = positional[0];
  request.dirDest = positional[1];
  request.dirAttach = positional[2];
  // Defaults: the user folder is the destination with a separator, and the temp folder is the
  // attachment folder as given.
  if (request.dirUser.empty()) request.dirUser = withSeparator(request.dirDest);
  if (request.dirTemp.empty()) request.dirTemp = request.dirAttach;

  // On success the driver's text is the new file's name, printed to stdout with exit code 0.
  const ql::mail::ImportOutcome outcome = ql::mail::importMailOnThisSystem(request);
  if (!outcome.ok) {
    std::fprintf(stderr, "%s%s\n", kErrorPrefix, outcome.text.c_str());
    return 1;
  }
  std::printf("%s\n", outcome.text.c_str());
  return 0;
}
