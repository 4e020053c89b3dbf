// The process-wide list of shared palette records.
#include "render/palette_record.h"

#include <new>

#include "geom/pool.h"

namespace qvz {

namespace {

// Keeps one record per distinct colour list in a singly linked list headed here. Acquiring scans
// the list and either adds a reference to a match or builds a new record, inverse colour cube
// included, and pushes it at the front. Releasing the last reference unlinks the record and frees
// its block.
PaletteRecord* firstRecord = nullptr;

bool SameColors(const PaletteRecord& record, const uint32_t* colors, uint32_t count) {
    if (record.count != count) return false;
    // The mask drops the top byte, so lists that differ only in flags match, and the later holder
    // shares the flags stored first.
    for (uint32_t i = 0; i < count; ++i)
        if ((record.colors[i] ^ colors[i]) & 0xFFFFFF) return false;
    return true;
}

}  // namespace

PaletteRecord* AcquirePaletteRecord(const uint32_t* colors, uint32_t count) {
    if (count > 256) count = 256;
    for (PaletteRecord* r = firstRecord; r; r = r->next)
        if (SameColors(*r, colors, count)) {
            ++r->referenceCount;
            return r;
        }
    void* block = AllocBlock(sizeof(PaletteRecord));
    if (!block) return nullptr;
    auto* record = new (block) PaletteRecord();
    record->count = count;
    for (uint32_t i = 0; i < count; ++i) record->colors[i] = colors[i];
    BuildInverseColorCube(record->colors, count, record->cube);
    record->referenceCount = 1;
    record->next = firstRecord;
    firstRecord = record;
    return record;
}

void RetainPaletteRecord(PaletteRecord* record) {
    if (record) ++record->referenceCount;
}

void ReleasePaletteRecord(PaletteRecord* record) {
    if (!record || --record->referenceCount > 0) return;
    // Walking the address of each link lets one assignment unlink the head or a later record.
    for (PaletteRecord** link = &firstRecord; *link; link = &(*link)->next)
        if (*link == record) {
            *link = record->next;
            break;
        }
    FreeBlock(record);
}

int32_t PaletteRecordCount() {
    int32_t n = 0;
    for (PaletteRecord* r = firstRecord; r; r = r->next) ++n;
    return n;
}

uint32_t DefaultPaletteColors(int32_t bits, uint32_t* colors) {
    auto grey = [](uint32_t v) { return v | v << 8 | v << 16; };
    switch (bits) {
        case 1:
            colors[0] = grey(0);
            colors[1] = grey(255);
            return 2;
        case 4:
            for (uint32_t i = 0; i < 16; ++i) colors[i] = grey(CubeLevelValue(i));
            return 16;
        case 8:
            // Levels are 51 apart: entry 36 * 1 + 6 * 2 + 3 = 51 gets blue 51, green 102 and red
            // 153.
            for (uint32_t i = 0; i < 6; ++i)
                for (uint32_t j = 0; j < 6; ++j)
                    for (uint32_t k = 0; k < 6; ++k)
                        colors[36 * i + 6 * j + k] = (i * 51) | (j * 51) << 8 | (k * 51) << 16;
            return 216;
        default: return 0;
    }
}

}  // namespace qvz
