// A fresh folder under /tmp for one test, removed with everything in it when
// the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace qvz::test {

class TempFolder {
public:
    // `tag` names the folder, so a folder left by a crashed run says whose it is.
    explicit TempFolder(const std::string& tag) {
        std::string pattern = "/tmp/qvz-" + tag + "-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "cannot make a folder like " << pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace qvz::test
