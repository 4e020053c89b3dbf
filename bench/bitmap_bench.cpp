// Bitmap throughput: decoding a 1024 x 1024 JPEG and lossless image against
// the JPEG library and zlib decoding the same data alone (timed in the same
// iteration; ratio = ours / library), megapixels per second of each sampler
// kind with and without a colour lookup table, of the direct samplers, and of
// the span writer and solid painter of every destination format.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "format/record_codes.h"
#include "geom/color.h"
#include "render/bitmap_decode.h"
#include "render/bitmap_pixel_formats.h"
#include "render/bitmap_sampler.h"
#include "render/dither_pattern.h"
#include "render/palette_record.h"
#include "tests/render/bitmap_fixtures.h"

namespace qvz {
namespace {

// Times bitmap decoding, sampling and writing. The two decode cases run our decoder and the
// library in turn inside one iteration, sum their clock times separately and report them as
// counters. The other cases prepare images, tables and palettes before the loop, then process ROWS
// rows of ROW pixels per iteration in one reused row buffer and report a pixel rate. Test pictures
// are generated from fixed formulas, so runs work on the same data.
constexpr int SIDE = 1024;
constexpr int32_t ROW = 1024;  // pixels per sampled or written row
constexpr int32_t ROWS = 256;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A photo-like test picture: smooth gradients with some texture.
test::Bytes Picture() {
    test::Bytes rgb;
    rgb.reserve(size_t(SIDE) * SIDE * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            noise = noise * 1103515245u + 12345u;
            // The top four bits give a noise of 0 to 15. Added to a gradient that reaches 255 it
            // can wrap: 255 + 15 is stored as 14.
            uint8_t n = uint8_t(noise >> 28);
            rgb.insert(rgb.end(), {uint8_t(x / 4 + n), uint8_t(y / 4 + n), uint8_t((x + y) / 8 + n)});
        }
    return rgb;
}

// Encoded on the first call and kept. The decode case makes that call while building its record,
// so encoding stays out of the timing.
const test::Bytes& JpegData() {
    static const test::Bytes jpeg = test::EncodeJpeg(Picture(), SIDE, SIDE, JCS_RGB, 3, 85);
    return jpeg;
}

// Writes packed RGB rows into out, which must already hold width * height * 3 bytes, as it is not
// resized here.
void LibraryDecode(const test::Bytes& jpeg, std::vector<uint8_t>& out) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    // Must stand between the header read, which sets a default output colour space, and the start
    // of decompression, which acts on it.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out anew on
        // each pass.
        JSAMPROW row = out.data() + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

void BM_DecodeJpeg1024(benchmark::State& state) {
    test::Bytes record = test::BitmapRecord(TAG_BITMAP_JPEG_OWN_TABLES, JpegData());
    std::vector<uint8_t> plain(size_t(SIDE) * SIDE * 3);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        BitmapImage image;
        DecodeBitmap({record.data(), 0, int32_t(record.size()), nullptr}, image);
        benchmark::DoNotOptimize(image.pixels);
        // The release lies inside the timed part, so our figure includes allocating and freeing
        // the image, while the library writes into a buffer allocated once.
        ReleaseBitmapImage(image);
        ours += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        LibraryDecode(JpegData(), plain);
        benchmark::DoNotOptimize(plain.data());
        peer += SecondsSince(start);
    }
    double n = double(state.iterations());
    state.counters["ms"] = ours * 1e3 / n;
    state.counters["library_ms"] = peer * 1e3 / n;
    // A ratio above 1 means our decoder took longer than the library.
    state.counters["ratio_vs_library"] = ours / peer;
}
// The time the framework prints covers both decoders together; the counters hold the separate
// figures.
BENCHMARK(BM_DecodeJpeg1024)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DecodeLossless1024(benchmark::State& state) {
    test::Bytes argb;
    argb.reserve(size_t(SIDE) * SIDE * 4);
    test::Bytes rgb = Picture();
    // Puts an alpha byte of 255 before each RGB triple, making four bytes a pixel.
    for (size_t i = 0; i < rgb.size(); i += 3) argb.insert(argb.end(), {255, rgb[i], rgb[i + 1], rgb[i + 2]});
    test::Bytes z = test::Compress(argb);
    test::Bytes record = test::BitmapRecord(TAG_BITMAP_ZLIB_ALPHA, test::LosslessBody(5, SIDE, SIDE, 0, z));
    std::vector<uint8_t> plain(argb.size());
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        BitmapImage image;
        DecodeBitmap({record.data(), 0, int32_t(record.size()), nullptr}, image);
        benchmark::DoNotOptimize(image.pixels);
        ReleaseBitmapImage(image);
        ours += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        // uncompress takes the buffer's capacity in size and overwrites it with the length
        // produced, so it is set again for each run.
        uLongf size = uLongf(plain.size());
        uncompress(plain.data(), &size, z.data(), uLong(z.size()));
        benchmark::DoNotOptimize(plain.data());
        peer += SecondsSince(start);
    }
    double n = double(state.iterations());
    state.counters["ms"] = ours * 1e3 / n;
    state.counters["zlib_ms"] = peer * 1e3 / n;
    state.counters["ratio_vs_zlib"] = ours / peer;
}
BENCHMARK(BM_DecodeLossless1024)->Unit(benchmark::kMillisecond)->Iterations(10);

// A 256 x 256 opaque image of each sampled format.
struct SampledImages {
    // Indexed by image format. The constructor fills three of the entries, and the benchmark
    // arguments must select among those.
    BitmapImage images[6];
    SampledImages() {
        for (int32_t f : {IMAGE_INDEX8, IMAGE_RGB555, IMAGE_BGRA32}) {
            CreateBitmapImage(images[f], f, 256, 256);
            BitmapImage& im = images[f];
            // i * 7 alone repeats every 256 bytes; the slow i / 251 term shifts the pattern along
            // the image.
            for (int32_t i = 0; i < im.rowStride * im.height; ++i) im.pixels[i] = uint8_t(i * 7 + i / 251);
            if (im.colorTable)
                for (uint32_t k = 0; k < 256; ++k) im.colorTable->entries[k] = PackBGRA(k, 255 - k, k / 2, 255);
        }
    }
};

const SampledImages& Images() {
    static const SampledImages images;
    return images;
}

// Args: image format, clipped, smoothed, with lookup table.
void BM_SampleSpan(benchmark::State& state) {
    const BitmapImage& image = Images().images[state.range(0)];
    uint32_t type = state.range(1) ? BITMAP_FILL_CLIPPED : 0;
    // Scales and rotates, so both source coordinates change with every pixel. A row spans about
    // 438 source pixels across an image 256 wide, and so runs beyond its edge.
    Matrix inverse{FIXED_ONE * 3 / 7, FIXED_ONE / 9, -FIXED_ONE / 11, FIXED_ONE * 2 / 5, -40 << 16, 17 << 16};
    ColorLookupTable table;
    ColorTransform ct;
    ct.alphaMul = 200;
    ct.redAdd = 20;
    // Must follow the changes to the fields and precede the building of the table, so that the
    // flags describe the values set above.
    ColorTransformUpdateFlags(ct);
    BuildColorLookupTable(ct, false, table);
    BitmapSampling s = MakeBitmapSampling(image, inverse, type, state.range(2) != 0, state.range(3) ? &table : nullptr);
    std::vector<RenderColor> span(ROW);
    for (auto _ : state)
        for (int32_t y = 0; y < ROWS; ++y) {
            SampleBitmapSpan(s, 0, ROW, y, span.data());
            benchmark::DoNotOptimize(span.data());
        }
    // 1024 * 256 gives 262144 pixels per iteration; kIsRate divides the total by the elapsed time.
    double pixels = double(state.iterations()) * ROW * ROWS;
    state.counters["Mpixel_per_s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleSpan)
    ->ArgNames({"format", "clipped", "smooth", "lookup"})
    ->ArgsProduct({{3, 4, 5}, {0, 1}, {0, 1}, {0, 1}});

// Holds one palette record for the length of a benchmark. It must not be copied, since each copy's
// destructor would release the same record.
struct Palette8 {
    PaletteRecord* record;
    Palette8() {
        uint32_t colors[256];
        // DefaultPaletteColors fills colors and returns the count while the arguments are
        // evaluated, so the array is ready when the outer call starts.
        record = AcquirePaletteRecord(colors, DefaultPaletteColors(8, colors));
    }
    ~Palette8() { ReleasePaletteRecord(record); }
};

// Args: destination format, image format.
void BM_DirectSampler(benchmark::State& state) {
    const BitmapImage& image = Images().images[state.range(1)];
    Matrix inverse{FIXED_ONE / 2, 0, 0, FIXED_ONE / 2, 0, 0};
    BitmapSampling s = MakeBitmapSampling(image, inverse, 0, false, nullptr);
    // The loop calls the result outright, so every pair of formats listed below needs a direct
    // sampler.
    DirectSamplerFn direct = ChooseDirectSampler(s, int32_t(state.range(0)), 1);
    Palette8 palette;
    std::vector<uint8_t> row(ROW * 4);
    SpanTarget target;
    target.row = row.data();
    target.palette = palette.record;
    for (auto _ : state)
        for (int32_t y = 0; y < ROWS; ++y) {
            // The row number moves on while the target memory stays the same, so patterns that
            // depend on the row still vary.
            target.pixelRow = y;
            direct(s, target, 0, ROW, y);
            benchmark::DoNotOptimize(row.data());
        }
    double pixels = double(state.iterations()) * ROW * ROWS;
    state.counters["Mpixel_per_s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectSampler)
    ->ArgNames({"dest", "image"})
    ->ArgsProduct({{3, 4, 5, 7}, {3, 4, 5}});

// Args: destination format, span mode (palette formats).
void BM_WriteSpan(benchmark::State& state) {
    int32_t format = int32_t(state.range(0));
    Palette8 palette;
    std::vector<RenderColor> span(ROW);
    for (int32_t i = 0; i < ROW; ++i)
        span[size_t(i)] = {uint16_t(i & 255), uint16_t((i * 3) & 255), uint16_t((i * 7) & 255), 255};
    std::vector<uint8_t> row(ROW * 4);
    ErrorDiffusionRows rows;
    PrepareErrorRows(rows, ROW + 2);
    SpanTarget target;
    target.row = row.data();
    target.palette = palette.record;
    target.spanMode = int32_t(state.range(1));
    target.diffusion = &rows;
    for (auto _ : state)
        for (int32_t y = 0; y < ROWS; ++y) {
            target.pixelRow = y;
            // Comes before every written row, in all modes, so its cost is part of each figure.
            AdvanceErrorRows(rows);
            PIXEL_FORMATS[format].write(target, 0, ROW, span.data());
            benchmark::DoNotOptimize(row.data());
        }
    ReleaseErrorRows(rows);
    double pixels = double(state.iterations()) * ROW * ROWS;
    state.counters["Mpixel_per_s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteSpan)
    ->ArgNames({"format", "mode"})
    ->Args({0, 1})->Args({1, 1})->Args({2, 1})
    ->Args({3, 0})->Args({3, 1})->Args({3, 2})
    ->Args({4, 1})->Args({5, 1})->Args({6, 1})->Args({7, 1})->Args({8, 1});

// Args: destination format. A solid colour between palette colours.
void BM_SolidPaint(benchmark::State& state) {
    int32_t format = int32_t(state.range(0));
    Palette8 palette;
    PatternBlock block;
    // Built once outside the loop, so the figure covers painting without the search for a pattern.
    BuildPatternBlock(format, {30, 140, 77, 255}, palette.record, 0, block);
    std::vector<uint8_t> row(ROW * 4);
    SpanTarget target;
    target.row = row.data();
    for (auto _ : state)
        for (int32_t y = 0; y < ROWS; ++y) {
            target.pixelRow = y;
            // Neither end, 3 or 1021, falls on a multiple of eight pixels. The span is 1018 pixels
            // long, which is the ROW - 6 in the rate below.
            SOLID_PAINTERS[format](block, target, 3, ROW - 3);
            benchmark::DoNotOptimize(row.data());
        }
    double pixels = double(state.iterations()) * (ROW - 6) * ROWS;
    state.counters["Mpixel_per_s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SolidPaint)->ArgName("format")->DenseRange(0, 8);

}  // namespace
}  // namespace qvz
