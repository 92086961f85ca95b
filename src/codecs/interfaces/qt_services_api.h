// The QuickTime image-codec services as our services module exports them and the QuickTime bridge
// calls them: the types, result codes, information selectors and the signature of every entry
// point. The module and its callers agree on this header alone; entry points are plain C functions
// with the default calling convention, looked up by the names listed in kQtEntryPointNames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zep::qt {

// Result of a services call: 0 on success, a negative code otherwise.
using Result = std::int32_t;
// A four-character code; its first character is the most significant byte ("imdc" = 0x696D6463).
using FourCc = std::uint32_t;

constexpr FourCc MakeFourCc(const char (&code)[5]) {
    return (FourCc(std::uint8_t(code[0])) << 24) | (FourCc(std::uint8_t(code[1])) << 16) |
           (FourCc(std::uint8_t(code[2])) << 8) | FourCc(std::uint8_t(code[3]));
}

// Result codes.
constexpr Result kNoError = 0;
constexpr Result kParameterError = -50;  // a null, malformed or out-of-range argument
constexpr Result kUserCanceled = -128;   // a settings dialog that the user cancelled
constexpr Result kOutOfMemory = -108;
constexpr Result kBadComponent = -2002;          // not a component or open instance of ours
constexpr Result kServicesNotFound = -2093;      // the services module could not be loaded
constexpr Result kEntryPointMissing = -2094;     // the module lacks one of the entry points
constexpr Result kServicesNotLoaded = -2095;     // a call made while the services are not loaded
constexpr Result kCodecError = -8960;            // the codec failed on this picture or sample
constexpr Result kNoCodec = -8961;               // no codec for the four-character code
constexpr Result kBadSequence = -8962;           // not an open sequence
constexpr Result kBufferTooSmall = -8963;        // the output does not fit the caller's buffer
constexpr Result kImageSizeUnsupported = -8964;  // the codec cannot code pictures of this size
constexpr Result kBadInfoSelector = -8965;       // an unknown standard-compression selector

// Component types, and the subtype and selectors of the standard compression component.
constexpr FourCc kDecompressorType = MakeFourCc("imdc");
constexpr FourCc kCompressorType = MakeFourCc("imco");
constexpr FourCc kStandardCompressionType = MakeFourCc("scdi");
constexpr FourCc kStandardCompressionSubtype = MakeFourCc("imag");
constexpr FourCc kPixelFormatBgra = MakeFourCc("BGRA");
// Our vendor code in codec information.
constexpr FourCc kVendorZep = MakeFourCc("zep ");

// Picture qualities and accuracies (0 lowest, 1024 lossless).
constexpr std::uint32_t kQualityLow = 0x100;
constexpr std::uint32_t kQualityNormal = 0x200;
constexpr std::uint32_t kQualityHigh = 0x300;
constexpr std::uint32_t kQualityMax = 0x3FF;
constexpr std::uint32_t kQualityLossless = 0x400;

// DecompressSequenceBegin flags: bits 8 to 15 carry the number of threads a codec that decodes
// with several threads may use (0: as many as the machine has cores, at most 8; 1: one thread).
constexpr std::uint32_t kDecompressThreadsShift = 8;
constexpr std::uint32_t kDecompressThreadsMask = 0xFF00;
// DecompressSequenceFrameS in flags. Codecs that reorder pictures (B-frames) or decode on several
// threads hold pictures back: a sample may draw no picture, and a later call draws the pictures in
// presentation order.
constexpr std::uint32_t kDecompressDrain = 0x10000;    // no sample: draw the next picture held back
constexpr std::uint32_t kDecompressRestart = 0x20000;  // forget what is held back (a new start)
// Decode and hand out the next picture without drawing it: the port keeps what it held, and the
// out flags tell of the picture as of a drawn one (for pictures decoded on the way to another).
constexpr std::uint32_t kDecompressSkipDraw = 0x40000;
// DecompressSequenceFrameS out flags.
constexpr std::uint32_t kDecompressPictureDrawn = 1;  // the port holds a picture from this call
constexpr std::uint32_t kDecompressIntraPicture = 2;  // that picture was coded without references

// Opaque objects of the services. A Component is a codec (or the standard compression component)
// that can be opened any number of times; a ComponentInstance is one opened use of it.
struct ComponentRecord;
using Component = ComponentRecord*;
struct ComponentInstanceRecord;
using ComponentInstance = ComponentInstanceRecord*;
struct GWorldRecord;
using GWorld = GWorldRecord*;  // an offscreen picture over a caller-owned pixel store

// A relocatable block: a pointer to the pointer to its bytes.
using Handle = char**;
using AtomContainer = Handle;

// Picture rectangle; bottom and right are exclusive.
struct Rect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

// What FindNextComponent matches: type and subtype (0 matches any), manufacturer (0 matches any).
struct ComponentDescription {
    FourCc componentType;
    FourCc componentSubType;
    FourCc componentManufacturer;
    std::uint32_t componentFlags;
    std::uint32_t componentFlagsMask;
};

// The pixels an offscreen picture draws into. Rows run top-down, rowBytes apart. The owner may
// point baseAddress and rowBytes at other pixels of the bounds' size between calls; a negative
// rowBytes runs the rows upward in memory from baseAddress (the top row).
struct PixMap {
    void* baseAddress;
    std::int32_t rowBytes;
    Rect bounds;
    FourCc pixelFormat;
};
using PixMapHandle = PixMap**;

// What a codec reports about itself.
struct CodecInfo {
    std::uint8_t typeName[32];  // a length byte followed by the characters
    std::int16_t version;
    std::int16_t revisionLevel;
    FourCc vendor;
    std::uint32_t compressionAccuracy;    // a quality, 0 to kQualityLossless
    std::uint32_t decompressionAccuracy;  // a quality, 0 to kQualityLossless
};

#pragma pack(push, 2)
// The image description record, in host byte order, 86 bytes; the codec's configuration atoms
// (its extension) follow it in the same block, and size counts them.
struct ImageDescription {
    std::uint32_t size;
    FourCc codecType;
    std::uint32_t reserved1;
    std::uint16_t reserved2;
    std::uint16_t dataReferenceIndex;
    std::uint16_t version;
    std::uint16_t revisionLevel;
    FourCc vendor;
    std::uint32_t temporalQuality;
    std::uint32_t spatialQuality;
    std::uint16_t width;
    std::uint16_t height;
    std::uint32_t horizontalResolution;  // 16.16 dots per inch
    std::uint32_t verticalResolution;
    std::uint32_t dataSize;
    std::uint16_t frameCount;
    std::uint8_t name[32];
    std::uint16_t depth;
    std::int16_t colorTableId;
};
#pragma pack(pop)
static_assert(sizeof(ImageDescription) == 86);
static_assert(offsetof(ImageDescription, width) == 32);
static_assert(offsetof(ImageDescription, depth) == 82);
constexpr std::uint32_t kImageDescriptionSize = 86;
using ImageDescriptionHandle = ImageDescription**;

// An open decompression or compression sequence; 0 is none.
using ImageSequence = std::uint32_t;

// Standard compression information selectors and what their value pointer points to.
constexpr FourCc kInfoVariableBitRate = MakeFourCc("cvbr");    // std::uint8_t, 0 or 1
constexpr FourCc kInfoRecompressOk = MakeFourCc("rcok");       // std::uint8_t, 0 or 1
constexpr FourCc kInfoSpatialSettings = MakeFourCc("sptl");    // SpatialSettings
constexpr FourCc kInfoPreferenceFlags = MakeFourCc("pref");    // std::int32_t
constexpr FourCc kInfoCodecFlags = MakeFourCc("cflg");         // std::int32_t
constexpr FourCc kInfoCodecManufacturer = MakeFourCc("cmfr");  // FourCc

struct SpatialSettings {
    FourCc codecType;
    Component codec;
    std::int16_t depth;
    std::uint32_t spatialQuality;
};

// Entry points. Objects (components, instances, handles, offscreen pictures, pixel maps, sequences)
// are checked against those the services handed out: a stale or foreign one gives an error result
// (or a null object), never a crash of the services.
extern "C" {
using InitializeQTMLProc = Result (*)(std::int32_t flags);
using TerminateQTMLProc = void (*)();
using FindNextComponentProc = Component (*)(Component previous,
                                            const ComponentDescription* looking);
using OpenComponentProc = ComponentInstance (*)(Component component);
using CloseComponentProc = Result (*)(ComponentInstance instance);
using OpenDefaultComponentProc = ComponentInstance (*)(FourCc type, FourCc subType);
using ImageCodecGetCodecInfoProc = Result (*)(ComponentInstance instance, CodecInfo* info);
// An offscreen picture of the bounds' size drawing into baseAddress (rowBytes per row, top-down).
using QTNewGWorldFromPtrProc = Result (*)(GWorld* offscreen, FourCc pixelFormat, const Rect* bounds,
                                          void* colorTable, void* device, std::uint32_t flags,
                                          void* baseAddress, std::int32_t rowBytes);
using GetGWorldPixMapProc = PixMapHandle (*)(GWorld offscreen);
using UnlockPixelsProc = void (*)(PixMapHandle pixMap);
using DisposeGWorldProc = void (*)(GWorld offscreen);
using NewHandleClearProc = Handle (*)(std::int32_t size);
using GetHandleSizeProc = std::int32_t (*)(Handle handle);
using DisposeHandleProc = void (*)(Handle handle);
// Decodes into port; decompressor may be a component or an open instance of one.
using DecompressSequenceBeginProc = Result (*)(ImageSequence* sequence,
                                               ImageDescriptionHandle description, GWorld port,
                                               void* device, const Rect* sourceRect,
                                               const void* matrix, std::int16_t mode, void* mask,
                                               std::uint32_t flags, std::uint32_t accuracy,
                                               Component decompressor);
// Decodes one sample into the sequence's port (see the in and out flags above). A sample of size 0
// draws the previous picture again. A call that draws no picture still succeeds.
using DecompressSequenceFrameSProc = Result (*)(ImageSequence sequence, const char* data,
                                                std::int32_t dataSize, std::uint32_t inFlags,
                                                std::uint32_t* outFlags, const void* completion);
using CompressSequenceBeginProc = Result (*)(
    ImageSequence* sequence, PixMapHandle source, PixMapHandle previous, const Rect* sourceRect,
    const Rect* previousRect, std::int16_t colorDepth, FourCc codecType, Component compressor,
    std::uint32_t spatialQuality, std::uint32_t temporalQuality, std::int32_t keyFrameRate,
    void* colorTable, std::uint32_t flags, ImageDescriptionHandle description);
// Compresses the source picture. *dataSize is the capacity of data on entry and the size of the
// coded frame on return; similarity is 0 exactly for a key frame.
using CompressSequenceFrameProc = Result (*)(ImageSequence sequence, PixMapHandle source,
                                             const Rect* sourceRect, std::uint32_t flags,
                                             char* data, std::int32_t* dataSize,
                                             std::uint8_t* similarity, const void* completion);
using CDSequenceEndProc = Result (*)(ImageSequence sequence);
// The size of the last picture a decompression sequence drew, as the stream codes it (the port may
// have another size: the picture was then scaled to it). kCodecError while none was drawn.
using DecompressSequenceGetCodedSizeProc = Result (*)(ImageSequence sequence, std::int32_t* width,
                                                      std::int32_t* height);
// The colours the last picture a decompression sequence handed out (drawn or not) is converted
// with: *matrix the YUV matrix's code (ITU-T H.273: 1 BT.709, 5 BT.470BG, 6 SMPTE 170M, 9
// BT.2020, ...; 0 for an RGB picture, which takes none) and *fullRange 1 when its range is full.
// kCodecError while none was handed out.
using DecompressSequenceGetColoursProc = Result (*)(ImageSequence sequence, std::int32_t* matrix,
                                                    std::int32_t* fullRange);
using SCSetInfoProc = Result (*)(ComponentInstance instance, FourCc selector, const void* value);
using SCGetInfoProc = Result (*)(ComponentInstance instance, FourCc selector, void* value);
using SCRequestSequenceSettingsProc = Result (*)(ComponentInstance instance);
using SCGetSettingsAsAtomContainerProc = Result (*)(ComponentInstance instance,
                                                    AtomContainer* settings);
using QTDisposeAtomContainerProc = Result (*)(AtomContainer settings);
}

// The entry points under their exported names, in a fixed order (the bridge resolves all of them).
#define ZEP_QT_ENTRY_POINTS(X)        \
    X(InitializeQTML)                 \
    X(TerminateQTML)                  \
    X(FindNextComponent)              \
    X(OpenComponent)                  \
    X(CloseComponent)                 \
    X(OpenDefaultComponent)           \
    X(ImageCodecGetCodecInfo)         \
    X(QTNewGWorldFromPtr)             \
    X(GetGWorldPixMap)                \
    X(UnlockPixels)                   \
    X(DisposeGWorld)                  \
    X(NewHandleClear)                 \
    X(GetHandleSize)                  \
    X(DisposeHandle)                  \
    X(DecompressSequenceBegin)        \
    X(DecompressSequenceFrameS)       \
    X(CompressSequenceBegin)          \
    X(CompressSequenceFrame)          \
    X(CDSequenceEnd)                  \
    X(DecompressSequenceGetCodedSize) \
    X(DecompressSequenceGetColours)   \
    X(SCSetInfo)                      \
    X(SCGetInfo)                      \
    X(SCRequestSequenceSettings)      \
    X(SCGetSettingsAsAtomContainer)   \
    X(QTDisposeAtomContainer)

// A diagnostic beside the entry points, for tests: the number of live handles, component instances,
// offscreen pictures and sequences, in that order.
extern "C" {
using LiveObjectsProc = void (*)(std::int32_t* counts);
}
constexpr const char* kLiveObjectsEntryPoint = "ZepQtServicesLiveObjects";

// The file name of the services module, the same on every system; it is loaded by full path from
// the folder of the module that uses it.
constexpr const char* kServicesFileName = "ZepQtServices.qts";

}  // namespace zep::qt
