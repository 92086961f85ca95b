// zepqt sheet: a contact sheet of a movie: frames spread evenly over its length (reached by seeking
// by time), in rows of small pictures, each labelled with the time of the frame shown.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bitmap_font.h"
#include "command.h"
#include "frame_reader.h"
#include "movie_host.h"
#include "options.h"
#include "png_writer.h"
#include "progress.h"

namespace zep::tool {
namespace {

// Pixels before each cell in both directions, and once more at the right and bottom edges through
// the cell size.
constexpr int kMargin = 6;
constexpr std::uint8_t kBackground[3] = {28, 28, 32};
constexpr std::uint8_t kLabel[3] = {235, 235, 235};

// m:ss.t (or h:mm:ss.t past an hour).
std::string TimeLabel(long long ms) {
    // Cuts to tenths without rounding: 65990 ms is 659 tenths and prints as 1:05.9. Past an hour,
    // 3725400 ms prints as 1:02:05.4.
    const long long tenths = ms / 100;
    const long long seconds = tenths / 10;
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", seconds / 3600,
                      seconds / 60 % 60, seconds % 60, tenths % 10);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", seconds / 60, seconds % 60,
                      tenths % 10);
    }
    return text;
}

}  // namespace

int RunSheet(const std::vector<std::string>& args) {
    Options options(args, {"out", "columns", "rows", "width"}, {"as-shown"});
    // All numbers are parsed before Error is looked at, since a bad value is recorded there. The
    // later dereferences of columns, rows and width rely on that check having returned.
    const auto columns = options.Integer("columns", 4, 1, 32);
    const auto rows = options.Integer("rows", 4, 1, 32);
    const auto width = options.Integer("width", 160, 16, 1024);
    std::string error = options.Error();
    if (error.empty() && options.Positional().size() != 1) error = "give one movie file";
    if (error.empty() && options.Text("out").empty())
        error = "give the output file with --out SHEET.png";
    if (!error.empty()) {
        std::fprintf(stderr, "zepqt sheet: %s\n", error.c_str());
        return kExitUsage;
    }
    const std::string movie = options.Positional().front();
    MovieHost host;
    if (!host.Open(movie, options.Has("as-shown"))) {
        std::fprintf(stderr, "zepqt sheet: %s: %s\n", movie.c_str(), host.Error().c_str());
        return kExitFailed;
    }
    IQuickTimeFile* file = host.File();
    const long trackWidth = LongProperty(file, &IQuickTimeFile::get_videoWidth);
    const long trackHeight = LongProperty(file, &IQuickTimeFile::get_videoHeight);
    const double rate = FrameRate(file);
    const long long durationMs = LongProperty(file, &IQuickTimeFile::get_videoDuration);
    // Written as !(rate > 0) so that NaN is refused as well; the rate is a divisor in the labels
    // and the width in the picture height.
    if (trackWidth < 1 || trackHeight < 1 || !(rate > 0)) {
        std::fprintf(stderr, "zepqt sheet: %s: the video track has no usable size or frame rate\n",
                     movie.c_str());
        return kExitFailed;
    }
    const int thumbWidth = static_cast<int>(*width);
    // Keeps the track's proportions: 1920x1080 at width 160 gives height 90. A very wide track
    // could round to 0, hence the minimum of 1.
    const int thumbHeight =
        std::max(1, static_cast<int>(std::lround(double(thumbWidth) * trackHeight / trackWidth)));
    if (thumbHeight > 4096 || FAILED(file->SetVideoArrayFormat(thumbWidth, thumbHeight, rate))) {
        std::fprintf(stderr, "zepqt sheet: the component refuses %dx%d pictures\n", thumbWidth,
                     thumbHeight);
        return kExitFailed;
    }
    file->put_ResizingMode(1);

    const int scale = thumbWidth >= 240 ? 2 : 1;
    // The 6 extra rows are split by DrawLabel's position below: 3 above the text and 3 beneath it.
    const int labelHeight = kGlyphHeight * scale + 6;
    const int cellWidth = thumbWidth + kMargin;
    const int cellHeight = thumbHeight + labelHeight + kMargin;
    const int cols = static_cast<int>(*columns);
    const int rowCount = static_cast<int>(*rows);
    // With 4 columns of 160 pixels the sheet is 6 + 4 * 166 = 670 pixels wide.
    RgbPicture sheet(kMargin + cols * cellWidth, kMargin + rowCount * cellHeight);
    // Painted in full first, because a cell whose frame cannot be read is skipped later and shows
    // this colour.
    for (std::size_t i = 0; i < sheet.pixels.size(); i += 3)
        std::copy(kBackground, kBackground + 3, sheet.pixels.begin() + i);

    FrameReader reader(file, thumbWidth, thumbHeight);
    const int cells = cols * rowCount;
    Progress progress("sheet");
    int shown = 0;
    for (int i = 0; i < cells; ++i) {
        // Takes the start of each equal slice, so the first cell is at 0 and the last stays short
        // of the end: 80000 ms over 16 cells gives 0, 5000, up to 75000. The product is formed in
        // long long to avoid overflow.
        const long long at = durationMs * i / cells;
        // A failed cell leaves a gap and the others keep their places, since positions come from i
        // and not from shown.
        if (FAILED(file->Seek(static_cast<LONG>(at))) || !reader.Next()) continue;
        // Read after the picture and lowered by one, so the label follows the frame reached and
        // not the time asked for. A value of 76 at 25 frames/s becomes 75 / 25 = 3 s, labelled
        // 0:03.0.
        const long frame = LongProperty(file, &IQuickTimeFile::get_videoCurrentFrame) - 1;
        const RgbPicture thumb = UprightFromBottomUp(reader.Pixels(), thumbWidth, thumbHeight);
        const int left = kMargin + (i % cols) * cellWidth;
        const int top = kMargin + (i / cols) * cellHeight;
        // Copied row by row because a row of the sheet is longer than a row of the small picture.
        for (int y = 0; y < thumbHeight; ++y)
            std::copy_n(thumb.pixels.data() + std::size_t(y) * thumbWidth * 3, thumbWidth * 3,
                        sheet.At(left, top + y));
        const std::string label =
            TimeLabel(static_cast<long long>(std::max(0L, frame) * 1000.0 / rate));
        DrawLabel(sheet, left + (thumbWidth - TextWidth(label, scale)) / 2, top + thumbHeight + 3,
                  label, scale, kLabel);
        ++shown;
        progress.Update(i + 1, cells);
    }
    progress.Finish();
    // Some missing pictures are accepted and show up in the final count; only a sheet without a
    // single one fails, before the output is written.
    if (shown == 0) {
        std::fprintf(stderr, "zepqt sheet: %s: no frame could be read\n", movie.c_str());
        return kExitFailed;
    }
    const std::string out = options.Text("out");
    if (!WritePng(out, sheet)) {
        std::fprintf(stderr, "zepqt sheet: cannot write %s\n", out.c_str());
        return kExitFailed;
    }
    std::printf("%s: %d of %d pictures, %dx%d\n", out.c_str(), shown, cells, sheet.width,
                sheet.height);
    return kExitOk;
}

}  // namespace zep::tool
