// RecordingPrintDevice: a PrintDevice that answers the dialog as told and
// writes every drawing call as one text line, and keeps every image's
// pixels, so that printed pages can be compared exactly. Device-font text
// goes to a recording text back end with a log of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/text_device_recording.h"
#include "player/print_device.h"

namespace qvz {

class RecordingPrintDevice : public PrintDevice {
public:
    struct Image {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> bgr;  // rows of blue, green, red, top first
        Rect destination;
    };

    // The dialog's answer: cancel, or these pages (0 keeps what is offered).
    bool accept = true;
    bool chooseSelection = false;
    int32_t chosenFrom = 0;
    int32_t chosenTo = 0;
    // Runs while the dialog is open, as the window's ticks would.
    std::function<void()> whileOpen;
    int32_t width = 1000;
    int32_t height = 1000;

    // What the dialog was offered; every call as a line; every image.
    PrintDialogChoice offered;
    bool dialogShown = false;
    std::vector<std::string> calls;
    std::vector<Image> images;
    // What the page's text devices were asked to draw.
    RecordingTextBackend text;

    bool ShowDialog(PrintDialogChoice& choice) override;
    bool StartDocument(const std::string& name) override;
    int32_t PageWidth() override { return width; }
    int32_t PageHeight() override { return height; }
    bool StartPage() override;
    bool EndPage() override;
    void EndDocument() override;
    void Save() override;
    void Restore() override;
    void FillRect(const Rect& r, PrintColor color) override;
    void SetWinding(bool winding) override;
    void BeginPath() override;
    void MoveTo(Point p) override;
    void LineTo(Point p) override;
    void CurveTo(Point c1, Point c2, Point end) override;
    void EndPath() override;
    void FillPath(PrintColor color) override;
    void StrokePath(int32_t width, PrintColor color) override;
    void ClipToPath() override;
    void DrawImage(const uint8_t* bgr, int32_t width, int32_t height, int32_t stride,
                   const Rect& destination) override;
    TextDevice* CreateTextDevice() override;

    // The calls between the start of page `page` (from 1) and its end.
    std::vector<std::string> Page(int page) const;
};

}  // namespace qvz
