/*
 * Gives each test its own directory under the system temp folder, named from the process id and a
 * per-process counter. The constructor wipes and creates it, and the destructor removes it. Files
 * are named relative to path(), and write, read and exists are thin helpers over that path.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vs3 {

// A fresh folder for one test, removed afterwards. path() ends with a separator, as the
// preference folder does.
class TempFolder {
  public:
    TempFolder() {
        // The static counter keeps folders in one process apart (vs3-test-<pid>-1, then -2);
        // remove_all clears a leftover with the same name before it is recreated.
        static int counter = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("vs3-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~TempFolder() {
        // Owner permissions are added back first so a test that made the folder unwritable does
        // not block its removal; the error_code overloads keep the destructor from throwing.
        std::error_code error;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(folder_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return folder_.string() + "/"; }
    std::string path(const std::string& name) const { return path() + name; }

    void write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  private:
    std::filesystem::path folder_;
};

}  // namespace vs3
