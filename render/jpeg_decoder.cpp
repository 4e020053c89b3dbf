// Drives the JPEG library: a data source that hands over the record's bytes
// up to 512 at a time and then end-of-image markers, a silent error handler
// whose error exit long-jumps back to the call that started the library, and
// scanlines decoded straight into blue-green-red-alpha rows (CMYK converted
// here). The functions that call setjmp hold no object with a destructor and
// read no local that changed after it once the jump lands.
#include "render/jpeg_decoder.h"

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "format/tag_reader.h"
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
};

}  // namespace

struct JpegDecoder {
    jpeg_decompress_struct info;
    SilentErrors errors;
    BoundedSource source;
    // Budget charged for the library's coefficient buffers of the image
    // being decoded; refunded when it is done.
    size_t charged = 0;
};

namespace {

[[noreturn]] void ErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<SilentErrors*>(info->err)->jump, 1);
}
void EmitNothing(j_common_ptr, int) {}
void OutputNothing(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Hands over the record's own bytes (no copy), at most SOURCE_CHUNK at a time.
boolean FillInputBuffer(j_decompress_ptr info) {
    auto* source = reinterpret_cast<BoundedSource*>(info->src);
    TagReader& reader = source->reader;
    int32_t count = reader.BytesLeft() < SOURCE_CHUNK ? reader.BytesLeft() : SOURCE_CHUNK;
    if (count > 0) {
        source->manager.next_input_byte = reader.data + reader.position;
        source->manager.bytes_in_buffer = size_t(count);
        reader.Skip(count);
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

// Inverted CMYK (marked by an APP14 segment) stores 255 - ink; plain CMYK stores the ink.
void StoreCmykRow(const JOCTET* in, uint8_t* out, uint32_t width, bool inverted) {
    for (uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
        uint32_t c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = uint8_t((y * k + 127) / 255);
        out[1] = uint8_t((m * k + 127) / 255);
        out[2] = uint8_t((c * k + 127) / 255);
        out[3] = 255;
    }
}

// An APP14 segment is short; keeping its first bytes is enough to know it came.
constexpr unsigned int APP14_SAVED_BYTES = 16;

bool SizeAcceptable(const jpeg_decompress_struct& info, int32_t length) {
    if (info.image_width == 0 || info.image_height == 0) return false;
    if (info.image_width > uint32_t(MAX_IMAGE_SIDE) || info.image_height > uint32_t(MAX_IMAGE_SIDE))
        return false;
    uint64_t pixels = uint64_t(info.image_width) * info.image_height;
    return pixels <= uint64_t(length) * MAX_JPEG_PIXELS_PER_BYTE;
}

// A stream of several scans (progressive ones among them) is decoded
// through coefficient buffers for the whole image, 64 coefficients of two
// bytes for every block of every component; one scan needs only a row.
size_t CoefficientBytes(jpeg_decompress_struct& info) {
    if (!jpeg_has_multiple_scans(&info)) return 0;
    uint64_t bytes = 0;
    for (int i = 0; i < info.num_components; i++) {
        const jpeg_component_info& component = info.comp_info[i];
        uint64_t h = uint64_t(component.h_samp_factor), v = uint64_t(component.v_samp_factor);
        uint64_t across = (uint64_t(component.width_in_blocks) + h - 1) / h * h;
        uint64_t down = (uint64_t(component.height_in_blocks) + v - 1) / v * v;
        bytes += across * down * sizeof(JBLOCK);
    }
    return bytes > SIZE_MAX / 2 ? SIZE_MAX / 2 : size_t(bytes);
}

// Charges the coefficient buffers to the budget before the library makes
// them, and lets the library draw no more than the budget has left.
bool ChargeLibraryMemory(JpegDecoder* decoder) {
    size_t coefficients = CoefficientBytes(decoder->info);
    size_t budget = MemoryBudget(), inUse = PlatformBytesInUse();
    size_t left = budget > inUse ? budget - inUse : 0;
    if (!ChargeBudget(coefficients)) return false;
    decoder->charged = coefficients;
    decoder->info.mem->max_memory_to_use = long(left < size_t(LONG_MAX) ? left : size_t(LONG_MAX));
    return true;
}

void RefundLibraryMemory(JpegDecoder* decoder) {
    RefundBudget(decoder->charged);
    decoder->charged = 0;
}

// Whether the stream carried an APP14 segment, which marks inverted CMYK.
bool HasApp14Segment(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 14) return true;
    return false;
}

// Holds setjmp: no destructor-bearing locals; after a jump only the arguments are used.
bool DecodeWithLibrary(JpegDecoder* decoder, int32_t length, BitmapImage* image) {
    jpeg_decompress_struct* info = &decoder->info;
    if (setjmp(decoder->errors.jump)) {
        jpeg_abort_decompress(info);
        RefundLibraryMemory(decoder);
        ReleaseBitmapImage(*image);
        return false;
    }
    jpeg_save_markers(info, JPEG_APP0 + 14, APP14_SAVED_BYTES);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK || !SizeAcceptable(*info, length) ||
        !ChargeLibraryMemory(decoder)) {
        jpeg_abort_decompress(info);
        return false;
    }
    // Colour and grey come out as blue, green, red and opaque alpha straight
    // into the image rows; CMYK (and YCCK) as four inks converted here.
    bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    info->scale_num = 1;
    info->scale_denom = 1;
    // The image is made before the library's buffers, so a movie that
    // cannot have both gets neither.
    jpeg_calc_output_dimensions(info);
    if (info->output_components != 4 ||
        !CreateBitmapImage(*image, IMAGE_BGRA32, int32_t(info->output_width), int32_t(info->output_height),
                           false)) {
        jpeg_abort_decompress(info);
        RefundLibraryMemory(decoder);
        return false;
    }
    jpeg_start_decompress(info);
    // The ink row is sized from the library's own component count.
    JSAMPARRAY inks = cmyk ? (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                        info->output_width * JDIMENSION(info->output_components), 1)
                           : nullptr;
    bool invertedInk = cmyk && HasApp14Segment(*info);
    while (info->output_scanline < info->output_height) {
        uint8_t* out = image->pixels + size_t(info->output_scanline) * size_t(image->rowStride);
        JSAMPROW row = cmyk ? inks[0] : out;
        if (jpeg_read_scanlines(info, &row, 1) != 1) break;
        if (cmyk) StoreCmykRow(row, out, info->output_width, invertedInk);
    }
    if (info->output_scanline < info->output_height) {
        size_t done = size_t(info->output_scanline) * size_t(image->rowStride);
        std::memset(image->pixels + done, 0, size_t(image->height) * size_t(image->rowStride) - done);
        jpeg_abort_decompress(info);
    } else
        jpeg_finish_decompress(info);
    RefundLibraryMemory(decoder);
    return true;
}

// Holds setjmp: no destructor-bearing locals; after a jump only the arguments are used.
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
