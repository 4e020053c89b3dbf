// Video export throughput: the demo at 1280x720 (96 images, about 8 s)
// exported to .mp4 by the headless player, rendering included, against the
// ffmpeg program encoding the same images, read as the PNG files of the same
// run, and the run's WAV with the same encoders and settings. Wall time on
// both sides (the encoders run threads of their own); ratio = ours / ffmpeg,
// below 1 means we are faster although we also render. pipeline_ratio sets
// ours against what it replaces: writing PNGs and a WAV, then ffmpeg.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/headless_player.h"
#include "shell/video_encoder.h"
#include "tests/run_program.h"

namespace qvz {
namespace {

constexpr int IMAGES = 96;
constexpr const char* DEMO_RATE = "1000/83";  // the demo's 12 fps as its clock plays it

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ffmpeg's arguments for our settings of `encoder`, for stream kind 'v'
// or 'a'.
// The ffmpeg program's arguments for our encoder and its settings.
void AddEncoderArguments(std::vector<std::string>& arguments, const char* encoder, char kind) {
    arguments.insert(arguments.end(), {std::string("-c:") + kind, encoder});
    for (const EncoderOption* option = VideoEncoderOptions(encoder); option->name; option++)
        arguments.insert(arguments.end(), {std::string("-") + option->name + ":" + kind, option->value});
}

int RunDemo(const std::string& video, const std::string& pngPattern, const std::string& wav) {
    PlayerOptions options;
    options.headless = true;
    options.movie = "examples/demo.qvz";
    options.frames = IMAGES;
    options.width = 1280;
    options.height = 720;
    options.videoPath = video;
    options.pngPattern = pngPattern;
    options.wavPath = wav;
    FILE* quiet = std::fopen("/dev/null", "w");
    int status = RunHeadless(options, quiet);
    std::fclose(quiet);
    return status;
}

void BM_VideoExport720p(benchmark::State& state) {
    char pattern[] = "/tmp/qvz-video-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string folder = pattern;
    // The encoders our export picks for .mp4, to give ffmpeg the same ones.
    std::string error;
    auto probe = VideoEncoder::Open({folder + "/probe.mp4", 16, 16, {12, 1}}, error);
    if (!probe) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The peer reads the same PNG files and WAV and encodes them with the same settings.
    std::vector<std::string> peer = {"ffmpeg", "-v", "error", "-y", "-f", "image2", "-framerate", DEMO_RATE,
                                     "-c:v", "png", "-i", folder + "/png-%03d.png", "-i", folder + "/sound.wav"};
    size_t firstEncoderArgument = peer.size();
    AddEncoderArguments(peer, probe->VideoEncoderName(), 'v');
    peer.insert(peer.end(), {"-pix_fmt", "yuv420p"});
    AddEncoderArguments(peer, probe->SoundEncoderName(), 'a');
    std::string encoders;
    for (size_t i = firstEncoderArgument; i < peer.size(); i++) encoders += " " + peer[i];
    peer.push_back(folder + "/peer.mp4");
    probe.reset();
    double ours = 0, pngs = 0, theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (RunDemo(folder + "/ours.mp4", "", "") != 0) {
            state.SkipWithError("the demo did not export (run from the project folder)");
            break;
        }
        ours += Seconds(start);
        start = std::chrono::steady_clock::now();
        RunDemo("", folder + "/png-%03d.png", folder + "/sound.wav");
        pngs += Seconds(start);
        start = std::chrono::steady_clock::now();
        if (test::RunProgram(peer).status != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        theirs += Seconds(start);
    }
    std::filesystem::remove_all(folder);
    double n = double(state.iterations());
    state.counters["export_fps"] = IMAGES * n / ours;
    state.counters["ffmpeg_fps"] = IMAGES * n / theirs;
    state.counters["ratio"] = ours / theirs;
    state.counters["pipeline_ratio"] = ours / (pngs + theirs);
    state.SetLabel(encoders);
}
BENCHMARK(BM_VideoExport720p)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace qvz
