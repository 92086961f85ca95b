// PictureReorder: pictures that a decoder gives in decode order, handed out in presentation order.
// Each decoded picture comes with its place in presentation order; one that is due goes out at
// once, the others are kept (copied) until their turn. A restart (after a seek) takes the first
// picture placed as the one due and drops pictures placed before it (the leading pictures of an
// open group of pictures, which refer to pictures before the restart).
#pragma once

#include <cstdint>
#include <map>

#include "owned_frame.h"

namespace zep {

class PictureReorder {
  public:
    // A kept picture, packed rows; no pixels for a place whose sample gave none.
    using Kept = OwnedFrame;
    enum class Placement {
        kNow,   // due and nothing is kept before it: hand it out as it is
        kKeep,  // not yet due: Keep it
        kDrop,  // shown before the picture the stream restarted from: no picture for it
    };

    // The stream starts afresh with the next picture placed; what is kept is dropped.
    void Restart();
    // The picture at place shown was decoded and consumed without being handed out; the next one
    // due is shown + 1. What is kept is dropped.
    void Consumed(std::int64_t shown);
    // What to do with the decoded picture at place shown.
    Placement Place(std::int64_t shown);
    // Keeps a copy of the picture at place shown. False when the heap refused.
    bool Keep(std::int64_t shown, const std::uint8_t* pixels, std::int32_t width,
              std::int32_t height);
    // The sample of place shown gave no picture: its turn passes without one.
    void Lose(std::int64_t shown);
    // The next picture to hand out, taken from what is kept: the one due, or when draining (after
    // the last sample) or when more pictures are kept than a reordering stream holds, the first
    // kept. Null when none is to go out yet. The picture stays valid (and may be changed) until
    // the next call.
    Kept* Next(bool drain);

  private:
    // More kept pictures than this means the due one is not coming (a damaged table or stream).
    static constexpr std::size_t kMaxKept = 4;

    std::map<std::int64_t, Kept> kept_;
    Kept out_;
    std::int64_t due_ = 0;
    bool restart_ = true;
};

}  // namespace zep
