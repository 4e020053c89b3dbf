// Sets TZ (and has the C library read it) for the rest of a test, and puts
// the previous zone back when the test ends, also when it fails half-way.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace qvz {

class ZoneForThisTest {
public:
    explicit ZoneForThisTest(const char* zone) {
        const char* old = std::getenv("TZ");
        hadZone_ = old != nullptr;
        if (old) oldZone_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneForThisTest() {
        if (hadZone_)
            setenv("TZ", oldZone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneForThisTest(const ZoneForThisTest&) = delete;
    ZoneForThisTest& operator=(const ZoneForThisTest&) = delete;

private:
    bool hadZone_ = false;
    std::string oldZone_;
};

}  // namespace qvz
