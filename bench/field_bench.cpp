// Edit text field benchmarks, each timed against a plain peer in the same
// iteration (ratio = ours / peer): 64 KB of text set into a word-wrapped
// field in outline and in device mode against a greedy line breaker over
// the same bytes; one character inserted at the start of a 5,000-character
// paragraph against that breaker re-breaking the paragraph; drawing 50 lines
// in outline mode and rasterizing them against cairo showing the same lines;
// and parsing and generating 64 KB of markup with 2,000 tags against
// libxml2's HTML parser reading the same markup.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <chrono>
#include <string>
#include <vector>

#include "render/device_bitmap.h"
#include "render/rasterizer.h"
#include "tests/text/field_fixture.h"
#include "text/markup_field.h"

namespace qvz {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both times arrive as seconds summed over all iterations, so the millisecond counters divide by
// the iteration count: 0.5 s over 100 iterations shows as 5 ms. The ratio divides sum by sum,
// where the count cancels out.
void Report(benchmark::State& state, double ours, double peer, const char* peerName) {
    double n = double(state.iterations());
    state.counters["ms"] = ours * 1e3 / n;
    state.counters[std::string(peerName) + "_ms"] = peer * 1e3 / n;
    state.counters["ratio_vs_" + std::string(peerName)] = ours / peer;
}

// Words of 1 to 9 letters and spaces, 64 KB.
std::string Words(size_t size) {
    // The seed is fixed, so every call yields the same text and a shorter result is a prefix of a
    // longer one. The unsigned arithmetic wraps modulo 2^32 by definition. The first step gives
    // 3429651764, whose higher bits choose seven letters 'f' and then a space.
    std::string text;
    uint32_t seed = 7;
    while (text.size() < size) {
        seed = seed * 1103515245u + 12345u;
        text.append(1 + (seed >> 16) % 9, char('a' + (seed >> 8) % 26));
        text += ' ';
    }
    // The loop stops after the word that reaches the size, up to 9 bytes too far, so the last word
    // may be cut here.
    text.resize(size);
    return text;
}

// The peer: greedy breaking after spaces at a fixed advance per byte.
size_t BreakLines(const std::string& text, int32_t advance, int32_t width) {
    size_t lines = 0, start = 0;
    while (start < text.size()) {
        // Width must be at least one advance: fit is then 1 or more, and each turn moves start
        // forward. An empty text never enters the loop and counts 0 lines.
        size_t fit = size_t(width / advance), end = start + fit;
        if (end >= text.size()) {
            ++lines;
            break;
        }
        // Searching back from the last byte that fits finds the space to break after, which stays
        // on this line. A space before the line or at its first byte is refused, and the word is
        // then cut at the full width. With room for 8 bytes, "aaaa bbbb cccc" breaks at 5 and 10
        // and gives 3 lines.
        size_t cut = text.rfind(' ', end - 1);
        end = cut != std::string::npos && cut >= start + 1 ? cut + 1 : end;
        // Each line except the last is copied into storage of its own, and handing its address to
        // DoNotOptimize keeps the compiler from dropping that work.
        std::vector<char> line(text.begin() + long(start), text.begin() + long(end));
        benchmark::DoNotOptimize(line.data());
        start = end;
        ++lines;
    }
    return lines;
}

EditFieldRecord WrappedRecord(bool outlines) {
    EditFieldRecord record = test::MonoRecord(EDIT_WORD_WRAP | EDIT_MULTILINE);
    if (!outlines) record.flags &= ~EDIT_OUTLINES;
    return record;
}

void SetText(benchmark::State& state, bool outlines) {
    std::string text = Words(65536);
    test::MonoFontHost host;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // Built anew for every iteration and before the clock starts, so each SetFieldText works
        // on a field that has had no text set, and construction is in neither sum. The library's
        // own time column does cover it, along with the peer.
        EditText field(Rect{0, 20000, 0, 20000}, WrappedRecord(outlines), &host);
        auto start = Clock::now();
        field.SetFieldText(text.c_str());
        ours += SecondsSince(start);
        // Read after our time has been added and before the peer's clock starts, so it counts for
        // neither side.
        benchmark::DoNotOptimize(field.LineCount());
        start = Clock::now();
        benchmark::DoNotOptimize(BreakLines(text, test::MONO_ADVANCE, 20000));
        peer += SecondsSince(start);
    }
    Report(state, ours, peer, "breaker");
}

void BM_SetText64KOutline(benchmark::State& state) { SetText(state, true); }
void BM_SetText64KDevice(benchmark::State& state) { SetText(state, false); }
BENCHMARK(BM_SetText64KOutline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetText64KDevice)->Unit(benchmark::kMillisecond);

void BM_InsertAtParagraphStart(benchmark::State& state) {
    std::string text = Words(5000);
    test::MonoFontHost host;
    EditText field(Rect{0, 20000, 0, 20000}, WrappedRecord(true), &host);
    field.SetFieldText(text.c_str());
    const uint16_t x = 'x';
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // Puts the insertion point back at the very start, outside the timed part, because the
        // previous turn's edit may have moved it.
        field.SetSelection(0, 0, true);
        auto start = Clock::now();
        field.InsertChars(&x, 1, false);
        ours += SecondsSince(start);
        // Takes the inserted character out again, untimed, so that every iteration inserts into
        // the same 5,000 characters instead of a growing paragraph.
        field.DeleteRange(0, 1);
        start = Clock::now();
        // The peer's time includes building the new 5,001-byte string as well as breaking it.
        benchmark::DoNotOptimize(BreakLines("x" + text, test::MONO_ADVANCE, 20000));
        peer += SecondsSince(start);
    }
    Report(state, ours, peer, "breaker");
}
BENCHMARK(BM_InsertAtParagraphStart)->Unit(benchmark::kMicrosecond);

// 50 lines of 40 characters in a field 400 x 600 pixels, at 4 x 4
// supersampling.
class FieldShown : public test::MonoFontHost {
public:
    // Scales 20 field units to one pixel and each pixel to 4 samples: the field's width of 8000
    // becomes 1600 samples, or 400 pixels. The multiplication has to come before the division,
    // since 4 / 20 in integers would be 0.
    bool FieldMatrix(const EditText&, Matrix* matrix) const override {
        *matrix = Matrix{4 * FIXED_ONE / 20, 0, 0, 4 * FIXED_ONE / 20, 0, 0};
        return true;
    }
};

void BM_Draw50Lines(benchmark::State& state) {
    FieldShown host;
    EditFieldRecord record = test::MonoRecord(EDIT_MULTILINE);
    // At 20 units to the pixel this is 12 pixels, the size and line step given to cairo below; 50
    // such lines fill the 600 pixels of height.
    record.fontHeight = 240;
    EditText field(Rect{0, 8000, 0, 12000}, record, &host);
    std::string text, line = Words(40);
    for (int32_t i = 0; i < 50; ++i) text += line + "\n";
    field.SetFieldText(text.c_str());
    DeviceBitmap bitmap;
    CreateDeviceBitmap(bitmap, FORMAT_32, 400, 600, false);
    Rasterizer rasterizer;
    // The 4 here, the 4 in FieldMatrix and the 4 passed to RasterizeField are the same
    // supersampling factor and must change together.
    rasterizer.AttachTarget(&bitmap, nullptr, 4);
    RenderPools pools;
    pools.rasterizer = &rasterizer;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 600);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        test::RasterizeField(field, pools, rasterizer, 4);
        ours += SecondsSince(start);
        start = Clock::now();
        cairo_t* cr = cairo_create(surface);
        cairo_set_font_size(cr, 12);
        for (int32_t i = 0; i < 50; ++i) {
            cairo_move_to(cr, 2, 12 + 12 * i);
            cairo_show_text(cr, line.c_str());
        }
        cairo_destroy(cr);
        // Flushing makes cairo finish any pending drawing before the clock is read, so that work
        // is counted.
        cairo_surface_flush(surface);
        peer += SecondsSince(start);
    }
    cairo_surface_destroy(surface);
    Report(state, ours, peer, "cairo");
}
BENCHMARK(BM_Draw50Lines)->Unit(benchmark::kMillisecond);

// 64 KB of markup: paragraphs of runs in bold, italic and coloured fonts,
// 2,000 tags in all.
std::string Markup() {
    std::string markup, words = Words(20000);
    const char* opens[] = {"<b>", "<i>", "<font color=\"#FF8000\" size=\"+2\">", "<u>"};
    const char* closes[] = {"</b>", "</i>", "</font>", "</u>"};
    int32_t tags = 0;
    for (size_t at = 0; tags < 2000; at = (at + 31) % (words.size() - 40)) {
        markup += "<p align=\"center\">";
        markup += words.substr(at, 40);
        markup += opens[tags / 2 % 4];
        markup += words.substr(at + 1, 30);
        markup += closes[tags / 2 % 4];
        markup += "</p>";
        // A turn adds four tags, the paragraph's pair and the run's pair, so the loop makes 500
        // paragraphs.
        tags += 4;
    }
    while (markup.size() < 65536) markup += Words(64);
    // The paragraphs take 57,500 bytes and the rest is padding of plain words, so this cut
    // shortens only the padding and never splits a tag.
    markup.resize(65536);
    return markup;
}

void BM_Markup64K(benchmark::State& state) {
    std::string markup = Markup();
    test::MonoFontHost host;
    EditFieldRecord record = test::MonoRecord(EDIT_HTML | EDIT_MULTILINE);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        EditText field(Rect{0, 20000, 0, 20000}, record, &host);
        auto start = Clock::now();
        ParseMarkupIntoField(field, markup.c_str());
        OwnedText generated = GenerateMarkup(field, 0, field.CharacterCount());
        ours += SecondsSince(start);
        benchmark::DoNotOptimize(generated.Length());
        start = Clock::now();
        // The two message flags keep libxml2 from spending time on printing complaints about the
        // markup, and HTML_PARSE_NONET forbids network access.
        htmlDocPtr doc = htmlReadMemory(markup.data(), int(markup.size()), nullptr, "ISO-8859-1",
                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        xmlChar* out = nullptr;
        int length = 0;
        // Writing the tree back out matches our GenerateMarkup, so both sums cover a parse and a
        // generation. The buffer belongs to the caller and is released with the tree after the
        // clock has been read.
        htmlDocDumpMemory(doc, &out, &length);
        peer += SecondsSince(start);
        xmlFree(out);
        xmlFreeDoc(doc);
    }
    Report(state, ours, peer, "libxml2");
}
BENCHMARK(BM_Markup64K)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvz
