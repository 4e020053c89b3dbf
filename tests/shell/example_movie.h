// Helpers of the tests that play an example movie headless: compiling its
// source (with the action assembler) into a fresh folder, and reading a
// pixel of a written image.
#pragma once

#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/assembler_syntax.h"
#include "authoring/source_compiler.h"

namespace qvz {

// 0xRRGGBB, or 0xDEADBEEF when the image cannot be read.
inline uint32_t PixelOf(const std::string& path, int x, int y) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return 0xDEADBEEF;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    uint32_t width = image.width;
    png_image_free(&image);
    if (!ok) return 0xDEADBEEF;
    const uint8_t* p = &pixels[(size_t(y) * width + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Compiles examples/NAME.qvzs into FOLDER/NAME.qvz in a new temporary
// folder, whose path goes to `folder`.
inline void CompileExample(const std::string& name, std::string& folder) {
    std::ifstream in("examples/" + name + ".qvzs");
    ASSERT_TRUE(in);
    std::ostringstream source;
    source << in.rdbuf();
    std::vector<uint8_t> movie;
    SourceError error;
    AssemblerSyntax actions;
    CompileOptions compile;
    compile.actions = &actions;
    ASSERT_TRUE(CompileMovieSource(source.str(), compile, movie, error)) << error.line << ": " << error.message;
    char pattern[] = "/tmp/qvz-example-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    std::ofstream(folder + "/" + name + ".qvz", std::ios::binary)
        .write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
}

}  // namespace qvz
