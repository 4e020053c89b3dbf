// Handing an address to the desktop's default handler (the browser for web
// pages). The window launches through the desktop; a headless run or a
// test records what it was asked to open.
#pragma once

#include <string>
#include <vector>

namespace qvz {

class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens one address as one argument of the handler; true when started.
    virtual bool OpenAddress(const std::string& address) = 0;
};

class RecordingLauncher : public Launcher {
public:
    bool OpenAddress(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
    std::vector<std::string> opened;
};

}  // namespace qvz
