#pragma once
// The entries of a directory as the importers' discovery needs them. Names are in the system's
// narrow code page; each platform lists in its own way (folder_listing_posix.cpp, _win.cpp).
#include <string>
#include <vector>

namespace ql::importer {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

struct DirEntry {
  std::string name;
  bool directory = false;
};

// Every entry but "." and "..", sorted by name; none for a directory that cannot be read.
std::vector<DirEntry> listDirectory(const std::string& dir);

}  // namespace ql::importer
