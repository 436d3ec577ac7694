// Cuts a mailbox file into one file per message: OUTDIR/1.eml, 2.eml, ...
// usage: mbox_split [--netscape] MAILBOX OUTDIR
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "importer/mailbox_cutter.h"

int main(int argc, char** argv) {
  // "--netscape" counts only as the first of exactly three arguments. Any other argument count, or
  // another first argument, ends with exit code 2.
  bool netscape = argc == 4 && std::strcmp(argv[1], "--netscape") == 0;
  if (argc != 3 && !netscape) {
    std::fprintf(stderr, "Aufruf: mbox_split [--netscape] Postfachdatei Zielordner\n");
    return 2;
  }
  // The mailbox and the target directory are always the last two arguments.
  std::string source = argv[argc - 2];
  std::string out = argv[argc - 1];
  unsigned long n = 0;
  bool written = true;
  auto rule = netscape ? ql::importer::SeparatorRule::Netscape : ql::importer::SeparatorRule::Unix;
  bool read = ql::importer::cutMailboxFile(source, rule, !netscape, [&](const std::string& mail, std::uint64_t) {
    // n is raised before use, so the first file is 1.eml. Once one write fails, written stays
    // false for every later call.
    std::ofstream file(out + "/" + std::to_string(++n) + ".eml", std::ios::binary);
    file.write(mail.data(), static_cast<std::streamsize>(mail.size()));
    written = written && static_cast<bool>(file);
    return written;
  });
  if (!read || !written) {
    std::fprintf(stderr, "mbox_split: %s nicht lesbar oder Ziel nicht beschreibbar\n", source.c_str());
    return 1;
  }
  // On success, the number of messages written is printed.
  std::printf("%lu\n", n);
  return 0;
}
