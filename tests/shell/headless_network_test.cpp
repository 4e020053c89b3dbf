// Headless runs over the network: a movie opened from a loopback address
// renders the same images as the same file opened locally, an address that
// answers 404 fails with one line, variables a movie loads from its server
// reach the host log, and couriers hear their text, a 404 or a refusal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/action_assembler.h"
#include "authoring/movie_writer.h"
#include "format/record_codes.h"
#include "loopback_server.h"
#include "script/names.h"
#include "shell/headless_player.h"
#include "temp_folder.h"
#include "headless_run.h"

namespace qvz {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::LoopbackServer;

// Plays movies from a loopback server through the headless player and judges each run by its exit
// status, error line, images, host log or the requests the server saw. Two of the tests assemble
// their movie from action text, one list per frame, and each test's handler picks the reply by
// request target. Script results come out as host: commands, which the player writes to the log
// that HostLogOf returns. ReadAll gives an empty string for a file it cannot open.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class HeadlessNetworkTest : public ::testing::Test {
protected:
    int Run(PlayerOptions options, std::string& firstError) {
        options.headless = true;
        return test::RunHeadlessFirstLine(options, firstError);
    }
    // Plays `address` headless for `frames` images; the host log's text.
    std::string HostLogOf(const std::string& address, int frames) {
        PlayerOptions options;
        options.movie = address;
        options.frames = frames;
        options.hostLogPath = folder + "/host.log";
        std::string error;
        EXPECT_EQ(Run(options, error), 0) << error;
        return ReadAll(options.hostLogPath);
    }

    // Must stay above folder: members are initialised in order of declaration, and folder takes
    // its path from this one.
    test::TempFolder temp{"headless-net"};
    const std::string folder = temp.Path();
};

// A movie whose frames run the action lists in `actions` in turn, then
// show nothing more up to `frames` frames.
std::string MovieRunning(const std::vector<std::string>& actions, int frames) {
    MovieHeader header;
    header.frameRect = {0, 400, 0, 300};
    MovieWriter writer(header);
    for (int i = 0; i < frames; i++) {
        if (size_t(i) < actions.size()) {
            // The closing end is added here, so a list comes without it and must finish with a
            // newline. Frames past the last list get no action record.
            AssemblyResult assembled = AssembleActions(actions[size_t(i)] + "end\n");
            EXPECT_TRUE(assembled.ok()) << assembled.error;
            writer.Record(TAG_FRAME_ACTIONS, assembled.bytes);
        }
        writer.FrameEnd();
    }
    std::vector<uint8_t> bytes = writer.Finish();
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(HeadlessNetworkTest, AMovieFromAnAddressRendersAsTheLocalFile) {
    const std::string demo = ReadAll("examples/demo.qvz");
    ASSERT_FALSE(demo.empty());
    LoopbackServer server([&](const HttpRequest& request) {
        HttpReply reply;
        if (request.target != "/movies/demo.qvz") reply.status = 404;
        else reply.body = demo;
        reply.dripBytes = 4096;
        return reply;
    });
    const int frames = 6;
    std::string error;
    PlayerOptions local;
    local.movie = "examples/demo.qvz";
    local.frames = frames;
    local.pngPattern = folder + "/local-%02d.png";
    ASSERT_EQ(Run(local, error), 0) << error;
    PlayerOptions remote = local;
    remote.movie = server.Url("/movies/demo.qvz");
    remote.pngPattern = folder + "/remote-%02d.png";
    ASSERT_EQ(Run(remote, error), 0) << error;
    for (int i = 0; i < frames; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "-%02d.png", i);
        std::string image = ReadAll(folder + "/local" + name);
        // Two missing files would compare as equal empty strings, so the local image must hold
        // something first.
        EXPECT_FALSE(image.empty());
        EXPECT_EQ(image, ReadAll(folder + "/remote" + name)) << "image " << i;
    }

    remote.movie = server.Url("/movies/none.qvz");
    EXPECT_EQ(Run(remote, error), 1);
    EXPECT_EQ(error, "qvzplay: cannot read " + remote.movie + ": the transfer failed\n");
}

TEST_F(HeadlessNetworkTest, VariablesFromTheMoviesServerReachTheHostLog) {
    // Frame 0 requests vars.txt, and frame 1 reads greeting and sends it as the host command got.
    // The relative address resolves against /m/main.qvz, so the server sees /m/vars.txt. The log
    // shows a space because %20 is decoded on loading.
    const std::string movie = MovieRunning(
        {std::string("values_load \"vars.txt\" \"") + LEVEL0_NAME + "\"\nurl_open_dynamic 128\n",
         "values_load \"host:got\" \"greeting\"\nvar_read\nurl_open_dynamic 0\n"},
        2);
    LoopbackServer server([&](const HttpRequest& request) {
        HttpReply reply;
        reply.body = request.target == "/m/vars.txt" ? "greeting=hello%20there&n=2" : movie;
        return reply;
    });
    EXPECT_EQ(HostLogOf(server.Url("/m/main.qvz"), 2), "got\thello there\n");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].Header("Referer"), server.Url("/m/main.qvz"));
}


// These helpers return assembler text that works on a stack. Push takes its item as written, so 0
// stays a number; Quoted makes a string but escapes nothing, so its text must hold no quote.
std::string Push(const std::string& item) { return "values_load " + item + "\n"; }
std::string Quoted(const std::string& text) { return Push("\"" + text + "\""); }
std::string Read(const std::string& name) { return Quoted(name) + "var_read\n"; }
std::string ReadMember(const std::string& object, const std::string& member) {
    return object + Quoted(member) + "member_read\n";
}
// A courier in variable `name`, tagged, fetching `address`.
std::string Courier(const std::string& name, const std::string& address) {
    // Values wait on the stack for the step that uses them: the name pushed first is consumed by
    // the var_write after the construction. The 0 and 1 are argument counts, pushed after the
    // arguments they count. The load method's result is stored under name + "Queued", such as
    // refusedQueued.
    return Quoted(name) + Push("0") + Quoted(LOADER_CLASS) + "construct_by_name\nvar_write\n" + Read(name) +
           Quoted("tag") + Quoted(name) + "member_write\n" + Quoted(name + "Queued") + Quoted(address) + Push("1") +
           Read(name) + Quoted(LOADER_LOAD_METHOD) + "method_invoke\nvar_write\n";
}

TEST_F(HeadlessNetworkTest, CouriersHearTheirTextOrTheirFailure) {
    // Every courier reports whenDone(ok) to the host log as
    // "TAG <TAB> ok,greeting,bytesIn,bytesAll".
    std::string self = Read(SELF_MEMBER);
    // The command address is built first, then the text grows above it: ok, then a comma and a
    // member for each loop step. A member without a value adds nothing, so a failure reads no,,,
    // in the log.
    std::string report = Quoted("host:") + ReadMember(self, "tag") + "text_join\n" + Read("ok");
    for (const char* member : {"greeting", BYTES_LOADED_MEMBER, BYTES_TOTAL_MEMBER})
        report += Quoted(",") + "text_join\n" + ReadMember(self, member) + "text_join\n";
    report += "url_open_dynamic 0\n";
    // The report goes on the prototype before the couriers are made, so the three share it and
    // SELF_MEMBER tells them apart.
    std::string frame0 = Read(LOADER_CLASS) + Quoted(PROTOTYPE_MEMBER) + "member_read\n" + Quoted(DONE_METHOD) +
                         "function_declare \"\" \"ok\" {\n" + report + "}\nmember_write\n" +
                         Courier("found", "vars.txt") + Courier("missing", "none.txt") +
                         Courier("refused", "http://127.0.0.2:4000/vars.txt") +
                         Quoted("host:queued") + Read("refusedQueued") + "url_open_dynamic 0\n";
    const std::string movie = MovieRunning({frame0}, 3);
    const std::string vars = "greeting=hi&n=2";
    LoopbackServer server([&](const HttpRequest& request) {
        HttpReply reply;
        if (request.target == "/m/vars.txt") reply.body = vars;
        else if (request.target == "/m/main.qvz") reply.body = movie;
        else reply.status = 404;
        return reply;
    });
    std::string log = HostLogOf(server.Url("/m/main.qvz"), 3);
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        lines.push_back(log.substr(at, end - at));
        at = end + 1;
    }
    // The couriers may finish in any order, so the lines are sorted before comparing.
    std::sort(lines.begin(), lines.end());
    std::string size = std::to_string(vars.size());
    // vars is 15 bytes long, so found reports yes,hi,15,15. The refused load returns no at once
    // and still calls its done method with no.
    EXPECT_EQ(lines, (std::vector<std::string>{"found\tyes,hi," + size + "," + size, "missing\tno,,,",
                                               "queued\tno", "refused\tno,,,"}));
    // These are the movie, vars.txt and none.txt; the refused address names another host and adds
    // no request here.
    EXPECT_EQ(server.Requests().size(), 3u);
}

}  // namespace
}  // namespace qvz
