// QtBridge: video coding through the QuickTime image-codec services. It runs one decompression or
// compression sequence at a time over offscreen pictures of the size of the format that began it
// (the caller owns the format and hands it to each begin; the bridge keeps only the sequence's
// picture size), and hands pictures
// over in the frame-buffer layout: rows bottom row first, 4 bytes per pixel (blue, green, red, a
// fourth byte). Construction initialises the services for this process; when that fails the bridge
// is not available and every coding operation fails. Used from one thread (the owner's apartment).
#pragma once

#include <cstdint>

#include "container/video_format.h"
#include "platform/heap_buffer.h"
#include "qt_services_api.h"

namespace zep {

// What the bridge's current sequence does.
enum class QtSequenceKind : std::uint16_t { kNone = 0, kDecompression = 1, kCompression = 2 };

class QtBridge {
  public:
    QtBridge();
    ~QtBridge();
    QtBridge(const QtBridge&) = delete;
    QtBridge& operator=(const QtBridge&) = delete;

    // The bytes of coded pictures the stream to decode holds (its media bytes, at most the file's
    // size); a declared picture larger than 4096 x 4096 must be justified by them (see
    // BeginDecompression). No bound until set.
    void SetStreamBytes(std::uint64_t bytes) { streamBytes_ = bytes; }

    // Ends any sequence and starts decoding format into one picture of the format's size (its
    // extension: as many bytes as the record says and its buffer holds). False when not available,
    // when no decompressor handles the codec code, when the services refuse the sequence, or when
    // the picture (width x height x 4 bytes) is larger than 4096 x 4096 and more than 1024 times
    // the stream's bytes: a description of a few hundred bytes cannot make the bridge hold a
    // picture of gigabytes.
    bool BeginDecompression(const VideoFormat& format);
    // Starts decoding format afresh: with the decompression sequence that runs when it was begun
    // for the same codec code and picture size with the present number of threads (its pictures
    // held back are dropped, as by RestartDecoding), which spares opening the decoder again;
    // otherwise as BeginDecompression.
    bool RestartDecompression(const VideoFormat& format);
    // Decodes one sample and writes the next picture that is ready into destination as a bottom-up
    // picture of the sequence's size. *size is the capacity of destination on entry and width x
    // height x 4 on success; 0 otherwise. Codings with B-frames (and threaded decoders) deliver
    // pictures in presentation order a few samples late: false with HeldBack() true means the
    // sample was taken and no picture is ready yet.
    bool Decompress(const void* sample, std::uint32_t sampleSize, void* destination,
                    std::uint32_t* size);
    // After the last sample: writes the next picture still held back, as Decompress does; false
    // when none is left.
    bool Drain(void* destination, std::uint32_t* size);
    // As Decompress and Drain, for a picture nobody sees (decoded on the way to another): it is
    // decoded and not drawn. True when a picture came; HeldBack, LastPictureIntra and CodedSize
    // tell of it as of a drawn one.
    bool DecompressUnseen(const void* sample, std::uint32_t sampleSize);
    bool DrainUnseen();
    // The next sample starts the stream afresh (after a seek): pictures held back are dropped.
    void RestartDecoding() { restartPending_ = true; }
    // Whether the last Decompress took its sample without a picture to hand out yet.
    bool HeldBack() const { return heldBack_; }
    // Whether the picture the last Decompress or Drain delivered was coded without references.
    bool LastPictureIntra() const { return lastIntra_; }
    // The size the stream codes the last delivered picture at (the picture itself has the
    // sequence's size, scaled when they differ). While the sequence delivered none, the size of
    // the pictures of the samples it was given when the decoder tells it (one that decodes on
    // the calling thread or on slice threads); false otherwise.
    bool CodedSize(std::uint32_t* width, std::uint32_t* height) const;
    // The colours the last picture decoded (delivered or not) is converted with: the YUV matrix's
    // code (ITU-T H.273; 0 for an RGB picture) and whether its range is full. While the sequence
    // decoded none, as CodedSize, the colours of the pictures of the samples it was given; false
    // when not known.
    bool PictureColours(std::int32_t* matrix, bool* fullRange) const;
    // Decoding threads for the next decompression sequence of a heavy coding (0, the default: the
    // machine's cores, at most 8; 1: single-threaded).
    void SetDecoderThreads(std::uint32_t threads);
    // Whether the running decompression sequence decodes with another number of threads than the
    // next one would begin with (SetDecoderThreads since it began).
    bool DecoderThreadsPending() const {
        return sequenceKind_ == QtSequenceKind::kDecompression &&
               sequenceThreads_ != decoderThreads_;
    }

    // Ends any sequence and starts encoding pictures of format, with a key frame every
    // ⌊frame rate⌋ pictures. False when not available, when no compressor handles the codec code or
    // the compressor refuses the format (for example a picture size H.263 cannot code).
    bool BeginCompression(const VideoFormat& format);
    // Encodes one bottom-up picture of the sequence's size (pictureSize at least width x height x
    // 4). On success *data owns the coded bytes (data->Size() of them) and *key tells a key frame;
    // on failure *data is empty and *key false.
    bool Compress(const void* picture, std::uint32_t pictureSize, HeapBuffer* data, bool* key);

    // Ends the current sequence, closing its codec and releasing its offscreen pictures. The pixel
    // stores and the image description stay until the next begin or destruction.
    void EndSequence();

    bool Available() const { return available_; }
    QtSequenceKind SequenceKind() const { return sequenceKind_; }

    // The compression-settings dialog. True when the caller should answer success: the services are
    // not available, or the dialog ran (here it is always cancelled). False when the standard
    // compression component cannot be opened.
    bool RequestCompressionSettings();

  private:
    // The picture rectangle of format, kept as the sequence's size; false when it has no size or
    // one beyond 16 bits.
    bool BeginSize(const VideoFormat& format, qt::Rect& rect);
    bool DecodeCall(const void* sample, std::uint32_t sampleSize, std::uint32_t flags,
                    void* destination, std::uint32_t* size);
    bool DecodeUnseen(const void* sample, std::uint32_t sampleSize, std::uint32_t flags);
    bool MakeImageDescription(const VideoFormat& format, bool forDecompression,
                              const qt::CodecInfo* info);
    void ReleaseOffscreen(qt::GWorld& offscreen);

    bool available_ = false;
    std::uint32_t width_ = 0;  // the picture size of the sequence begun last
    std::uint32_t height_ = 0;
    qt::ImageSequence sequence_ = 0;
    qt::Handle imageDescription_ = nullptr;
    qt::ComponentInstance codecInstance_ = nullptr;
    qt::GWorld offscreen1_ = nullptr;
    qt::GWorld offscreen2_ = nullptr;
    QtSequenceKind sequenceKind_ = QtSequenceKind::kNone;
    std::uint8_t decoderThreads_ = 0;
    // What the running decompression sequence was begun with.
    qt::FourCc sequenceCodec_ = 0;
    std::uint8_t sequenceThreads_ = 0;
    bool restartPending_ = false;
    bool heldBack_ = false;
    bool lastIntra_ = false;
    std::uint64_t streamBytes_ = ~std::uint64_t{0};
    HeapBuffer pixelStore1_;
    HeapBuffer pixelStore2_;
};

}  // namespace zep
