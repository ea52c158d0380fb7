#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace vs3::host {

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempFolder {
    std::filesystem::path path;

    TempFolder() {
        std::random_device random;
        path = std::filesystem::temp_directory_path() /
               ("vs3-host-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

}  // namespace vs3::host
