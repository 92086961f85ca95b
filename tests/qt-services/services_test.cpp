// The services module's own behaviour, through the entry points the bridge resolves: component
// lookup, codec information, the standard compression component, per-process initialisation,
// and refusal of objects and sizes that are not valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "codecs/qt_bridge.h"
#include "codecs/qt_services_client.h"
#include "movie_samples.h"
#include "platform/win32.h"
#include "test_pictures.h"

namespace zep::test {
namespace {

using namespace zep::qt;

// The table is fetched again for each call and not kept by the tests. After the last Terminate its
// entries still can be called and answer with failure results, as the initialisation test below
// relies on.
const QtServicesTable& Qt() {
    return QtServicesClient::Entries();
}

// Puts the first character in the top byte, as the codes are written in a movie file. Codes of
// three letters need their trailing space, as in "rle ", because four characters are read.
FourCc Code(const char* c) {
    return (FourCc(std::uint8_t(c[0])) << 24) | (FourCc(std::uint8_t(c[1])) << 16) |
           (FourCc(std::uint8_t(c[2])) << 8) | std::uint8_t(c[3]);
}

// Keeps the services initialised for one test.
class Services : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests can call the entry
    // points without checking again that the services are there.
    void SetUp() override {
        ASSERT_EQ(QtServicesClient::Initialize(20), kNoError) << QtServicesClient::ModulePath();
    }
    // Gives back the one use taken in SetUp. Uses are counted, so the services stay up if
    // something else in the process still holds them.
    void TearDown() override { QtServicesClient::Terminate(); }
};

TEST_F(Services, DecompressorsAndCompressorsByCodecCode) {
    const char* decoders[] = {"h263", "s263", "SVQ1", "SVQ3", "tiff", "jpeg", "mjpa", "mjpb",
                              "rle ", "rpza", "cvid", "smc ", "raw ", "avc1", "png ", "avc3",
                              "hvc1", "hev1", "apch", "apcn", "apcs", "apco", "ap4h", "ap4x",
                              "dvc ", "dvcp", "dv5p", "dvh5", "vp09", "av01", "yuv2", "2vuy",
                              "yuvs", "v210", "8BPS", "tga ", "h261", "H261", "H263", "mjp2",
                              "icod", "mpg2", "xdv4", "xd5b", "hdv2", "mx5p", "mx3n"};
    for (const char* code : decoders) {
        // Type and codec code select the component; the other fields stay zero and ask for nothing
        // further.
        ComponentDescription looking{kDecompressorType, Code(code), 0, 0, 0};
        Component found = Qt().FindNextComponent(nullptr, &looking);
        ASSERT_NE(found, nullptr) << code;
        // The search goes on after the component it is given, so a null answer here proves that
        // exactly one decompressor carries the code.
        EXPECT_EQ(Qt().FindNextComponent(found, &looking), nullptr)
            << "one decompressor for " << code;
        ComponentInstance instance = Qt().OpenComponent(found);
        ASSERT_NE(instance, nullptr);
        CodecInfo info{};
        EXPECT_EQ(Qt().ImageCodecGetCodecInfo(instance, &info), kNoError);
        EXPECT_EQ(info.vendor, kVendorZep);
        EXPECT_GT(info.version, 0);
        EXPECT_GT(info.typeName[0], 0);
        EXPECT_GT(info.decompressionAccuracy, 0u);
        EXPECT_EQ(Qt().CloseComponent(instance), kNoError);
        // The second close passes an instance that no longer exists. The services have to
        // recognise that and report it, not release the object twice.
        EXPECT_EQ(Qt().CloseComponent(instance), kBadComponent) << "closed once";
    }
    for (const char* code : {"h263", "SVQ1", "tiff", "jpeg"}) {
        ComponentDescription looking{kCompressorType, Code(code), 0, 0, 0};
        EXPECT_NE(Qt().FindNextComponent(nullptr, &looking), nullptr) << code;
    }
    // "SVQ3" and "s263" can be decoded but not written, while the last two codes have no
    // decompressor at all.
    for (auto [type, code] : {std::pair{kCompressorType, "SVQ3"},
                              {kCompressorType, "s263"},
                              {kDecompressorType, "xyzw"},
                              {kDecompressorType, "H265"}}) {
        ComponentDescription looking{type, Code(code), 0, 0, 0};
        EXPECT_EQ(Qt().FindNextComponent(nullptr, &looking), nullptr) << code;
    }
}

TEST_F(Services, LookupByTypeVisitsEachComponentOnce) {
    // A codec code of zero matches each compressor, whatever its code.
    ComponentDescription looking{kCompressorType, 0, 0, 0, 0};
    int count = 0;
    // The bound of 100 ends the walk if a lookup ever led back to an earlier component; the check
    // after the loop then fails where the test would otherwise hang.
    for (Component c = Qt().FindNextComponent(nullptr, &looking); c && count < 100;
         c = Qt().FindNextComponent(c, &looking))
        ++count;
    // At least the four compressors looked up by code in the test above: "h263", "SVQ1", "tiff"
    // and "jpeg".
    EXPECT_GE(count, 4);
    EXPECT_LT(count, 100);
    // The address of a local variable stands for a bad component. It has to be refused as a start
    // for the search as well as by OpenComponent below.
    EXPECT_EQ(Qt().FindNextComponent(reinterpret_cast<Component>(&looking), &looking), nullptr)
        << "not a component";
    EXPECT_EQ(Qt().OpenComponent(reinterpret_cast<Component>(&looking)), nullptr);
}

TEST_F(Services, StandardCompressionHasNoDialogAndKeepsItsSettings) {
    ComponentInstance sc =
        Qt().OpenDefaultComponent(kStandardCompressionType, kStandardCompressionSubtype);
    ASSERT_NE(sc, nullptr);
    // With no dialog to show, the component answers as if the user had cancelled. The bridge turns
    // the same situation into success, as DialogPathAnswersSuccessAndReleasesTheComponent checks.
    EXPECT_EQ(Qt().SCRequestSequenceSettings(sc), kUserCanceled);

    const std::uint8_t yes = 1;
    // The value is passed by address and its type depends on the selector: one byte here, a whole
    // SpatialSettings or a 32-bit number further on.
    EXPECT_EQ(Qt().SCSetInfo(sc, kInfoVariableBitRate, &yes), kNoError);
    SpatialSettings spatial{Code("SVQ1"), nullptr, 24, kQualityHigh};
    EXPECT_EQ(Qt().SCSetInfo(sc, kInfoSpatialSettings, &spatial), kNoError);
    std::int32_t preferences = 0x11, flags = 0x22;
    FourCc manufacturer = Code("abcd");
    EXPECT_EQ(Qt().SCSetInfo(sc, kInfoPreferenceFlags, &preferences), kNoError);
    EXPECT_EQ(Qt().SCSetInfo(sc, kInfoCodecFlags, &flags), kNoError);
    EXPECT_EQ(Qt().SCSetInfo(sc, kInfoCodecManufacturer, &manufacturer), kNoError);
    // An unknown selector is refused with its own code, and the settings stored before it must
    // survive, since they are read back below.
    EXPECT_EQ(Qt().SCSetInfo(sc, Code("zzzz"), &yes), kBadInfoSelector);

    // The variables start with values that differ from the expected ones, so a call that reports
    // success without writing is noticed. The 7 in recompress has to become 0, the value of a
    // setting that was not set here.
    std::uint8_t vbr = 0, recompress = 7;
    SpatialSettings read{};
    std::int32_t readPreferences = 0, readFlags = 0;
    FourCc readManufacturer = 0;
    EXPECT_EQ(Qt().SCGetInfo(sc, kInfoVariableBitRate, &vbr), kNoError);
    EXPECT_EQ(Qt().SCGetInfo(sc, kInfoRecompressOk, &recompress), kNoError);
    EXPECT_EQ(Qt().SCGetInfo(sc, kInfoSpatialSettings, &read), kNoError);
    EXPECT_EQ(Qt().SCGetInfo(sc, kInfoPreferenceFlags, &readPreferences), kNoError);
    EXPECT_EQ(Qt().SCGetInfo(sc, kInfoCodecFlags, &readFlags), kNoError);
    EXPECT_EQ(Qt().SCGetInfo(sc, kInfoCodecManufacturer, &readManufacturer), kNoError);
    EXPECT_EQ(vbr, 1);
    EXPECT_EQ(recompress, 0);
    EXPECT_EQ(read.codecType, Code("SVQ1"));
    EXPECT_EQ(read.depth, 24);
    EXPECT_EQ(read.spatialQuality, kQualityHigh);
    EXPECT_EQ(readPreferences, 0x11);
    EXPECT_EQ(readFlags, 0x22);
    EXPECT_EQ(readManufacturer, Code("abcd"));

    // The atom container holds the same settings.
    AtomContainer container = nullptr;
    ASSERT_EQ(Qt().SCGetSettingsAsAtomContainer(sc, &container), kNoError);
    ASSERT_NE(container, nullptr);
    // The container is an ordinary handle, so its size comes from GetHandleSize and its bytes from
    // one dereference.
    std::int32_t size = Qt().GetHandleSize(container);
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(*container);
    auto be32 = [](const std::uint8_t* p) {
        return (FourCc(p[0]) << 24) | (FourCc(p[1]) << 16) | (FourCc(p[2]) << 8) | p[3];
    };
    // Each atom is a 4-byte big-endian size, a 4-byte type and the payload, and the size includes
    // those 8 bytes. The variable bit rate atom with its single byte therefore has size 9.
    std::map<FourCc, std::vector<std::uint8_t>> atoms;
    for (std::int32_t pos = 0; pos + 8 <= size;) {
        std::uint32_t atomSize = be32(bytes + pos);
        // A size below 8 would not get past the atom's own header, and a size of 0 would keep the
        // loop on the same atom for ever.
        ASSERT_GE(atomSize, 8u);
        // Checked before the payload is copied, so a wrong size cannot lead the test to read past
        // the end of the container.
        ASSERT_LE(pos + std::int32_t(atomSize), size);
        atoms[be32(bytes + pos + 4)].assign(bytes + pos + 8, bytes + pos + atomSize);
        pos += static_cast<std::int32_t>(atomSize);
    }
    // The map keeps one entry per type, so an atom written twice would collapse into one and the
    // count would fall short.
    ASSERT_EQ(atoms.size(), 6u);
    EXPECT_EQ(atoms[kInfoVariableBitRate], std::vector<std::uint8_t>{1});
    // Numbers inside the payloads are big-endian too; the codec code is the first field of the
    // spatial settings.
    EXPECT_EQ(be32(atoms[kInfoSpatialSettings].data()), Code("SVQ1"));
    EXPECT_EQ(be32(atoms[kInfoPreferenceFlags].data()), 0x11u);
    EXPECT_EQ(be32(atoms[kInfoCodecManufacturer].data()), Code("abcd"));
    EXPECT_EQ(Qt().QTDisposeAtomContainer(container), kNoError);
    // The handle is stale by now. The services must find that out from their own records, because
    // its block is already gone.
    EXPECT_EQ(Qt().QTDisposeAtomContainer(container), kParameterError) << "disposed once";

    EXPECT_EQ(Qt().CloseComponent(sc), kNoError);
    EXPECT_EQ(Qt().SCRequestSequenceSettings(sc), kBadComponent) << "closed instance";
}

TEST_F(Services, DialogPathAnswersSuccessAndReleasesTheComponent) {
    QtBridge bridge;
    ASSERT_TRUE(bridge.Available());
    // Asking several times shows that one request does not stand in the way of the next. That the
    // component is closed again is counted in the lifecycle tests below.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(bridge.RequestCompressionSettings());
}

// An offscreen picture over a store of its own, for direct sequence tests.
struct Offscreen {
    // The store is built first, because the world gets its address. The rectangle takes height
    // before width, and its 16-bit coordinates limit both to 32767.
    Offscreen(int width, int height) : store(std::size_t(width) * height * 4) {
        Rect bounds{0, 0, static_cast<std::int16_t>(height), static_cast<std::int16_t>(width)};
        result = Qt().QTNewGWorldFromPtr(&world, kPixelFormatBgra, &bounds, nullptr, nullptr, 0,
                                         store.data(), width * 4);
    }
    // The body runs before the members are destroyed, so the world is gone before the pixels it
    // draws on are freed.
    ~Offscreen() {
        if (world) Qt().DisposeGWorld(world);
    }
    Bytes store;
    GWorld world = nullptr;
    Result result;
};

TEST_F(Services, H263CompressionRefusesOtherSizesWithAClearResult) {
    // In the refused case 200 is a multiple of 4 but 150 is not (4 x 37 = 148), so no custom
    // picture format can hold it. 160 x 120 passes because both sides are multiples of 4.
    for (auto [w, h, expected] : {std::tuple{176, 144, kNoError},
                                  {128, 96, kNoError},
                                  {352, 288, kNoError},
                                  {160, 120, kNoError},  // a custom picture format
                                  {200, 150, kImageSizeUnsupported}}) {
        Offscreen source(w, h);
        ASSERT_EQ(source.result, kNoError);
        // Starts as a number that was not handed out, so the check for 0 after a failure proves
        // that the call cleared it.
        ImageSequence sequence = 99;
        Rect rect{0, 0, static_cast<std::int16_t>(h), static_cast<std::int16_t>(w)};
        Result result = Qt().CompressSequenceBegin(&sequence, Qt().GetGWorldPixMap(source.world),
                                                   nullptr, &rect, &rect, 24, Code("h263"), nullptr,
                                                   kQualityNormal, 0, 5, nullptr, 4, nullptr);
        EXPECT_EQ(result, expected) << w << "x" << h;
        if (result == kNoError) {
            EXPECT_NE(sequence, 0u);
            EXPECT_EQ(Qt().CDSequenceEnd(sequence), kNoError);
            // A sequence number becomes invalid once it is ended, and a second end must not touch
            // anything.
            EXPECT_EQ(Qt().CDSequenceEnd(sequence), kBadSequence) << "ended once";
        } else {
            EXPECT_EQ(sequence, 0u);
        }
    }
}

TEST_F(Services, CompressedFrameLargerThanTheBufferIsRefused) {
    Offscreen source(64, 48);
    Bytes picture = MovingPicture(64, 48, 0);
    std::memcpy(source.store.data(), picture.data(), picture.size());
    ImageSequence sequence = 0;
    ASSERT_EQ(Qt().CompressSequenceBegin(&sequence, Qt().GetGWorldPixMap(source.world), nullptr,
                                         nullptr, nullptr, 24, Code("tiff"), nullptr,
                                         kQualityNormal, 0, 1, nullptr, 4, nullptr),
              kNoError);
    // Sixteen bytes are far too few for the picture, and the fill value shows afterwards whether
    // any of them was written.
    std::vector<char> small(16, 0x5A);
    // On entry the size tells how much room the buffer has; on return it is the number of coded
    // bytes, which is 0 for a refused frame.
    std::int32_t size = static_cast<std::int32_t>(small.size());
    std::uint8_t similarity = 9;
    EXPECT_EQ(Qt().CompressSequenceFrame(sequence, Qt().GetGWorldPixMap(source.world), nullptr, 4,
                                         small.data(), &size, &similarity, nullptr),
              kBufferTooSmall);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(std::count(small.begin(), small.end(), 0x5A), 16)
        << "nothing written past the caller's buffer";
    // Twice the 12288 bytes of the raw picture, which leaves room for the headers of the file
    // format. The same sequence is used, so the refused frame must not have spoiled it.
    std::vector<char> large(64 * 48 * 8);
    size = static_cast<std::int32_t>(large.size());
    EXPECT_EQ(Qt().CompressSequenceFrame(sequence, Qt().GetGWorldPixMap(source.world), nullptr, 4,
                                         large.data(), &size, &similarity, nullptr),
              kNoError);
    EXPECT_GT(size, 0);
    // A similarity of 0 marks a key frame. The variable held 9 before, so the value really comes
    // from the call.
    EXPECT_EQ(similarity, 0);
    EXPECT_EQ(Qt().CDSequenceEnd(sequence), kNoError);
}

TEST_F(Services, CompressionKeepsThePreviousPicture) {
    Offscreen source(128, 96), previous(128, 96);
    ImageSequence sequence = 0;
    // The previous picture is handed over at the start and the services refresh it after each
    // frame, with no further call from here.
    ASSERT_EQ(Qt().CompressSequenceBegin(&sequence, Qt().GetGWorldPixMap(source.world),
                                         Qt().GetGWorldPixMap(previous.world), nullptr, nullptr, 24,
                                         Code("h263"), nullptr, kQualityNormal, 0, 10, nullptr, 4,
                                         nullptr),
              kNoError);
    std::vector<char> coded(128 * 96 * 8);
    for (int n = 0; n < 3; ++n) {
        Bytes picture = MovingPicture(128, 96, n);
        // The world draws on this store directly, so copying into it is all that is needed to
        // present the next picture.
        std::memcpy(source.store.data(), picture.data(), picture.size());
        std::int32_t size = static_cast<std::int32_t>(coded.size());
        std::uint8_t similarity = 0;
        ASSERT_EQ(Qt().CompressSequenceFrame(sequence, Qt().GetGWorldPixMap(source.world), nullptr,
                                             4, coded.data(), &size, &similarity, nullptr),
                  kNoError);
        // Only the first frame may be a key frame; the two later ones must report a similarity
        // other than 0.
        EXPECT_EQ(similarity == 0, n == 0) << "frame " << n;
        // The comparison is byte for byte although the coding loses detail, so what is kept has to
        // be the source picture and not its decoded form.
        EXPECT_EQ(previous.store, picture) << "frame " << n;
    }
    EXPECT_EQ(Qt().CDSequenceEnd(sequence), kNoError);
}

TEST_F(Services, InvalidObjectsAndDescriptionsAreRefused) {
    EXPECT_EQ(Qt().DecompressSequenceFrameS(12345, "x", 1, 0, nullptr, nullptr), kBadSequence);
    EXPECT_EQ(Qt().CDSequenceEnd(12345), kBadSequence);
    // Looks like a handle from outside, but the services did not make it. The size of such a
    // handle is reported as 0.
    char* notAHandle = nullptr;
    EXPECT_EQ(Qt().GetHandleSize(&notAHandle), 0);
    CodecInfo info;
    EXPECT_EQ(Qt().ImageCodecGetCodecInfo(nullptr, &info), kBadComponent);

    Bytes store(16 * 16 * 4);
    GWorld world = nullptr;
    Rect bounds{0, 0, 16, 16};
    EXPECT_EQ(Qt().QTNewGWorldFromPtr(&world, kPixelFormatBgra, &bounds, nullptr, nullptr, 0,
                                      store.data(), 16 * 4 - 1),
              kParameterError)
        << "rows shorter than the width";
    EXPECT_EQ(Qt().QTNewGWorldFromPtr(&world, Code("RGBA"), &bounds, nullptr, nullptr, 0,
                                      store.data(), 64),
              kParameterError);
    // The two refused calls above made no world, so this is the only one to dispose of at the end.
    ASSERT_EQ(Qt().QTNewGWorldFromPtr(&world, kPixelFormatBgra, &bounds, nullptr, nullptr, 0,
                                      store.data(), 64),
              kNoError);

    // A description whose size claims more than its block holds.
    Handle description = Qt().NewHandleClear(kImageDescriptionSize);
    ASSERT_NE(description, nullptr);
    ImageDescription d{};
    // The block holds kImageDescriptionSize bytes. Believing this field would make the services
    // read 100 bytes beyond it.
    d.size = kImageDescriptionSize + 100;
    d.codecType = Code("h263");
    d.width = d.height = 16;
    std::memcpy(*description, &d, sizeof d);
    ImageSequence sequence = 0;
    // The lambda takes everything by reference, so each call sees the description as it was last
    // rewritten in place: first a wrong size, then an unknown codec, then a valid one.
    auto begin = [&] {
        return Qt().DecompressSequenceBegin(
            &sequence, reinterpret_cast<ImageDescriptionHandle>(description), world, nullptr,
            nullptr, nullptr, 0, nullptr, 1, kQualityNormal, nullptr);
    };
    EXPECT_EQ(begin(), kParameterError);
    d.size = kImageDescriptionSize;
    d.codecType = Code("xyzw");
    std::memcpy(*description, &d, sizeof d);
    EXPECT_EQ(begin(), kNoCodec);
    d.codecType = Code("h263");
    std::memcpy(*description, &d, sizeof d);
    ASSERT_EQ(begin(), kNoError);

    // Damaged samples fail without harm; the sequence keeps working.
    Bytes noise(500);
    // A fixed pattern instead of random bytes keeps a failure repeatable: 11, 48, 85 and so on,
    // wrapping at 256, so that the byte at index 7 is 270 - 256 = 14.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // Any error code will do, since which one comes back depends on where the decoder gives up.
    EXPECT_NE(Qt().DecompressSequenceFrameS(sequence, reinterpret_cast<const char*>(noise.data()),
                                            500, 2, nullptr, nullptr),
              kNoError);
    // Null data is fine as long as the length is 0, and counts as success with nothing drawn. A
    // negative length is an error of the caller.
    EXPECT_EQ(Qt().DecompressSequenceFrameS(sequence, nullptr, 0, 2, nullptr, nullptr), kNoError)
        << "an empty sample";
    EXPECT_EQ(Qt().DecompressSequenceFrameS(sequence, nullptr, -1, 2, nullptr, nullptr),
              kParameterError);
    // No picture drawn: no coded size.
    std::int32_t width = -1, height = -1;
    // The outputs are written on failure as well: width turns from -1 to 0, so a caller that
    // ignores the result does not work with old numbers.
    EXPECT_EQ(Qt().DecompressSequenceGetCodedSize(sequence, &width, &height), kCodecError);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(Qt().DecompressSequenceGetCodedSize(sequence, nullptr, &height), kParameterError);
    EXPECT_EQ(Qt().DecompressSequenceGetCodedSize(12345, &width, &height), kBadSequence);
    // Nor colours.
    std::int32_t matrix = 7, full = 1;
    EXPECT_EQ(Qt().DecompressSequenceGetColours(sequence, &matrix, &full), kCodecError);
    // For the matrix -1 means that none is known, as 0 could be taken for a real value.
    EXPECT_EQ(matrix, -1);
    EXPECT_EQ(Qt().DecompressSequenceGetColours(sequence, nullptr, &full), kParameterError);
    EXPECT_EQ(Qt().DecompressSequenceGetColours(12345, &matrix, &full), kBadSequence);
    // The sequence draws into the world, so it ends before the world and the description are
    // released.
    EXPECT_EQ(Qt().CDSequenceEnd(sequence), kNoError);
    Qt().DisposeHandle(description);
    // The services answer for a disposed handle from their own records, with the same 0 as for a
    // handle they did not make.
    EXPECT_EQ(Qt().GetHandleSize(description), 0) << "disposed";
    Qt().DisposeGWorld(world);
    EXPECT_EQ(Qt().GetGWorldPixMap(world), nullptr) << "disposed";
}

TEST(ServicesInitialisation, CountedPerProcessAndUnloadedByTheLast) {
    // Other users in the process may already hold the services, so the counts are compared with
    // this start value and not with fixed numbers.
    int before = QtServicesClient::UseCount();
    {
        QtBridge first;
        ASSERT_TRUE(first.Available());
        EXPECT_EQ(QtServicesClient::UseCount(), before + 1);
        {
            QtBridge second;
            EXPECT_TRUE(second.Available());
            EXPECT_EQ(QtServicesClient::UseCount(), before + 2);
        }
        // The inner bridge has given back its use, and the lookup below shows that the services
        // stayed loaded for the outer one.
        EXPECT_EQ(QtServicesClient::UseCount(), before + 1);
        ComponentDescription looking{kDecompressorType, Code("h263"), 0, 0, 0};
        EXPECT_NE(Qt().FindNextComponent(nullptr, &looking), nullptr);
    }
    EXPECT_EQ(QtServicesClient::UseCount(), before);
    // Unloading can be observed only if nobody held the services before this test; otherwise they
    // rightly stay in place.
    if (before == 0) {
        // Unloaded: calls fail with the not-loaded result.
        EXPECT_EQ(Qt().CDSequenceEnd(1), kServicesNotLoaded);
        ComponentDescription looking{kDecompressorType, Code("h263"), 0, 0, 0};
        EXPECT_EQ(Qt().FindNextComponent(nullptr, &looking), nullptr);
    }
}

TEST(BridgeDecompression, RefusesAShortDestinationAndDecodesAfterDamage) {
    MovieVideo video;
    std::string error;
    ASSERT_TRUE(ReadMovieVideo(QtFixtureDir() + "/h263_176x144.3gp", video, error)) << error;
    Bytes reference = ReadBytes(QtFixtureDir() + "/h263_176x144.3gp.bgra");
    const std::size_t frameBytes = 176 * 144 * 4;
    ASSERT_GE(reference.size(), frameBytes);
    QtBridge bridge;
    ASSERT_TRUE(bridge.BeginDecompression(video.format));
    Bytes picture(frameBytes);
    // One byte less than the picture needs. The bridge has to refuse before drawing and report 0
    // bytes.
    std::uint32_t size = static_cast<std::uint32_t>(frameBytes - 1);
    EXPECT_FALSE(bridge.Decompress(video.samples[0].data(),
                                   static_cast<std::uint32_t>(video.samples[0].size()),
                                   picture.data(), &size));
    EXPECT_EQ(size, 0u);
    // The first 20 bytes of the second sample, so the decoder meets a plausible start and then
    // runs out of data.
    Bytes damaged(video.samples[1].begin(), video.samples[1].begin() + 20);
    size = static_cast<std::uint32_t>(frameBytes);
    // The result is ignored on purpose: a cut sample may fail or give some picture. What counts is
    // that the next decode is right.
    bridge.Decompress(damaged.data(), static_cast<std::uint32_t>(damaged.size()), picture.data(),
                      &size);
    size = static_cast<std::uint32_t>(frameBytes);
    ASSERT_TRUE(bridge.Decompress(video.samples[0].data(),
                                  static_cast<std::uint32_t>(video.samples[0].size()),
                                  picture.data(), &size));
    // The bridge delivers the bottom row first while the reference starts at the top, so the rows
    // are flipped before comparing.
    Bytes topDown = FlipRows(picture.data(), 176, 144);
    EXPECT_GT(Psnr(topDown.data(), reference.data(), 176 * 144), 40)
        << "the key frame decodes after damage";
}

TEST(BridgeDecompression, FormatsWithoutAPictureSizeAreRefused) {
    QtBridge bridge;
    VideoFormat format;
    format.codecCode = Code("h263");
    // Neither width nor height has been set at this point, and both directions have to refuse
    // that.
    EXPECT_FALSE(bridge.BeginDecompression(format));
    EXPECT_FALSE(bridge.BeginCompression(format));
    // A width of 40000 does not fit the signed 16-bit coordinates of Rect, which end at 32767. The
    // picture would take just 1.6 million bytes, so the rule for large pictures in the next test
    // plays no part.
    format.width = 40000;
    format.height = 10;
    EXPECT_FALSE(bridge.BeginDecompression(format));
    // An extension size beyond the bytes held is cut to what is there (nothing past them is read).
    format.width = 176;
    format.height = 144;
    format.extensionSize = 1000;
    // Eight bytes are held while the size claims 1000, and beginning must still succeed with those
    // eight.
    format.extension.assign(8, 0);
    EXPECT_TRUE(bridge.BeginDecompression(format));
}

// A declared picture beyond 4096 x 4096 needs a stream of at least 1/1024 of its bytes; the real
// H.263 stream then decodes (scaled to the declared size) as at any other size.
TEST(BridgeDecompression, LargePicturesNeedAStreamThatJustifiesThem) {
    MovieVideo video;
    std::string error;
    ASSERT_TRUE(ReadMovieVideo(QtFixtureDir() + "/h263_176x144.3gp", video, error)) << error;
    struct Case {
        std::uint32_t width, height;
        std::uint64_t streamBytes;
        bool begins;
    };
    // The limit is 67108864 bytes. One more column of 4096 pixels adds 16384, and the sum divided
    // by 1024 is 65552: that many stream bytes are enough, and 65551 are not.
    const std::uint64_t limit = 4096ull * 4096 * 4;
    for (const Case& c : {Case{4096, 4096, 0, true}, Case{4097, 4096, 0, false},
                          Case{4097, 4096, (limit + 4 * 4096) / 1024, true},
                          Case{4097, 4096, (limit + 4 * 4096) / 1024 - 1, false},
                          Case{24378, 7833, 900, false}, Case{176, 144, 0, true}}) {
        // The values go into each failure message, since the cases differ in little else.
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.streamBytes);
        QtBridge bridge;
        VideoFormat format = video.format;
        format.width = c.width;
        format.height = c.height;
        // The length has to be known before the begin, which is where the decision is made.
        bridge.SetStreamBytes(c.streamBytes);
        ASSERT_EQ(bridge.BeginDecompression(format), c.begins);
        if (!c.begins) continue;
        Bytes picture(std::size_t(c.width) * c.height * 4);
        std::uint32_t size = static_cast<std::uint32_t>(picture.size());
        EXPECT_TRUE(bridge.Decompress(video.samples[0].data(),
                                      static_cast<std::uint32_t>(video.samples[0].size()),
                                      picture.data(), &size));
        // The size follows the declared picture and not the 176 x 144 of the stream, so the result
        // fills the whole buffer.
        EXPECT_EQ(size, picture.size());
    }
}

// The "SMI " atom of Sorenson Video 3 reaches the decoder: its sequence header sets the picture
// size, and one that declares a 0 x 0 picture makes the decoder refuse the sequence.
TEST(BridgeDecompression, SorensonVideo3ConfigurationReachesTheDecoder) {
    // An "SMI " atom holding one "SEQH" header, then 4 zero bytes.
    auto smi = [](const std::vector<std::uint8_t>& header) {
        const char* kText = "SMI SEQH";
        // Size in bytes 0 to 3, "SMI " in 4 to 7, "SEQH" in 8 to 11, header length in 12 to 15,
        // then the header. A header of 9 bytes makes an atom of 29 bytes whose size field says 25,
        // as the 4 zero bytes are not counted.
        std::vector<std::uint8_t> atom(16 + header.size() + 4, 0);
        for (int i = 0; i < 4; ++i) {
            atom[4 + i] = static_cast<std::uint8_t>(kText[i]);
            atom[8 + i] = static_cast<std::uint8_t>(kText[4 + i]);
        }
        // Only the lowest byte of the big-endian size is filled in, which holds for headers of up
        // to 239 bytes.
        atom[3] = static_cast<std::uint8_t>(16 + header.size());
        atom[15] = static_cast<std::uint8_t>(header.size());
        for (std::size_t i = 0; i < header.size(); ++i)
            atom[16 + i] = header[i];
        return atom;
    };
    VideoFormat format;
    format.codecCode = Code("SVQ3");
    format.width = 176;
    format.height = 144;
    format.depth = 24;
    format.colorTableId = -1;
    QtBridge bridge;
    ASSERT_TRUE(bridge.Available());
    // The first and the last case must begin, the last one with no atom at all. The middle one can
    // fail only if the extension bytes get as far as the decoder.
    for (auto [extension, expected] :
         {std::pair{smi({0x00, 0x00, 0x00, 0x05, 0xE2, 0xC0, 0x21, 0x1D, 0xC0}), true},
          {smi({0xE0, 0x00, 0x00, 0x00, 0x00}), false},
          {std::vector<std::uint8_t>{}, true}}) {
        format.extension = extension;
        format.extensionSize = static_cast<std::uint32_t>(extension.size());
        EXPECT_EQ(bridge.BeginDecompression(format), expected)
            << "extension of " << extension.size() << " bytes";
    }
}

// The services' count of live objects, through their diagnostic entry point.
class LiveObjects {
  public:
    // Loading the module again by its path adds a reference of its own, so the counting function
    // stays valid for the life of this object, whatever the client does meanwhile.
    LiveObjects() : module_(LoadLibraryA(QtServicesClient::ModulePath().c_str())) {
        if (module_)
            count_ = reinterpret_cast<LiveObjectsProc>(
                reinterpret_cast<void*>(GetProcAddress(module_, kLiveObjectsEntryPoint)));
    }
    ~LiveObjects() {
        if (module_) FreeLibrary(module_);
    }
    // Must be checked before Now(), which calls through the pointer without looking at it.
    bool Ready() const { return count_ != nullptr; }
    // The four counts are, in order, handles, component instances, offscreen pictures and
    // sequences.
    std::array<std::int32_t, 4> Now() const {
        std::array<std::int32_t, 4> counts{};
        count_(counts.data());
        return counts;
    }

  private:
    HMODULE module_ = nullptr;
    LiveObjectsProc count_ = nullptr;
};

// Holds one initialisation of the services, so that a bridge going away is not their last user
// (whose termination would release everything wholesale).
struct HeldServices {
    HeldServices() : result(QtServicesClient::Initialize(20)) {}
    ~HeldServices() {
        // Terminates only what it initialised; after a failed start an extra call would take away
        // somebody else's use.
        if (result == kNoError) QtServicesClient::Terminate();
    }
    Result result;
};

// The first array is taken by value and serves as the result, so the caller's counts stay as they
// were.
std::array<std::int32_t, 4> Minus(std::array<std::int32_t, 4> a,
                                  const std::array<std::int32_t, 4>& b) {
    for (int i = 0; i < 4; ++i)
        a[i] -= b[i];
    return a;
}

// Handles, instances, offscreen pictures, sequences held by one bridge in each state.
TEST(BridgeLifecycle, EachBeginReplacesTheSequenceAndEndReleasesIt) {
    // Declared first and therefore destroyed last, after the bridge and the counter have gone.
    HeldServices held;
    ASSERT_EQ(held.result, kNoError);
    LiveObjects live;
    ASSERT_TRUE(live.Ready());
    using Counts = std::array<std::int32_t, 4>;
    Counts base = live.Now();
    {
        QtBridge bridge;
        VideoFormat format;
        format.codecCode = Code("h263");
        format.width = 176;
        format.height = 144;
        format.depth = 24;
        format.frameRate = 10;
        ASSERT_TRUE(bridge.BeginDecompression(format));
        // One image description handle, one codec instance, one offscreen picture and one
        // sequence.
        EXPECT_EQ(Minus(live.Now(), base), (Counts{1, 1, 1, 1}));
        ASSERT_TRUE(bridge.BeginDecompression(format));
        EXPECT_EQ(Minus(live.Now(), base), (Counts{1, 1, 1, 1})) << "the first sequence ended";
        ASSERT_TRUE(bridge.BeginCompression(format));
        // Compression takes a second offscreen picture. The other counts stay the same, so the
        // decompression objects were released and not merely joined by new ones.
        EXPECT_EQ(Minus(live.Now(), base), (Counts{1, 1, 2, 1}));
        ASSERT_TRUE(bridge.BeginCompression(format));
        EXPECT_EQ(Minus(live.Now(), base), (Counts{1, 1, 2, 1})) << "the first sequence ended";
        // The description handle outlives its sequence and belongs to the bridge until the bridge
        // is destroyed.
        bridge.EndSequence();
        EXPECT_EQ(Minus(live.Now(), base), (Counts{1, 0, 0, 0}))
            << "only the image description stays";
        EXPECT_TRUE(bridge.RequestCompressionSettings());
        EXPECT_EQ(Minus(live.Now(), base), (Counts{1, 0, 0, 0}))
            << "the settings component is closed";
        // A refused begin with an empty format must release whatever it had set up by then.
        EXPECT_FALSE(bridge.BeginCompression(VideoFormat{}));
        EXPECT_EQ(Minus(live.Now(), base), (Counts{1, 0, 0, 0}));
    }
    EXPECT_EQ(live.Now(), base) << "nothing left after destruction";
}

TEST(BridgeLifecycle, ThousandsOfSequencesLeaveNothingBehind) {
    MovieVideo video;
    std::string error;
    ASSERT_TRUE(ReadMovieVideo(QtFixtureDir() + "/h263_176x144.3gp", video, error)) << error;
    HeldServices held;
    ASSERT_EQ(held.result, kNoError);
    LiveObjects live;
    ASSERT_TRUE(live.Ready());
    const std::array<std::int32_t, 4> base = live.Now();
    Bytes picture(176 * 144 * 4);
    for (int i = 0; i < 300; ++i) {
        // A new bridge in each round, destroyed with its sequence still open, so cleaning up is
        // left to the destructor.
        QtBridge bridge;
        ASSERT_TRUE(bridge.BeginDecompression(video.format));
        std::uint32_t size = static_cast<std::uint32_t>(picture.size());
        ASSERT_TRUE(bridge.Decompress(video.samples[0].data(),
                                      static_cast<std::uint32_t>(video.samples[0].size()),
                                      picture.data(), &size));
        // Every second round goes from decoding to compressing without an end in between, so the
        // switch between the two kinds is repeated 150 times.
        if (i % 2) {
            VideoFormat writing = video.format;
            writing.codecCode = Code("h263");  // the file's "s263" names the same coding
            ASSERT_TRUE(bridge.BeginCompression(writing));
            HeapBuffer data;
            bool key = false;
            // The picture just decoded serves as the source, since the bridge uses the same size
            // and row order in both directions.
            ASSERT_TRUE(bridge.Compress(picture.data(), static_cast<std::uint32_t>(picture.size()),
                                        &data, &key));
        }
    }
    EXPECT_EQ(live.Now(), base);
    QtBridge keeper;  // with one bridge kept, the services stay initialised across many sequences
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(keeper.BeginDecompression(video.format));
    // After 2000 begins without an end, the bridge holds exactly what a single begin holds.
    EXPECT_EQ(Minus(live.Now(), base), (std::array<std::int32_t, 4>{1, 1, 1, 1}));
}

}  // namespace
}  // namespace zep::test
