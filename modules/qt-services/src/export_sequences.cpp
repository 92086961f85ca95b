// Exported entry points: decompression and compression sequences.
#include <algorithm>
#include <cstring>

#include "codec_table.h"
#include "compression_sequence.h"
#include "decompression_sequence.h"
#include "image_description.h"
#include "platform/exception_barrier.h"
#include "platform/win32.h"
#include "services_state.h"

using namespace zep::qt;

namespace {

// The component named by codec: one of ours, an open instance of one, or, when null, the first
// component of the type for the code.
ComponentRecord* ResolveCodec(Component codec, FourCc type, FourCc code) {
    if (!codec) return FindComponentRecord(FindComponent(nullptr, {type, code, 0, 0, 0}));
    // A component given by the caller is checked for its type alone: code is not compared, so it
    // is used even when its own code differs. One of the wrong type gives null here and is not
    // tried as an instance.
    if (ComponentRecord* record = FindComponentRecord(codec))
        return record->type == type ? record : nullptr;
    // Callers may pass an open instance where a component is expected, so the value is looked up
    // among the instances once it is not found as a component.
    auto instance = ServicesState::Get().FindInstance(reinterpret_cast<ComponentInstance>(codec));
    if (instance && instance->component->type == type) return instance->component;
    return nullptr;
}

// Edges may coincide, but inner must have a positive width and height. With an outer of 320 x 240
// at the origin, the same rectangle passes, while one with left and right both 100 fails although
// it lies within.
bool RectInside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom && inner.right > inner.left && inner.bottom > inner.top;
}

}  // namespace

// Checks everything it was given before opening a decoder, and registers the sequence last, so
// that a call that fails leaves *sequence at 0 and no sequence behind.
ZEP_EXPORT Result DecompressSequenceBegin(ImageSequence* sequence,
                                          ImageDescriptionHandle description, GWorld port,
                                          void* /*device*/, const Rect* sourceRect,
                                          const void* /*matrix*/, std::int16_t /*mode*/,
                                          void* /*mask*/, std::uint32_t flags,
                                          std::uint32_t /*accuracy*/, Component decompressor) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            if (!sequence) return kParameterError;
            *sequence = 0;
            std::optional<DescriptionView> view = ReadDescription(description);
            auto target = ServicesState::Get().FindGWorld(port);
            if (!view || !target) return kParameterError;
            // The rectangle is checked against the described size and then dropped: drawing
            // converts the whole decoded picture to the size of the port.
            if (sourceRect) {
                Rect whole{0, 0, static_cast<std::int16_t>(view->fields.height),
                           static_cast<std::int16_t>(view->fields.width)};
                if (!RectInside(*sourceRect, whole)) return kParameterError;
            }
            ComponentRecord* record =
                ResolveCodec(decompressor, kDecompressorType, view->fields.codecType);
            // The error tells the two cases apart: kBadComponent when the caller named a component
            // that does not fit, kNoCodec when the search by codec type found none.
            if (!record) return decompressor ? kBadComponent : kNoCodec;
            std::shared_ptr<DecompressionSequence> created;
            // The thread count travels in a bit field of flags; 0 there lets the sequence choose
            // by the machine's cores. The sequence shares ownership of the port's record, so the
            // record outlives DisposeGWorld, but the pixels it points at belong to the caller and
            // must stay valid while frames are drawn.
            Result result = DecompressionSequence::Create(
                *record->codec, *view, std::move(target),
                static_cast<int>((flags & kDecompressThreadsMask) >> kDecompressThreadsShift),
                created);
            if (result != kNoError) return result;
            *sequence = ServicesState::Get().AddSequence(std::move(created));
            return kNoError;
        },
        zep::FailWith<Result>(kOutOfMemory, kCodecError));
}

ZEP_EXPORT Result DecompressSequenceFrameS(ImageSequence sequence, const char* data,
                                           std::int32_t dataSize, std::uint32_t inFlags,
                                           std::uint32_t* outFlags, const void* /*completion*/) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            // Cleared before the lookup, so that a caller who reads the flags after kBadSequence
            // does not see those of an earlier frame.
            if (outFlags) *outFlags = 0;
            // Both kinds of sequence share one set of identifiers; the cast turns a compression
            // sequence into null, and so into kBadSequence. The shared pointer also keeps the
            // sequence alive if CDSequenceEnd removes it during this call.
            auto found = std::dynamic_pointer_cast<DecompressionSequence>(
                ServicesState::Get().FindSequence(sequence));
            if (!found) return kBadSequence;
            // One decoder serves one call at a time. The guard is declared after found and so is
            // released first, while the sequence that holds the lock still exists.
            std::lock_guard guard(found->lock);
            return found->DecodeFrame(data, dataSize, inFlags, outFlags);
        },
        zep::FailWith<Result>(kOutOfMemory, kCodecError));
}

ZEP_EXPORT Result CompressSequenceBegin(
    ImageSequence* sequence, PixMapHandle source, PixMapHandle previous, const Rect* sourceRect,
    const Rect* /*previousRect*/, std::int16_t colorDepth, FourCc codecType, Component compressor,
    std::uint32_t spatialQuality, std::uint32_t /*temporalQuality*/, std::int32_t keyFrameRate,
    void* /*colorTable*/, std::uint32_t /*flags*/, ImageDescriptionHandle description) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            if (!sequence) return kParameterError;
            *sequence = 0;
            auto sourceWorld = ServicesState::Get().FindPixMap(source);
            if (!sourceWorld) return kParameterError;
            std::shared_ptr<GWorldRecord> previousWorld;
            // The previous picture is optional, but a handle that is given and not found is an
            // error rather than treated as absent.
            if (previous) {
                previousWorld = ServicesState::Get().FindPixMap(previous);
                if (!previousWorld) return kParameterError;
            }
            // Without a rectangle the whole source is coded, and its bounds still pass through the
            // check below, which refuses an empty picture.
            Rect rect = sourceRect ? *sourceRect : sourceWorld->pixMap.bounds;
            if (!RectInside(rect, sourceWorld->pixMap.bounds)) return kParameterError;
            ComponentRecord* record = ResolveCodec(compressor, kCompressorType, codecType);
            if (!record) return compressor ? kBadComponent : kNoCodec;

            CompressionParameters parameters;
            // The encoder gets the size of the rectangle, not its position: left 16 and right 336
            // give a width of 320.
            parameters.width = rect.right - rect.left;
            parameters.height = rect.bottom - rect.top;
            parameters.spatialQuality = spatialQuality;
            parameters.keyFrameRate = keyFrameRate;
            std::shared_ptr<CompressionSequence> created;
            // The encoder is opened before the description is touched, so a codec that refuses the
            // size leaves the caller's description as it was.
            Result result = CompressionSequence::Create(*record->codec, parameters,
                                                        std::move(previousWorld), created);
            if (result != kNoError) return result;

            // Complete what the caller left unset in the description of the frames to come.
            if (description) {
                HandleBlock* block =
                    ServicesState::Get().FindHandle(reinterpret_cast<Handle>(description));
                // A handle that is not found, or a block too short for the fixed fields, is passed
                // over without an error; the sequence still begins.
                if (block && block->size >= static_cast<std::int32_t>(kImageDescriptionSize)) {
                    ImageDescription d;
                    // The fields are edited in a copy and written back with the same length, so
                    // bytes behind the fixed part of the block, such as extensions, are kept.
                    std::memcpy(&d, block->data, kImageDescriptionSize);
                    // The code comes from the component in use, which can differ from codecType
                    // when the caller named a compressor. Like the size and frame count it is
                    // overwritten, while version, revision, vendor, depth and name are filled in
                    // just where they are 0.
                    d.codecType = record->subType;
                    if (d.version == 0) d.version = 1;
                    if (d.revisionLevel == 0) d.revisionLevel = 1;
                    if (d.vendor == 0) d.vendor = kVendorZep;
                    d.width = static_cast<std::uint16_t>(parameters.width);
                    d.height = static_cast<std::uint16_t>(parameters.height);
                    d.frameCount = 1;
                    if (d.depth == 0) d.depth = static_cast<std::uint16_t>(colorDepth);
                    if (d.name[0] == 0) {
                        // A counted string again, with at most 31 characters behind the length
                        // byte: a name of 40 characters is stored as length 31 and its first 31
                        // characters.
                        std::size_t length =
                            std::min<std::size_t>(std::strlen(record->codec->name), 31);
                        d.name[0] = static_cast<std::uint8_t>(length);
                        std::memcpy(d.name + 1, record->codec->name, length);
                    }
                    std::memcpy(block->data, &d, kImageDescriptionSize);
                }
            }
            *sequence = ServicesState::Get().AddSequence(std::move(created));
            return kNoError;
        },
        zep::FailWith<Result>(kOutOfMemory, kCodecError));
}

ZEP_EXPORT Result CompressSequenceFrame(ImageSequence sequence, PixMapHandle source,
                                        const Rect* /*sourceRect*/, std::uint32_t /*flags*/,
                                        char* data, std::int32_t* dataSize,
                                        std::uint8_t* similarity, const void* /*completion*/) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            if (!data || !dataSize || !similarity) return kParameterError;
            // dataSize works both ways: the room at data on entry, the coded size on return. The
            // capacity has to be read before the next line clears it.
            std::int32_t capacity = *dataSize;
            *dataSize = 0;
            auto found = std::dynamic_pointer_cast<CompressionSequence>(
                ServicesState::Get().FindSequence(sequence));
            if (!found) return kBadSequence;
            // The source is looked up for each frame, so it may be another picture than the one
            // the sequence began with.
            auto sourceWorld = ServicesState::Get().FindPixMap(source);
            if (!sourceWorld || capacity <= 0) return kParameterError;
            std::lock_guard guard(found->lock);
            // The size is collected in a local and passed on after success, so a failed frame
            // reports 0 bytes whatever the encoder had set.
            std::int32_t size = 0;
            Result result =
                found->EncodeFrame(sourceWorld->pixMap, data, capacity, &size, similarity);
            if (result == kNoError) *dataSize = size;
            return result;
        },
        zep::FailWith<Result>(kOutOfMemory, kCodecError));
}

// Ends sequences of both kinds. A frame call still running on another thread holds its own
// reference, so the object is destroyed once that call lets go of it.
ZEP_EXPORT Result CDSequenceEnd(ImageSequence sequence) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            return ServicesState::Get().RemoveSequence(sequence) ? kNoError : kBadSequence;
        },
        zep::FailWith<Result>(kBadSequence));
}

ZEP_EXPORT Result DecompressSequenceGetColours(ImageSequence sequence, std::int32_t* matrix,
                                               std::int32_t* fullRange) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            if (!matrix || !fullRange) return kParameterError;
            *matrix = -1;
            *fullRange = 0;
            auto found = std::dynamic_pointer_cast<DecompressionSequence>(
                ServicesState::Get().FindSequence(sequence));
            if (!found) return kBadSequence;
            // Needed for a mere query too: decoding on another thread may be replacing the decoder
            // context that Colours reads.
            std::lock_guard guard(found->lock);
            const FrameColours colours = found->Colours();
            // The matrix stays unknown until a picture was handed out or the decoder has found the
            // format of the stream; the outputs then keep -1 and 0, and the caller can ask again
            // after more samples.
            if (colours.matrix < 0) return kCodecError;
            *matrix = colours.matrix;
            *fullRange = colours.full ? 1 : 0;
            return kNoError;
        },
        zep::FailWith<Result>(kBadSequence));
}

ZEP_EXPORT Result DecompressSequenceGetCodedSize(ImageSequence sequence, std::int32_t* width,
                                                 std::int32_t* height) {
    return zep::ExceptionBarrier(
        [&]() -> Result {
            if (!width || !height) return kParameterError;
            *width = 0;
            *height = 0;
            auto found = std::dynamic_pointer_cast<DecompressionSequence>(
                ServicesState::Get().FindSequence(sequence));
            if (!found) return kBadSequence;
            std::lock_guard guard(found->lock);
            // CodedSize leaves both outputs alone when it returns false, so they stay 0 with
            // kCodecError. The size is the stream's own, which can differ from that of the port
            // the pictures are scaled to.
            return found->CodedSize(width, height) ? kNoError : kCodecError;
        },
        zep::FailWith<Result>(kBadSequence));
}
