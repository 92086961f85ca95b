// The bridge without usable services: this program runs from a folder where the services module is
// missing (or is a module without the entry points), so the bridge is not available and every
// coding operation fails, while the format is still kept and the settings dialog answers success.
#include <gtest/gtest.h>

#include "codecs/qt_bridge.h"
#include "codecs/qt_services_client.h"
#include "platform/win32.h"

namespace zep::test {
namespace {

using namespace zep::qt;

TEST(WithoutServices, InitialisationReportsWhy) {
    EXPECT_EQ(QtServicesClient::Initialize(20), ZEP_EXPECTED_INIT_RESULT)
        << QtServicesClient::ModulePath();
    EXPECT_EQ(QtServicesClient::UseCount(), 0);
    const QtServicesTable& qt = QtServicesClient::Entries();
    EXPECT_EQ(qt.CDSequenceEnd(1), kServicesNotLoaded);
    EXPECT_EQ(qt.InitializeQTML(20), kServicesNotLoaded);
    EXPECT_EQ(qt.OpenDefaultComponent(kStandardCompressionType, kStandardCompressionSubtype),
              nullptr);
    ComponentDescription looking{kDecompressorType, MakeFourCc("h263"), 0, 0, 0};
    EXPECT_EQ(qt.FindNextComponent(nullptr, &looking), nullptr);
}

TEST(WithoutServices, BridgeIsNotAvailableAndRefusesToCode) {
    QtBridge bridge;
    EXPECT_FALSE(bridge.Available());
    VideoFormat format;
    format.codecCode = MakeFourCc("h263");
    format.width = 176;
    format.height = 144;
    format.frameRate = 15;
    EXPECT_FALSE(bridge.BeginDecompression(format));
    EXPECT_FALSE(bridge.BeginCompression(format));
    EXPECT_EQ(bridge.SequenceKind(), QtSequenceKind::kNone);

    std::vector<std::uint8_t> picture(176 * 144 * 4), sample(100, 1);
    std::uint32_t size = static_cast<std::uint32_t>(picture.size());
    EXPECT_FALSE(bridge.Decompress(sample.data(), 100, picture.data(), &size));
    EXPECT_EQ(size, 0u);
    HeapBuffer data;
    bool key = true;
    EXPECT_FALSE(
        bridge.Compress(picture.data(), static_cast<std::uint32_t>(picture.size()), &data, &key));
    EXPECT_FALSE(data);
    EXPECT_FALSE(key);
    EXPECT_TRUE(bridge.RequestCompressionSettings()) << "nothing to show, success";
    bridge.EndSequence();
}

}  // namespace
}  // namespace zep::test
