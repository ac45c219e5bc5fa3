// A fresh temporary directory made the working directory for one test, and
// small helpers to put and read raw file bytes there.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <algorithm>

namespace sleuther_test {

// The static helpers take names relative to the current directory, which belongs to the whole
// process. Two of these objects may therefore be nested but not overlapped, and tests can't share
// a process on parallel threads.
class WorkDir {
 public:
  WorkDir() {
    // mkdtemp writes the new name over the X's in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "sleuther-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~WorkDir() {
    // Step out before the directory is removed. The error_code form keeps a failed removal from
    // throwing out of the destructor.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::string& path() const { return path_; }

  static void Put(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string Get(const std::string& name) {
    // A missing file reads as empty, just like an empty one; Exists tells them apart.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }
  // Every name in the directory, sorted.
  static std::string Listing() {
    std::string names;
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      all.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order. Sorting is by byte, so a dot comes before capitals and
    // capitals before small letters. The last name is followed by a blank too.
    std::sort(all.begin(), all.end());
    for (const auto& n : all) names += n + " ";
    return names;
  }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

}  // namespace sleuther_test
