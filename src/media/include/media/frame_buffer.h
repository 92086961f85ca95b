// FrameBuffer: a view over one uncompressed picture in memory (where its pixel store is, its depth,
// its size and its row layout), and the picture operations that write into it. It never allocates
// or frees the store it points to.
//
// Rows are stored bottom row first; coordinates count x from the left and y from the top. Pixel
// formats: 32 bits blue, green, red and a fourth byte without colour; 24 bits blue, green, red;
// 16 bits one little-endian 5-5-5 word (bit 15 written as 0, ignored when read); 8 bits a palette
// index (only as the source of the copies).
//
// Every picture operation is called on its destination (FillRect and Histogram on the picture they
// examine), clips its region first, returns true when it did its work and false, having changed
// nothing, when the depths do not suit it, a buffer has no usable store, or nothing is left after
// clipping. Operations never throw and never allocate; none reads or writes outside either buffer
// whatever the positions and sizes. Source and destination stores must not overlap. A width or
// height of -1 means the whole source (for FillRect and Histogram, the whole picture).
#pragma once

#include <cstdint>
#include <span>

#include "media/dib_header.h"

namespace zep::media {

class FrameBuffer {
  public:
    // First byte of the pixel store, which is the start of the picture's bottom row. Not owned.
    std::uint8_t* pixels = nullptr;
    // Colour table of an 8-bit picture: 4-byte entries blue, green, red, reserved, indexed by the
    // pixel value. Null for the other depths.
    const std::uint8_t* palette = nullptr;
    std::int32_t bitsPerPixel = 0;  // 8, 16, 24 or 32
    std::int32_t width = 0;         // pixels per row
    std::int32_t height = 0;        // rows
    std::int32_t stride = 0;        // bytes from the start of one row to the start of the next
    std::int32_t rowPadding = 0;    // stride minus the bytes the pixels of one row occupy
    std::int32_t imageSize = 0;     // stride * height
    // Entries the palette holds; 0 means a full table of 256. Indices past the end read as black.
    std::int32_t paletteSize = 0;

    FrameBuffer() = default;
    FrameBuffer(const FrameBuffer&) = default;
    FrameBuffer& operator=(const FrameBuffer&) = default;
    virtual ~FrameBuffer() = default;

    // Describes the bitmap `header` announces over `pixelStore`: the palette is the colour table
    // that follows the 40-byte header, depth and size come from the header as they are (a negative
    // height too), rows follow the 4-byte rule.
    virtual FrameBuffer& AttachDib(std::uint8_t* pixelStore, const DibHeader& header);
    // Describes a picture of the given size and depth over `pixelStore`, without palette, with rows
    // by the 8-byte rule.
    virtual FrameBuffer& Attach(std::uint8_t* pixelStore, std::int32_t pictureWidth,
                                std::int32_t pictureHeight, std::int32_t depth);
    // Fills a header that describes this buffer. The width written is the one at which a reader of
    // the header arrives at this buffer's stride.
    virtual void FillDibHeader(DibHeader& header) const;
    // Rows padded to 4 bytes: sets stride, rowPadding and imageSize and returns imageSize. A size
    // whose stride or image size does not fit in 32 bits leaves all three 0.
    virtual std::int32_t ComputeStrideDword();
    // Rows padded to 8 bytes, otherwise as ComputeStrideDword.
    virtual std::int32_t ComputeStrideQword();

    // Copies a region, converting the pixel format. Destination 16, 24 or 32 bits; source 8, 16, 24
    // or 32 bits. Channels are widened by shifting left 3 (low bits 0, fourth byte 0) and narrowed
    // by shifting right 3; an 8-bit source is looked up in its palette (all four bytes into 32
    // bits).
    virtual bool CopyFrom(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                          std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h);
    // 32 into 16 bits with a 4x4 ordered dither, to 5-5-5 or (use565) to 5-6-5; other depth pairs
    // as CopyFrom.
    virtual bool CopyFromDithered(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                                  std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                                  bool use565);
    // 32 into 16 bits as 5-6-5 by truncation; other depth pairs as CopyFrom.
    virtual bool CopyFrom565(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                             std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h);
    // 32 into 32 bits: blue, green and red each replaced by table[value]; fourth byte 0.
    virtual bool ApplyTable(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                            std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                            std::span<const std::uint8_t, 256> table);
    // 32 into 32 bits: blue from bits 0-7 of table[blue], green from bits 8-15 of table[green], red
    // from bits 16-23 of table[red]; fourth byte 0.
    virtual bool ApplyChannelTables(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                                    std::int32_t sx, std::int32_t sy, std::int32_t w,
                                    std::int32_t h, std::span<const std::uint32_t, 256> table);
    // Resamples the source rectangle (sx, sy, sw, sh) of a 32-bit picture into the destination
    // rectangle (dx, dy, dw, dh) of this 32-bit picture, taking for each destination pixel the
    // source pixel under its centre. Past the source buffer's own edges its first or last column
    // and row are repeated. A negative dw or dh describes the rectangle that ends at dx or dy.
    // Fails when a length is 0 (or the source length is not a positive finite number) or the
    // rectangle misses the buffer.
    virtual bool ResizeNearest(std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh,
                               const FrameBuffer& source, double sx, double sy, double sw,
                               double sh);
    // As ResizeNearest, blending the four source pixels around each destination pixel's centre with
    // 4-bit weights; the fourth byte is 0.
    virtual bool ResizeBilinear(std::int32_t dx, std::int32_t dy, std::int32_t dw, std::int32_t dh,
                                const FrameBuffer& source, double sx, double sy, double sw,
                                double sh);
    // Sets every pixel of the rectangle of a 32-bit picture to `value`.
    virtual bool FillRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                          std::uint32_t value);
    // Adds the rectangle's pixels of a 16, 24 or 32-bit picture to `counters` (not cleared first):
    // mode 0 luminance, 1 blue, green and red each, 2 red, 3 green, 4 blue. A mode outside 0 to 4
    // counts nothing and returns true.
    virtual bool Histogram(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           std::span<std::uint32_t, 256> counters, std::int32_t mode) const;
    // Converts a packed 4:2:2 (YUY2) picture, stored top row first with `stride` bytes per row,
    // into this 16, 24 or 32-bit picture (BT.601 studio range), in pixel pairs from an even column.
    // The fourth byte of a 32-bit destination is left as it was.
    virtual bool ConvertFromYuy2(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                                 std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h);
    // Converts a planar 4:2:0 picture (Y, then U, then V, no padding, top row first) into this 16,
    // 24 or 32-bit picture, in blocks of 8 x 2 pixels from an even column and row. The fourth byte
    // of a 32-bit destination is set to 0.
    virtual bool ConvertFromYuv420(std::int32_t dx, std::int32_t dy, const FrameBuffer& source,
                                   std::int32_t sx, std::int32_t sy, std::int32_t w,
                                   std::int32_t h);
    // Fills a header for this picture's size and depth as if its rows were packed to 4 bytes,
    // whatever its own stride is.
    virtual void FillPackedDibHeader(DibHeader& header) const;

    // The component's set-up of a picture without a store at hand: 32 bits, no palette, the given
    // size and rows by the 8-byte rule; `pixels` stays as it is.
    void SetGeometry(std::int32_t pictureWidth, std::int32_t pictureHeight);

    // Clips a copy region, source first, then this destination; updates all seven values in place
    // and returns true when at least one pixel is left. w or h of -1 become the source's size.
    bool ClipRegion(std::int32_t& dx, std::int32_t& dy, const FrameBuffer& source, std::int32_t& sx,
                    std::int32_t& sy, std::int32_t& w, std::int32_t& h) const;

    // Address of pixel (x, y), y counted from the top. Meaningful for positions inside the picture.
    std::uint8_t* PixelAddress(std::int32_t x, std::int32_t y) const;

    // True when the fields describe a store that operations can address: pixels set, width and
    // height at least 1, rows no shorter than their pixels, and stride * height within 32 bits.
    bool HasUsableStore() const;
};

}  // namespace zep::media
