// Edit text fields over a test outline font whose advances are all equal:
// at a font height of 512 twips every character is 100 twips wide, the
// ascent 400, the descent 100 and the average width 250 (tabs every 1000);
// each glyph is a square a tenth of the height wide, standing on the baseline.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "render/rasterizer.h"
#include "render/render_pools.h"
#include "text/edit_text.h"
#include "text/outline_canvas.h"

namespace qvz::test {

constexpr int32_t MONO_ADVANCE = 100;
constexpr uint16_t MONO_FONT_ID = 1;

class MonoFontHost : public FieldHost {
public:
    MonoFontHost() {
        FontRecipe recipe;
        recipe.name = "Mono";
        for (uint16_t c = 9; c < 256; ++c) AddGlyph(recipe, c);
        for (uint16_t c : {0x8142, 0x8175, 0x82A0, 0x82A2, 0x82A4}) AddGlyph(recipe, c);
        body_ = FontForm2Body(recipe);
        FontDefinition font = FontView(body_);
        for (const char* name : {"Mono", "Serif"}) {
            for (uint32_t style : {0u, FMT_BOLD, FMT_ITALIC, FMT_BOLD | FMT_ITALIC, FMT_SHIFT_JIS}) {
                fonts_.Add(name, style, font);
            }
        }
    }
    const FontCatalog* Fonts() const override { return &fonts_; }
    bool DescribeFont(uint16_t id, FieldFont* font) const override {
        if (id != MONO_FONT_ID) return false;
        strcpy(font->name, "Mono");
        font->shiftJis = shiftJis;
        return true;
    }
    bool OverwriteMode() const override { return overwrite; }
    void SetOverwriteMode(bool on) override { overwrite = on; }
    TextClipboard* Clipboard() override { return &clipboard; }
    int64_t NowMs() const override { return now; }
    bool ShiftHeld() const override { return shift; }
    bool FieldMatrix(const EditText&, Matrix* matrix) const override {
        *matrix = Matrix{};
        return displayed;
    }
    void FollowLink(const EditText&, const char* address, const char* target) override {
        links.push_back(std::string(address) + " " + (target ? target : "-"));
    }

    bool overwrite = false;
    bool shiftJis = false;
    MemoryClipboard clipboard;
    int64_t now = 0;  // the fake clock, in milliseconds
    bool shift = false;
    bool displayed = false;  // with the identity matrix
    std::vector<std::string> links;

private:
    static void AddGlyph(FontRecipe& recipe, uint16_t code) {
        recipe.codes.push_back(code);
        recipe.glyphs.push_back(SquareGlyph(100));
        recipe.advances.push_back(200);
    }
    std::vector<uint8_t> body_;
    NamedFonts fonts_;
};

// The record of an outline field in the mono font, 512 twips high.
inline EditFieldRecord MonoRecord(uint32_t flags) {
    EditFieldRecord record;
    record.flags = flags | EDIT_HAS_FONT | EDIT_OUTLINES;
    record.fontId = MONO_FONT_ID;
    record.fontHeight = 512;
    return record;
}

inline std::unique_ptr<EditText> MakeField(MonoFontHost& host, const EditFieldRecord& record,
                                           Rect bounds = {0, 1000, 0, 1000}) {
    return std::make_unique<EditText>(bounds, record, &host);
}

inline std::vector<uint16_t> Codes(const std::string& text) {
    std::vector<uint16_t> codes;
    for (unsigned char c : text) codes.push_back(c);
    return codes;
}

// The field's lines as text, "\n" for a newline cell.
inline std::vector<std::string> Lines(const EditText& field) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < field.LineCount(); ++i) {
        std::string line;
        for (int32_t c = 0; c < field.Line(i).Count(); ++c) {
            uint16_t code = field.Line(i).cells[c].code;
            line += IsNewlineCode(code) ? '\n' : char(code);
        }
        out.push_back(line);
    }
    return out;
}

// Draws an outline-mode field into fresh render data and rasterizes it,
// its overlay under its text (`factor`: the anti-aliasing factor).
inline void RasterizeField(EditText& field, RenderPools& pools, Rasterizer& rasterizer, int32_t factor) {
    RenderObject text, overlay, clip;
    RenderOutlineCanvas canvas(pools, text, overlay, clip, false, factor);
    field.PaintTarget().canvas = &canvas;
    field.DrawField(nullptr);
    field.PaintTarget().canvas = nullptr;
    rasterizer.PrepareFrame();
    rasterizer.QueueObject(overlay.edges, overlay.fills, nullptr);
    rasterizer.QueueObject(text.edges, text.fills, nullptr);
    rasterizer.RenderQueued();
    ReleaseRenderObject(pools, text);
    ReleaseRenderObject(pools, overlay);
    ReleaseRenderObject(pools, clip);
}

}  // namespace qvz::test
