// The import side of the benchmark: runs the driver's import over each message, as qlmimp
// does, and removes the stored files again before the next one.
//   import_bench OUTDIR REPEAT FILE...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "maildriver/system_import.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: import_bench OUTDIR REPEAT FILE...\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path out = argv[1];
  ql::mail::ImportRequest request;
  for (const char* d : {"in", "attach", "temp"}) fs::create_directories(out / d);
  request.dirUser = (out / "in").string() + "/";
  request.dirDest = (out / "in").string();
  request.dirAttach = (out / "attach").string();
  request.dirTemp = (out / "temp").string();
  request.account = "Bench";
  const int repeat = std::atoi(argv[2]);
  int failed = 0;
  for (int r = 0; r < repeat; ++r) {
    for (int i = 3; i < argc; ++i) {
      request.sourceFile = argv[i];
      if (!ql::mail::importMailOnThisSystem(request).ok) ++failed;
      for (const char* d : {"in", "attach"})
        for (const auto& e : fs::directory_iterator(out / d)) fs::remove(e.path());
    }
  }
  std::printf("import: %d failed\n", failed);
  return 0;
}
