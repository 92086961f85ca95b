// The file layer and the atom cursor: HRESULTs of the file layer, exact reads, byte-swapped reads,
// atom headers of every size form, and raw comparison of atom types.
#include <gtest/gtest.h>

#include "container/atom_cursor.h"
#include "container/atom_tree.h"
#include "container/file_stream.h"
#include "container/four_cc.h"
#include "container/movie_file.h"
#include "container_test_support.h"

namespace zep::test {
namespace {

TEST(Smoke, Missing) {
    MovieFile m;
    // The folder itself does not exist, so the system reports error 3, path not found, and not
    // error 2, file not found.
    EXPECT_EQ(m.Open("/nonexistent/x.mov"), static_cast<HRESULT>(0x80070003));
}

TEST(FileStream, SystemErrorsBecomeHresults) {
    EXPECT_EQ(HResultFromSystemError(2), static_cast<HRESULT>(0x80070002));
    // The low 16 bits of the code are kept: 0x12345 becomes 0x2345 under 0x8007.
    EXPECT_EQ(HResultFromSystemError(0x12345), static_cast<HRESULT>(0x80072345));
    // Zero must stay S_OK, since putting it under 0x8007 would turn success into a failure.
    EXPECT_EQ(HResultFromSystemError(0), S_OK);
    EXPECT_EQ(HResultFromSystemError(static_cast<DWORD>(E_FAIL)), E_FAIL)
        << "a negative code passes through";
}

TEST(FileStream, ReadsExactlyOrReportsTheEndOfTheFile) {
    const std::string path = ScratchPath("stream.bin");
    WriteFileBytes(path, {1, 2, 3, 4, 5, 6, 7});
    FileStream s;
    ASSERT_TRUE(s.Open(path.c_str(), FileMode::kRead));
    EXPECT_EQ(s.Size(), 7u);
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(s.ReadExact(buffer, 4), S_OK);
    EXPECT_EQ(s.Tell(), 4u);
    // The position is 4 of 7, so a read of 4 bytes cannot be filled. It fails with system error
    // 38, end of file, and does not pass for a short success.
    EXPECT_EQ(s.ReadExact(buffer, 4), static_cast<HRESULT>(0x80070026)) << "3 bytes left";
    // Goes back to the start, so the next read does not depend on where the failed one left the
    // position.
    EXPECT_EQ(s.Seek(0), S_OK);
    // Reads 7 bytes as items of 2. Three pairs are reversed and the odd seventh byte stays as it
    // is, yet it counts in the result.
    EXPECT_EQ(s.ReadSwapped(buffer, 7, 2), 7u);
    const std::uint8_t swapped[7] = {2, 1, 4, 3, 6, 5, 7};
    EXPECT_TRUE(std::equal(swapped, swapped + 7, buffer)) << "whole 16-bit items are reversed";
    s.Close();
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.ReadExact(buffer, 1), static_cast<HRESULT>(0x80070006)) << "no handle";
    EXPECT_FALSE(s.Open((path + ".missing").c_str(), FileMode::kRead));
}

TEST(FileStream, WriteModeCreatesAndTruncates) {
    const std::string path = ScratchPath("written.bin");
    // The file starts with 100 bytes, so a size of 0 after opening shows that the old content was
    // cut off.
    WriteFileBytes(path, Bytes(100, 9));
    FileStream s;
    ASSERT_TRUE(s.Open(path.c_str(), FileMode::kWrite));
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.Write("abc", 3), S_OK);
    // Closed before the file is read back through another stream.
    s.Close();
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'a', 'b', 'c'}));
}

TEST(AtomCursor, HeadersOfEverySizeForm) {
    AtomBuilder b;
    b.U32(12).Text("free").U32(0);         // plain, 8-byte header
    // A size field of 1 says that the real size follows the type in 8 bytes. Here that is 16 bytes
    // of header and 4 of body, 20 in all.
    b.U32(1).Text("wide").U64(20).U32(7);  // 64-bit size, 16-byte header
    b.U32(0).Text("mdat").Zeros(10);       // runs to the end of the file
    const std::string path = ScratchPath("atoms.bin");
    WriteFileBytes(path, b.bytes);
    FileStream s;
    ASSERT_TRUE(s.Open(path.c_str(), FileMode::kRead));
    AtomCursor a;
    ASSERT_TRUE(AtomCursor::Next(s, a, nullptr));
    EXPECT_TRUE(a.Is("free"));
    EXPECT_FALSE(a.Is("FREE")) << "types compare as raw bytes";
    EXPECT_EQ(a.dataStart, 8u);
    EXPECT_EQ(a.dataSize, 4u);
    // Moves the stream to the atom's end at 12, where the next header begins.
    AtomCursor::Skip(s, a);
    ASSERT_TRUE(AtomCursor::Next(s, a, nullptr));
    EXPECT_TRUE(a.Is("wide"));
    EXPECT_EQ(a.size, 20u);
    EXPECT_EQ(a.extendedSize, 20u);
    EXPECT_EQ(a.dataStart - a.start, 16u);
    EXPECT_EQ(a.dataSize, 4u);
    AtomCursor::Skip(s, a);
    ASSERT_TRUE(AtomCursor::Next(s, a, nullptr));
    EXPECT_TRUE(a.Is("mdat"));
    // The size field is 0, so the end comes from the file: 12 + 20 + 18 = 50 bytes.
    EXPECT_EQ(a.End(), s.Size());
    AtomCursor::Skip(s, a);
    EXPECT_FALSE(AtomCursor::Next(s, a, nullptr)) << "the walk stops at the end of the file";
}

TEST(AtomCursor, ChildrenStayInsideTheirParent) {
    AtomBuilder b;
    // The parent's 20 bytes are its own header, an empty "free" atom of 8 and 4 bytes left over.
    b.U32(8 + 8 + 4).Text("moov").U32(8).Text("free").U32(0);
    const std::string path = ScratchPath("parent.bin");
    WriteFileBytes(path, b.bytes);
    FileStream s;
    ASSERT_TRUE(s.Open(path.c_str(), FileMode::kRead));
    AtomCursor parent;
    ASSERT_TRUE(AtomCursor::Next(s, parent, nullptr));
    AtomCursor child;
    ASSERT_TRUE(AtomCursor::Next(s, child, &parent));
    AtomCursor::Skip(s, child);
    EXPECT_FALSE(AtomCursor::Next(s, child, &parent))
        << "4 bytes left in the parent hold no header";
    FileStream writeOnly;
    ASSERT_TRUE(writeOnly.Open(ScratchPath("write-only.bin").c_str(), FileMode::kWrite));
    EXPECT_FALSE(AtomCursor::Next(writeOnly, child, nullptr))
        << "only streams open for reading walk";
}

TEST(AtomTree, ListsTheHeaderAtomsWithSizesAndOffsets) {
    AtomBuilder b;
    b.U32(8).Text("ftyp");
    // "moov" runs from 8 to 36 and "trak" from 24 to 36. The number 4 is therefore the body of
    // "trak" at 32, and the last text lies behind "moov" at 36. Each leaves 4 bytes, too few for a
    // header.
    b.U32(8 + 8 + 12).Text("moov").U32(8).Text("mvhd").U32(12).Text("trak").U32(4).Text("x\x01yz");
    const std::string path = ScratchPath("tree.bin");
    WriteFileBytes(path, b.bytes);
    std::string listing;
    ASSERT_TRUE(DescribeAtomTree(path.c_str(), listing));
    // The walk says where it stopped: inside "trak" and after "moov" at the top.
    EXPECT_EQ(listing,
              "ftyp size=8 at=0\nmoov size=28 at=8\n  mvhd size=8 at=16\n"
              "    - body of 0 bytes, too short for its fields (100)\n"
              "  trak size=12 at=24\n    stopped at=32: 4 bytes left hold no atom\n"
              "stopped at=36: 4 bytes left hold no atom\n");
    EXPECT_FALSE(DescribeAtomTree(ScratchPath("no-tree.bin").c_str(), listing));
}

TEST(FourCC, CodesAreBigEndianIntegers) {
    // The first character goes into the highest byte: 'm' is 0x6D, 'p' 0x70, '4' 0x34 and 'v'
    // 0x76.
    EXPECT_EQ(FourCC("mp4v"), 0x6D703476u);
    EXPECT_NE(FourCC("mp4v"), FourCC("MP4V"));
    EXPECT_EQ(FourCCText(0x6D703476u), "mp4v");
}

}  // namespace
}  // namespace zep::test
