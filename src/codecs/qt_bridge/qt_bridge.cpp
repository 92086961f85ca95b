/*
 * Decodes and encodes 32-bit pictures through the QuickTime services, one sequence at a time. A
 * Begin call ends the sequence before it, opens the codec, wraps pixel stores in offscreen
 * pictures and builds the image description; the frame calls then check the sequence's kind, so a
 * decoding call is refused on a compression sequence. Callers' pictures hold the bottom row first
 * and the services' the top row first, so rows are reversed on the way in and out. When the
 * services fail to initialise, available_ stays false and the sequence calls do nothing.
 */
#include "codecs/qt_bridge.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "codecs/qt_services_client.h"

namespace zep {
namespace {

// The flags and mode the services are called with (ours accept and ignore them).
constexpr std::int32_t kInitializeFlags = 20;
constexpr std::uint32_t kDecompressFrameFlags = 2;
constexpr std::uint32_t kDecompressBeginFlags = 1;
constexpr std::uint32_t kCompressFlags = 4;
constexpr std::int16_t kCopyMode = 0;
constexpr std::uint32_t kResolution72 = 0x00480000;  // 72.0 in 16.16
// Pixel stores larger than this are refused (the services address pictures with 32-bit sizes).
constexpr std::uint64_t kMaxStoreBytes = 0x7FFFFFFF;
// Room beyond the picture in a pixel store.
constexpr std::uint64_t kStoreSlack = 1024;
// Pictures of up to 4096 x 4096 are decoded whatever the stream; a larger one needs a stream of at
// least 1/1024 of its bytes (an 8K picture of 133 MB: 130 KB of coded pictures).
constexpr std::uint64_t kPictureBytesAlwaysAllowed = 4096ull * 4096 * 4;
constexpr std::uint64_t kPictureBytesPerStreamByte = 1024;

// Asks for the table at each use instead of keeping a reference, because the entries differ
// between a loaded and an unloaded module.
const QtServicesTable& Qt() {
    return QtServicesClient::Entries();
}

// Copies height rows of rowBytes from source to destination in reverse order.
void CopyRowsReversed(const BYTE* source, BYTE* destination, std::size_t rowBytes,
                      std::size_t height) {
    // With 3 rows, destination rows 0, 1 and 2 come from source rows 2, 1 and 0. The two blocks
    // must not overlap, since memcpy is used.
    for (std::size_t i = 0; i < height; ++i)
        std::memcpy(destination + i * rowBytes, source + (height - 1 - i) * rowBytes, rowBytes);
}

}  // namespace

QtBridge::QtBridge() {
    // Also records whether this object owes a Terminate: the destructor balances only an
    // Initialize that succeeded.
    available_ = QtServicesClient::Initialize(kInitializeFlags) == qt::kNoError;
}

QtBridge::~QtBridge() {
    if (!available_) return;
    // The order matters: the sequence ends before the description and the stores it works with are
    // freed, and Terminate comes last because it may unload the module whose entry points the
    // steps above call.
    EndSequence();
    if (imageDescription_) Qt().DisposeHandle(imageDescription_);
    imageDescription_ = nullptr;
    pixelStore1_.Reset();
    pixelStore2_.Reset();
    QtServicesClient::Terminate();
}

// Checks the size and keeps it in width_ and height_, which stay 0 when it is refused. The limit
// is 32767 because the rectangle has 16-bit sides. Height comes before width in it: 1920 x 1080
// gives {0, 0, 1080, 1920}.
bool QtBridge::BeginSize(const VideoFormat& format, qt::Rect& rect) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::int16_t>::max();
    width_ = 0;
    height_ = 0;
    if (format.width == 0 || format.height == 0 || format.width > kMax || format.height > kMax)
        return false;
    width_ = format.width;
    height_ = format.height;
    rect = {0, 0, static_cast<std::int16_t>(height_), static_cast<std::int16_t>(width_)};
    return true;
}

// Replaces the image description with a fixed record followed by the format's extension bytes.
// info is read only for decompression, so compression may pass nullptr.
bool QtBridge::MakeImageDescription(const VideoFormat& format, bool forDecompression,
                                    const qt::CodecInfo* info) {
    if (imageDescription_) Qt().DisposeHandle(imageDescription_);
    imageDescription_ = nullptr;
    // The extension holds as many bytes as the record says and the buffer has.
    const auto extensionSize = static_cast<std::uint32_t>(
        std::min<std::size_t>(format.extensionSize, format.extension.size()));
    // Keeps the total within 31 bits, so the signed size given to NewHandleClear cannot turn
    // negative.
    if (extensionSize > kMaxStoreBytes - qt::kImageDescriptionSize) return false;
    std::uint32_t total = qt::kImageDescriptionSize + extensionSize;
    imageDescription_ = Qt().NewHandleClear(static_cast<std::int32_t>(total));
    if (!imageDescription_ || !*imageDescription_) return false;

    qt::ImageDescription d{};
    d.size = total;
    d.codecType = format.codecCode;
    d.temporalQuality = format.temporalQuality;
    d.spatialQuality = format.spatialQuality;
    d.width = static_cast<std::uint16_t>(format.width);
    d.height = static_cast<std::uint16_t>(format.height);
    d.depth = static_cast<std::uint16_t>(format.depth);
    if (forDecompression) {
        d.version = static_cast<std::uint16_t>(info->version);
        d.revisionLevel = static_cast<std::uint16_t>(format.revisionLevel);
        d.vendor = info->vendor;
        // Whole units become 16.16 fixed point: 72 << 16 is 0x00480000, the value compression uses
        // for both directions.
        d.horizontalResolution = format.horizontalResolution << 16;
        d.verticalResolution = format.verticalResolution << 16;
        d.colorTableId = format.colorTableId;
    } else {
        d.horizontalResolution = kResolution72;
        d.verticalResolution = kResolution72;
    }
    std::memcpy(*imageDescription_, &d, qt::kImageDescriptionSize);
    if (extensionSize)
        std::memcpy(*imageDescription_ + qt::kImageDescriptionSize, format.extension.data(),
                    extensionSize);
    return true;
}

// Sets the caller's member to null after disposal, so a second call on it does nothing.
void QtBridge::ReleaseOffscreen(qt::GWorld& offscreen) {
    if (!offscreen) return;
    Qt().UnlockPixels(Qt().GetGWorldPixMap(offscreen));
    Qt().DisposeGWorld(offscreen);
    offscreen = nullptr;
}

// Can be called at any stage, even after a Begin that stopped halfway: what was never opened is
// skipped and what is released is cleared. The sequence ends before its codec is closed and before
// the pictures it draws into are disposed. The pixel stores and the image description are kept;
// the next Begin or the destructor replaces or frees them.
void QtBridge::EndSequence() {
    if (!available_) return;
    if (sequence_) Qt().CDSequenceEnd(sequence_);
    if (codecInstance_) Qt().CloseComponent(codecInstance_);
    ReleaseOffscreen(offscreen1_);
    ReleaseOffscreen(offscreen2_);
    sequence_ = 0;
    codecInstance_ = nullptr;
    sequenceKind_ = QtSequenceKind::kNone;
}

// Steps that fail before the sequence is begun return with the codec or offscreen picture still in
// the members and sequenceKind_ at kNone; the next Begin or the destructor releases them through
// EndSequence.
bool QtBridge::BeginDecompression(const VideoFormat& format) {
    if (!available_) return false;
    EndSequence();
    qt::Rect rect;
    if (!BeginSize(format, rect)) return false;

    qt::ComponentDescription looking{qt::kDecompressorType, format.codecCode, 0, 0, 0};
    qt::Component decompressor = Qt().FindNextComponent(nullptr, &looking);
    if (!decompressor) return false;
    codecInstance_ = Qt().OpenComponent(decompressor);
    if (!codecInstance_) return false;
    qt::CodecInfo info{};
    if (Qt().ImageCodecGetCodecInfo(codecInstance_, &info) != qt::kNoError) return false;

    // The services draw each picture into the offscreen picture, rows of width x 4 bytes: that and
    // a little room is all the store holds.
    const std::uint64_t pictureBytes = std::uint64_t(width_) * height_ * 4;
    // Runs before the allocation, so a short stream that declares a huge picture costs no memory.
    // 7680 x 4320 is 132,710,400 bytes, which needs streamBytes_ of at least 129,600.
    if (pictureBytes > kPictureBytesAlwaysAllowed &&
        pictureBytes / kPictureBytesPerStreamByte > streamBytes_)
        return false;
    // Computed in 64 bits because 32767 x 32767 x 4 is close to 4 GB; the check below must see the
    // true size before it is narrowed.
    const std::uint64_t storeBytes = pictureBytes + kStoreSlack;
    if (storeBytes > kMaxStoreBytes) return false;
    // Frees the old store first, so that two large blocks are not held at once. EndSequence has
    // already disposed the offscreen picture that pointed into it.
    pixelStore1_.Reset();
    pixelStore1_ = HeapBuffer(static_cast<std::size_t>(storeBytes));
    if (!pixelStore1_) return false;
    if (Qt().QTNewGWorldFromPtr(&offscreen1_, qt::kPixelFormatBgra, &rect, nullptr, nullptr, 0,
                                pixelStore1_.Get(),
                                static_cast<std::int32_t>(width_ * 4)) != qt::kNoError)
        return false;
    if (!MakeImageDescription(format, true, &info)) return false;

    // The thread count travels in the upper bits of the flags and is fixed for the life of the
    // sequence; sequenceThreads_ remembers it so that RestartDecompression can notice a change.
    qt::Result result = Qt().DecompressSequenceBegin(
        &sequence_, reinterpret_cast<qt::ImageDescriptionHandle>(imageDescription_), offscreen1_,
        nullptr, &rect, nullptr, kCopyMode, nullptr,
        kDecompressBeginFlags | (std::uint32_t(decoderThreads_) << qt::kDecompressThreadsShift),
        info.decompressionAccuracy, decompressor);
    // A new sequence has no earlier pictures to forget, so a restart still pending from the old
    // one is dropped.
    restartPending_ = false;
    heldBack_ = false;
    lastIntra_ = false;
    sequenceKind_ = QtSequenceKind::kDecompression;
    sequenceCodec_ = format.codecCode;
    sequenceThreads_ = decoderThreads_;
    return result == qt::kNoError;
}

// Keeps the running decoder when codec, thread count and size are unchanged, which saves reopening
// the codec and reallocating the store; otherwise it begins anew. The rest of the format, such as
// its extension, is not compared.
bool QtBridge::RestartDecompression(const VideoFormat& format) {
    if (available_ && sequence_ && sequenceKind_ == QtSequenceKind::kDecompression &&
        sequenceCodec_ == format.codecCode && sequenceThreads_ == decoderThreads_ &&
        width_ == format.width && height_ == format.height) {
        RestartDecoding();
        heldBack_ = false;
        lastIntra_ = false;
        return true;
    }
    return BeginDecompression(format);
}

// size holds the destination's capacity on entry and the bytes written on return, 0 when no
// picture came out. A null sample is accepted only with size 0, and sizes above 2147483647 are
// refused because the services take a signed 32-bit count.
bool QtBridge::Decompress(const void* sample, std::uint32_t sampleSize, void* destination,
                          std::uint32_t* size) {
    if ((!sample && sampleSize) ||
        sampleSize > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        // Cleared so that a refused sample is not mistaken for one the decoder took and held back.
        heldBack_ = false;
        if (size) *size = 0;
        return false;
    }
    return DecodeCall(sample, sampleSize, 0, destination, size);
}

// Asks, without new input, for a picture the decoder still holds; size works as in Decompress.
bool QtBridge::Drain(void* destination, std::uint32_t* size) {
    return DecodeCall(nullptr, 0, qt::kDecompressDrain, destination, size);
}

// Decodes a sample without drawing it, so no destination is needed. True means that a picture came
// out, though its pixels were not produced; lastIntra_ then tells whether it was an intra picture.
bool QtBridge::DecompressUnseen(const void* sample, std::uint32_t sampleSize) {
    heldBack_ = false;
    lastIntra_ = false;
    if ((!sample && sampleSize) ||
        sampleSize > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    return DecodeUnseen(sample, sampleSize, 0);
}

bool QtBridge::DrainUnseen() {
    heldBack_ = false;
    lastIntra_ = false;
    return DecodeUnseen(nullptr, 0, qt::kDecompressDrain);
}

bool QtBridge::DecodeUnseen(const void* sample, std::uint32_t sampleSize, std::uint32_t flags) {
    if (!available_ || sequenceKind_ != QtSequenceKind::kDecompression) return false;
    // The restart request goes out with one frame call only. It is cleared before the call, so it
    // is not sent again even if that call fails.
    if (restartPending_) flags |= qt::kDecompressRestart;
    restartPending_ = false;
    std::uint32_t drawn = 0;
    if (Qt().DecompressSequenceFrameS(sequence_, static_cast<const char*>(sample),
                                      static_cast<std::int32_t>(sampleSize),
                                      kDecompressFrameFlags | qt::kDecompressSkipDraw | flags,
                                      &drawn, nullptr) != qt::kNoError)
        return false;
    if (!(drawn & qt::kDecompressPictureDrawn)) {
        // No error and no picture means the sample was taken and its picture is still to come.
        // While draining there was no sample, so it means that nothing came out and heldBack_
        // stays false.
        heldBack_ = !(flags & qt::kDecompressDrain);
        return false;
    }
    lastIntra_ = (drawn & qt::kDecompressIntraPicture) != 0;
    return true;
}

// Writes width and height only on success; a size below 1 counts as not known.
bool QtBridge::CodedSize(std::uint32_t* width, std::uint32_t* height) const {
    if (!available_ || sequenceKind_ != QtSequenceKind::kDecompression) return false;
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (Qt().DecompressSequenceGetCodedSize(sequence_, &w, &h) != qt::kNoError || w < 1 || h < 1)
        return false;
    *width = static_cast<std::uint32_t>(w);
    *height = static_cast<std::uint32_t>(h);
    return true;
}

bool QtBridge::PictureColours(std::int32_t* matrix, bool* fullRange) const {
    if (!available_ || sequenceKind_ != QtSequenceKind::kDecompression) return false;
    // Starts below 0, which stands for no matrix known; 0 itself is accepted as a code.
    std::int32_t code = -1;
    std::int32_t full = 0;
    if (Qt().DecompressSequenceGetColours(sequence_, &code, &full) != qt::kNoError || code < 0)
        return false;
    *matrix = code;
    *fullRange = full != 0;
    return true;
}

void QtBridge::SetDecoderThreads(std::uint32_t threads) {
    // Stored in one byte, so larger counts are capped: without this, 256 would wrap to 0. A
    // running sequence keeps its count until decompression next begins.
    decoderThreads_ = static_cast<std::uint8_t>(std::min<std::uint32_t>(threads, 255));
}

// The shared path of Decompress and Drain. Once size is known to be non-null, each false return
// leaves *size at 0.
bool QtBridge::DecodeCall(const void* sample, std::uint32_t sampleSize, std::uint32_t flags,
                          void* destination, std::uint32_t* size) {
    heldBack_ = false;
    lastIntra_ = false;
    if (!size) return false;
    // The capacity must be saved before *size is cleared for the failing returns.
    std::uint32_t capacity = *size;
    *size = 0;
    if (!available_ || sequenceKind_ != QtSequenceKind::kDecompression || !destination)
        return false;
    std::size_t rowBytes = std::size_t(width_) * 4;
    std::size_t pictureBytes = rowBytes * height_;
    // Checked before the restart request is used up and before the sample reaches the decoder, so
    // a call with too small a buffer can be repeated without losing either.
    if (capacity < pictureBytes) return false;
    if (restartPending_) flags |= qt::kDecompressRestart;
    restartPending_ = false;
    // Rows of whole 64-byte blocks are drawn straight into the destination, bottom row first: for
    // the call the port's rows run upward from the destination's last row. Other rows go through
    // the pixel store and are copied out reversed, because converters may write whole vectors past
    // a row's end, which would overwrite the row drawn before it (or run past the destination).
    qt::PixMapHandle port = Qt().GetGWorldPixMap(offscreen1_);
    if (!port || !*port) return false;
    qt::PixMap& pixels = **port;
    // True when the width is a multiple of 16: 1920 gives 7680 bytes, 120 blocks, while 1000 gives
    // 4000 bytes, 62.5 blocks, and goes through the store.
    const bool direct = rowBytes % 64 == 0;
    if (direct) {
        // For 1920 x 1080 the port starts 1079 x 7680 = 8,286,720 bytes into the destination and
        // steps back 7680 bytes a row, so the top row lands last.
        pixels.baseAddress = static_cast<BYTE*>(destination) + (height_ - 1) * rowBytes;
        pixels.rowBytes = -static_cast<std::int32_t>(rowBytes);
    }
    std::uint32_t drawn = 0;
    const qt::Result result = Qt().DecompressSequenceFrameS(
        sequence_, static_cast<const char*>(sample), static_cast<std::int32_t>(sampleSize),
        kDecompressFrameFlags | flags, &drawn, nullptr);
    // Restored before the result is looked at, so that on failure too the port does not keep
    // pointing into the caller's memory.
    pixels.baseAddress = pixelStore1_.Get();
    pixels.rowBytes = static_cast<std::int32_t>(rowBytes);
    if (result != qt::kNoError) return false;
    if (!(drawn & qt::kDecompressPictureDrawn)) {
        // Returning false with *size 0 looks the same as a failure; heldBack_ is what tells the
        // two apart.
        heldBack_ = true;
        return false;
    }
    lastIntra_ = (drawn & qt::kDecompressIntraPicture) != 0;
    if (!direct)
        CopyRowsReversed(pixelStore1_.Get(), static_cast<BYTE*>(destination), rowBytes, height_);
    *size = static_cast<std::uint32_t>(pictureBytes);
    return true;
}

// Sets up two offscreen pictures of the same size: Compress fills the first with each new picture,
// and the second is handed to the services as the previous picture.
bool QtBridge::BeginCompression(const VideoFormat& format) {
    if (!available_) return false;
    EndSequence();
    qt::Rect rect;
    if (!BeginSize(format, rect)) return false;

    qt::ComponentDescription looking{qt::kCompressorType, format.codecCode, 0, 0, 0};
    qt::Component compressor = Qt().FindNextComponent(nullptr, &looking);
    if (!compressor) return false;
    codecInstance_ = Qt().OpenComponent(compressor);
    if (!codecInstance_) return false;

    std::uint64_t pictureBytes = std::uint64_t(width_) * height_ * 4;
    // Tested in 64 bits before the size is narrowed to size_t and the rows are laid out.
    if (pictureBytes + kStoreSlack > kMaxStoreBytes) return false;
    std::size_t storeBytes = static_cast<std::size_t>(pictureBytes + kStoreSlack);
    std::int32_t rowBytes = static_cast<std::int32_t>(width_ * 4);
    pixelStore1_.Reset();
    pixelStore2_.Reset();
    pixelStore1_ = HeapBuffer(storeBytes, true);
    if (!pixelStore1_) return false;
    if (Qt().QTNewGWorldFromPtr(&offscreen1_, qt::kPixelFormatBgra, &rect, nullptr, nullptr, 0,
                                pixelStore1_.Get(), rowBytes) != qt::kNoError)
        return false;
    pixelStore2_ = HeapBuffer(storeBytes, true);
    if (!pixelStore2_) return false;
    if (Qt().QTNewGWorldFromPtr(&offscreen2_, qt::kPixelFormatBgra, &rect, nullptr, nullptr, 0,
                                pixelStore2_.Get(), rowBytes) != qt::kNoError)
        return false;
    if (!MakeImageDescription(format, false, nullptr)) return false;

    // One key frame per second; a rate that is not a number or out of range asks for none.
    double rate = format.frameRate;
    // The fraction is cut off: 29.97 gives 29 and 0.5 gives 0. A NaN fails both comparisons and
    // gives 0; converting it, or a value too large for the type, would be undefined.
    std::int32_t keyFrameRate =
        (rate >= 0 && rate < 2147483647.0) ? static_cast<std::int32_t>(rate) : 0;
    qt::Result result = Qt().CompressSequenceBegin(
        &sequence_, Qt().GetGWorldPixMap(offscreen1_), Qt().GetGWorldPixMap(offscreen2_), &rect,
        &rect, static_cast<std::int16_t>(format.depth), format.codecCode, compressor,
        format.spatialQuality, format.temporalQuality, keyFrameRate, nullptr, kCompressFlags,
        reinterpret_cast<qt::ImageDescriptionHandle>(imageDescription_));
    if (result != qt::kNoError) return false;
    // Set only once the services have accepted the sequence, so Compress refuses to run after a
    // failed Begin.
    sequenceKind_ = QtSequenceKind::kCompression;
    return true;
}

// Once both outputs are known to be non-null, a failure leaves data empty and key false. The
// picture must hold at least width x height x 4 bytes; anything beyond that is ignored.
bool QtBridge::Compress(const void* picture, std::uint32_t pictureSize, HeapBuffer* data,
                        bool* key) {
    if (!data || !key) return false;
    data->Reset();
    *key = false;
    if (!available_ || sequenceKind_ != QtSequenceKind::kCompression || !picture) return false;
    std::size_t rowBytes = std::size_t(width_) * 4;
    std::size_t pictureBytes = rowBytes * height_;
    if (pictureSize < pictureBytes) return false;
    CopyRowsReversed(static_cast<const BYTE*>(picture), pixelStore1_.Get(), rowBytes, height_);

    // Twice the picture's bytes: more than any of the codecs produces for one picture.
    std::uint64_t capacity = std::uint64_t(pictureBytes) * 2;
    // The capacity is also passed as a signed 32-bit number, so it is capped at the largest one.
    // 1920 x 1080 asks for 16,588,800 bytes and stays well below it.
    if (capacity > kMaxStoreBytes) capacity = kMaxStoreBytes;
    HeapBuffer output(static_cast<std::size_t>(capacity));
    if (!output) return false;
    // Goes in as the room in the output and comes back as the length of the coded frame.
    std::int32_t coded = static_cast<std::int32_t>(capacity);
    // A similarity of 0 after the call marks a key frame, one that does not build on the picture
    // before it.
    std::uint8_t similarity = 0;
    if (Qt().CompressSequenceFrame(sequence_, Qt().GetGWorldPixMap(offscreen1_), nullptr,
                                   kCompressFlags, reinterpret_cast<char*>(output.Get()), &coded,
                                   &similarity, nullptr) != qt::kNoError ||
        coded < 0)
        return false;
    *key = similarity == 0;
    // The block stays as allocated; only its first coded bytes are the frame.
    *data = HeapBuffer::Adopt(output.Detach(), static_cast<std::size_t>(coded));
    return true;
}

// False only when the settings component cannot be opened. Without the services, or when the
// dialog ends with anything but kNoError, the answer is still true.
bool QtBridge::RequestCompressionSettings() {
    if (!available_) return true;
    qt::ComponentInstance settings =
        Qt().OpenDefaultComponent(qt::kStandardCompressionType, qt::kStandardCompressionSubtype);
    if (!settings) return false;
    const std::uint8_t yes = 1;
    Qt().SCSetInfo(settings, qt::kInfoVariableBitRate, &yes);
    Qt().SCSetInfo(settings, qt::kInfoRecompressOk, &yes);
    if (Qt().SCRequestSequenceSettings(settings) == qt::kNoError) {
        // What the dialog chose is read but not applied to the writing format.
        qt::SpatialSettings spatial{};
        std::int32_t preferences = 0;
        std::int32_t codecFlags = 0;
        qt::FourCc manufacturer = 0;
        Qt().SCGetInfo(settings, qt::kInfoSpatialSettings, &spatial);
        Qt().SCGetInfo(settings, qt::kInfoPreferenceFlags, &preferences);
        Qt().SCGetInfo(settings, qt::kInfoCodecFlags, &codecFlags);
        Qt().SCGetInfo(settings, qt::kInfoCodecManufacturer, &manufacturer);
        qt::AtomContainer container = nullptr;
        // The container belongs to the caller once it is handed out, so it is disposed here.
        if (Qt().SCGetSettingsAsAtomContainer(settings, &container) == qt::kNoError && container)
            Qt().QTDisposeAtomContainer(container);
    }
    // Reached whether or not the dialog was accepted, so the component is closed on both ways.
    Qt().CloseComponent(settings);
    return true;
}

}  // namespace zep
