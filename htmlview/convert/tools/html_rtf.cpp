// Converts an HTML file into an RTF file (pictures from the HTML file's folder).
// usage: html_rtf IN.html OUT.rtf
#include <cstdio>

#include "htmlview/convert/convert_files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: html_rtf IN.html OUT.rtf\n");
    return 2;
  }
  return ql::htmlview::convertHtmlFileToRtf(argv[1], argv[2]) ? 0 : 1;
}
