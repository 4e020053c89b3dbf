// The recording print device: one line a call, in a fixed format.
#include "player/print_recording.h"

#include <cstdio>

namespace qvz {

namespace {

// The result is built in a fixed 160-byte buffer, so snprintf cuts anything past 159 characters.
// The longest line of numbers here, a curve with six values of at most 11 characters each, needs
// 77. The values pass through C varargs, so each must match its %d.
std::string Text(const char* format, auto... values) {
    char line[160];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

std::string ColorText(PrintColor c) { return Text("%d %d %d", c.red, c.green, c.blue); }

}  // namespace

// The offer is copied before the answer is written into `choice`, so `offered` keeps what the
// caller proposed.
bool RecordingPrintDevice::ShowDialog(PrintDialogChoice& choice) {
    dialogShown = true;
    offered = choice;
    // Runs before `accept` and the chosen pages are read, so the callback can still change the
    // answer.
    if (whileOpen) whileOpen();
    if (!accept) return false;
    // With pages 1 to 5 offered, chosenFrom 0 and chosenTo 3 answer 1 to 3. The selection flag has
    // no such "keep" value and is overwritten.
    if (chosenFrom) choice.fromPage = chosenFrom;
    if (chosenTo) choice.toPage = chosenTo;
    choice.selection = chooseSelection;
    return true;
}

bool RecordingPrintDevice::StartDocument(const std::string& name) {
    calls.push_back("document " + name);
    return true;
}

bool RecordingPrintDevice::StartPage() {
    calls.push_back("page");
    return true;
}

bool RecordingPrintDevice::EndPage() {
    calls.push_back("end page");
    return true;
}

void RecordingPrintDevice::EndDocument() { calls.push_back("end document"); }
void RecordingPrintDevice::Save() { calls.push_back("save"); }
void RecordingPrintDevice::Restore() { calls.push_back("restore"); }

void RecordingPrintDevice::FillRect(const Rect& r, PrintColor color) {
    calls.push_back(Text("rect %d %d %d %d ", r.xmin, r.ymin, r.xmax, r.ymax) + ColorText(color));
}

void RecordingPrintDevice::SetWinding(bool winding) { calls.push_back(winding ? "winding" : "even-odd"); }
void RecordingPrintDevice::BeginPath() { calls.push_back("begin"); }
void RecordingPrintDevice::MoveTo(Point p) { calls.push_back(Text("move %d %d", p.x, p.y)); }
void RecordingPrintDevice::LineTo(Point p) { calls.push_back(Text("line %d %d", p.x, p.y)); }

void RecordingPrintDevice::CurveTo(Point c1, Point c2, Point end) {
    calls.push_back(Text("curve %d %d %d %d %d %d", c1.x, c1.y, c2.x, c2.y, end.x, end.y));
}

void RecordingPrintDevice::EndPath() { calls.push_back("end"); }
void RecordingPrintDevice::FillPath(PrintColor color) { calls.push_back("fill " + ColorText(color)); }

void RecordingPrintDevice::StrokePath(int32_t w, PrintColor color) {
    calls.push_back(Text("stroke %d ", w) + ColorText(color));
}

void RecordingPrintDevice::ClipToPath() { calls.push_back("clip"); }

void RecordingPrintDevice::DrawImage(const uint8_t* bgr, int32_t w, int32_t h, int32_t stride,
                                     const Rect& destination) {
    calls.push_back(Text("image %dx%d at %d %d %d %d", w, h, destination.xmin, destination.ymin, destination.xmax,
                         destination.ymax));
    Image image{w, h, {}, destination};
    // Rows start `stride` bytes apart but only w * 3 bytes of each are kept: at w 5 and stride 16
    // the last byte of a row is dropped. Widening to size_t first keeps the offsets from
    // overflowing 32 bits.
    for (int32_t y = 0; y < h; y++) image.bgr.insert(image.bgr.end(), bgr + size_t(y) * stride, bgr + size_t(y) * stride + size_t(w) * 3);
    images.push_back(std::move(image));
}

TextDevice* RecordingPrintDevice::CreateTextDevice() {
    calls.push_back("text device");
    return text.CreateDevice();
}

// Pages are counted by their "page" lines, so a page that was never started gives an empty list,
// and one that was never ended runs to the end of the log.
std::vector<std::string> RecordingPrintDevice::Page(int page) const {
    std::vector<std::string> lines;
    int seen = 0;
    for (const std::string& call : calls) {
        if (call == "page") {
            seen++;
            continue;
        }
        if (call == "end page" && seen == page) break;
        if (seen == page) lines.push_back(call);
    }
    return lines;
}

}  // namespace qvz
