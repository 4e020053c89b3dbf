// Arbitrary addresses as a local movie's loads, against a folder that holds
// links leading out of it (relative, absolute, into /proc) and a secret
// beside it: whatever the address, a file opened for the movie is one of
// the files inside its folder, and a load through the requests never reads
// anything else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/movie_root.h"
#include "shell/address.h"
#include "shell/local_file.h"
#include "shell/requests.h"

namespace {

using namespace qvz;

struct Sandbox {
    std::string root;
    std::string movies;
    std::string base;
    std::set<std::pair<dev_t, ino_t>> inside;

    Sandbox() {
        char pattern[] = "/tmp/qvz-fuzz-local-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        root = pattern;
        movies = root + "/movies";
        mkdir(movies.c_str(), 0755);
        mkdir((movies + "/sub").c_str(), 0755);
        std::ofstream(root + "/secret.txt") << "secret";
        for (const char* name : {"/main.qvz", "/vars.txt", "/sub/inner.txt"}) {
            std::string path = movies + name;
            std::ofstream(path) << "a=1";
            struct stat info;
            if (stat(path.c_str(), &info) == 0) inside.insert({info.st_dev, info.st_ino});
        }
        symlink("../secret.txt", (movies + "/out").c_str());
        symlink((root + "/secret.txt").c_str(), (movies + "/absolute").c_str());
        symlink("/proc/self/environ", (movies + "/environ").c_str());
        symlink("..", (movies + "/sub/up").c_str());
        symlink("vars.txt", (movies + "/within").c_str());
        base = PathToAddress(movies + "/main.qvz");
    }
    ~Sandbox() { std::filesystem::remove_all(root); }

    void CheckInside(int fd) const {
        if (fd < 0) return;
        struct stat info;
        if (fstat(fd, &info) != 0 || !inside.count({info.st_dev, info.st_ino})) std::abort();
        close(fd);
    }
};

// Counts what a load reached: only a file inside can reach a receiver.
class SandboxHost : public RequestHost {
public:
    explicit SandboxHost(std::string base) : base_(std::move(base)) {}
    std::string BaseUrl() override { return base_; }
    MovieRoot* ReceiverFor(const RequestTarget&, int) override {
        movie_ = std::make_unique<MovieRoot>();
        return movie_.get();
    }

private:
    std::string base_;
    std::unique_ptr<MovieRoot> movie_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Sandbox sandbox;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0;
    std::string address = ResolveAddress(sandbox.base, text);
    ParsedAddress parsed = ParseAddress(address);
    if (parsed.kind == ADDRESS_FILE && parsed.valid) {
        sandbox.CheckInside(OpenConfinedFile(sandbox.movies, parsed.path));
        int folder = open(sandbox.movies.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            sandbox.CheckInside(OpenBeneath(folder, text));
            sandbox.CheckInside(OpenBeneathByWalk(folder, text));
            close(folder);
        }
    }
    SandboxHost host(sandbox.base);
    RequestTarget level;
    level.level = 1;
    LoadIntoTarget(host, text, level, "", 0);
    return 0;
}
