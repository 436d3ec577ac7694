/*
 * Gives each test its own folder under the system temp directory, named from its suite and test,
 * emptied when constructed and removed when destroyed. Construct it only while a test runs, as the
 * name comes from the current test's info.
 */
#pragma once
// A fresh folder per test, removed afterwards; paths handed out end with a separator, as the
// modules hold directory names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace ql::transport::testing {

class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("qltransport-") + info->test_suite_name() + "-" + info->name();
    // Parameterized names contain '/', as in "Suite/Name/0"; replacing it keeps the folder one
    // level deep.
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    // Clears leftovers from an earlier run of the same test.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // Owner permissions are restored first so remove_all can enter a folder a test made read-only;
    // errors go to ec.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::string dir() const { return path_.string() + "/"; }
  std::string file(std::string_view name) const { return dir() + std::string(name); }

  void write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace ql::transport::testing
