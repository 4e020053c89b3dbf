// Drives the JPEG library: a record-bounded data source fed 512 bytes at a
// time, a silent error handler whose error exit long-jumps back to the call
// that started the library, and the conversion of decoded scanlines into
// blue-green-red-alpha pixels. The functions that call setjmp hold no object
// with a destructor and modify no local after it, so the jump is well defined.
#include "render/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <new>

#include <jpeglib.h>

#include "core/tag_reader.h"
#include "geom/pool.h"

namespace qvz {

namespace {

constexpr int32_t SOURCE_CHUNK = 512;
const JOCTET END_OF_IMAGE[2] = {0xFF, 0xD9};

struct SilentErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct BoundedSource {
    jpeg_source_mgr manager;
    TagReader reader;
    JOCTET buffer[SOURCE_CHUNK];
};

}  // namespace

struct JpegDecoder {
    jpeg_decompress_struct info;
    SilentErrors errors;
    BoundedSource source;
};

namespace {

[[noreturn]] void ErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<SilentErrors*>(info->err)->jump, 1);
}
void EmitNothing(j_common_ptr, int) {}
void OutputNothing(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
    auto* source = reinterpret_cast<BoundedSource*>(info->src);
    int32_t count = source->reader.ReadBytes(source->buffer, SOURCE_CHUNK);
    if (count > 0) {
        source->manager.next_input_byte = source->buffer;
        source->manager.bytes_in_buffer = size_t(count);
    } else {
        source->manager.next_input_byte = END_OF_IMAGE;
        source->manager.bytes_in_buffer = sizeof END_OF_IMAGE;
    }
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<BoundedSource*>(info->src);
    if (count <= 0) return;
    size_t skip = size_t(count);
    if (skip <= source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += skip;
        source->manager.bytes_in_buffer -= skip;
        return;
    }
    skip -= source->manager.bytes_in_buffer;
    source->manager.bytes_in_buffer = 0;
    int32_t left = source->reader.BytesLeft();
    source->reader.Skip(skip < size_t(left) ? int32_t(skip) : left);
}

void PointSource(JpegDecoder* decoder, const uint8_t* data, int32_t length) {
    BoundedSource& source = decoder->source;
    source.reader.Attach(data, length);
    source.manager.next_input_byte = nullptr;
    source.manager.bytes_in_buffer = 0;
}

// Inverted (Adobe) CMYK stores 255 - ink; plain CMYK stores the ink.
void StoreRow(const JOCTET* in, uint8_t* out, uint32_t width, J_COLOR_SPACE space,
              bool inverted) {
    for (uint32_t x = 0; x < width; ++x, out += 4) {
        uint32_t red, green, blue;
        if (space == JCS_CMYK) {
            uint32_t c = in[0], m = in[1], y = in[2], k = in[3];
            in += 4;
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            red = (c * k + 127) / 255;
            green = (m * k + 127) / 255;
            blue = (y * k + 127) / 255;
        } else {
            red = in[0];
            green = in[1];
            blue = in[2];
            in += 3;
        }
        out[0] = uint8_t(blue);
        out[1] = uint8_t(green);
        out[2] = uint8_t(red);
        out[3] = 255;
    }
}

bool SizeAcceptable(const jpeg_decompress_struct& info, int32_t length) {
    if (info.image_width == 0 || info.image_height == 0) return false;
    if (info.image_width > uint32_t(MAX_IMAGE_SIDE) || info.image_height > uint32_t(MAX_IMAGE_SIDE))
        return false;
    uint64_t pixels = uint64_t(info.image_width) * info.image_height;
    return pixels <= uint64_t(length) * MAX_JPEG_PIXELS_PER_BYTE;
}

// Holds setjmp: no destructor-bearing locals, nothing modified after it.
bool DecodeWithLibrary(JpegDecoder* decoder, int32_t length, BitmapImage* image) {
    jpeg_decompress_struct* info = &decoder->info;
    if (setjmp(decoder->errors.jump)) {
        jpeg_abort_decompress(info);
        ReleaseBitmapImage(*image);
        return false;
    }
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK || !SizeAcceptable(*info, length)) {
        jpeg_abort_decompress(info);
        return false;
    }
    bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    info->scale_num = 1;
    info->scale_denom = 1;
    jpeg_start_decompress(info);
    if (!CreateBitmapImage(*image, IMAGE_BGRA32, int32_t(info->output_width),
                           int32_t(info->output_height))) {
        jpeg_abort_decompress(info);
        return false;
    }
    // Row length comes from the library's own component count.
    JSAMPARRAY row = (*info->mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
        info->output_width * JDIMENSION(info->output_components), 1);
    while (info->output_scanline < info->output_height) {
        if (jpeg_read_scanlines(info, row, 1) != 1) break;
        uint8_t* out = image->pixels + size_t(info->output_scanline - 1) * size_t(image->rowStride);
        StoreRow(row[0], out, info->output_width, info->out_color_space,
                 info->saw_Adobe_marker != 0);
    }
    if (info->output_scanline < info->output_height)
        jpeg_abort_decompress(info);
    else
        jpeg_finish_decompress(info);
    return true;
}

// Holds setjmp: no destructor-bearing locals, nothing modified after it.
bool ReadTablesWithLibrary(JpegDecoder* decoder) {
    if (setjmp(decoder->errors.jump)) {
        jpeg_abort_decompress(&decoder->info);
        return false;
    }
    bool read = jpeg_read_header(&decoder->info, FALSE) == JPEG_HEADER_TABLES_ONLY;
    if (!read) jpeg_abort_decompress(&decoder->info);
    return read;
}

// Holds setjmp: creation itself may fail inside the library.
bool CreateWithLibrary(JpegDecoder* decoder) {
    if (setjmp(decoder->errors.jump)) {
        jpeg_destroy_decompress(&decoder->info);
        return false;
    }
    jpeg_create_decompress(&decoder->info);
    return true;
}

}  // namespace

JpegDecoder* CreateJpegDecoder() {
    void* block = AllocBlock(sizeof(JpegDecoder));
    if (!block) return nullptr;
    auto* decoder = new (block) JpegDecoder();
    decoder->info.err = jpeg_std_error(&decoder->errors.manager);
    decoder->errors.manager.error_exit = ErrorExit;
    decoder->errors.manager.emit_message = EmitNothing;
    decoder->errors.manager.output_message = OutputNothing;
    if (!CreateWithLibrary(decoder)) {
        FreeBlock(block);
        return nullptr;
    }
    BoundedSource& source = decoder->source;
    source.manager.init_source = InitSource;
    source.manager.fill_input_buffer = FillInputBuffer;
    source.manager.skip_input_data = SkipInputData;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = TermSource;
    decoder->info.src = &source.manager;
    PointSource(decoder, nullptr, 0);
    return decoder;
}

void DestroyJpegDecoder(JpegDecoder* decoder) {
    if (!decoder) return;
    jpeg_destroy_decompress(&decoder->info);
    FreeBlock(decoder);
}

bool JpegReadTables(JpegDecoder* decoder, const uint8_t* data, int32_t length) {
    if (!decoder || !data || length <= 0) return false;
    PointSource(decoder, data, length);
    return ReadTablesWithLibrary(decoder);
}

bool JpegDecodeImage(JpegDecoder* decoder, const uint8_t* data, int32_t length,
                     BitmapImage& image) {
    ReleaseBitmapImage(image);
    if (!decoder || !data || length <= 0) return false;
    PointSource(decoder, data, length);
    ++image.useCount;
    bool decoded = DecodeWithLibrary(decoder, length, &image);
    --image.useCount;
    return decoded;
}

JpegDecoder* CreateSharedJpegTables(const uint8_t* body, int32_t length) {
    JpegDecoder* decoder = CreateJpegDecoder();
    if (decoder) JpegReadTables(decoder, body, length);
    return decoder;
}

}  // namespace qvz
