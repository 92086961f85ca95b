// The "colr" atom of a picture's sample description: both forms (QuickTime's "nclc", MPEG-4's
// "nclx" with its range flag, and the "nclx" some writers leave one byte short), where it stands
// among the description's atoms, and atoms that carry no matrix or do not fit their bytes.
#include <gtest/gtest.h>

#include <optional>

#include "container/colour_description.h"
#include "container_test_support.h"

namespace zep::test {
namespace {

using Range = ColourDescription::Range;

Bytes Colr(const char* kind, std::uint16_t primaries, std::uint16_t transfer, std::uint16_t matrix,
           std::optional<std::uint8_t> rangeByte) {
    AtomBuilder b;
    b.Text(kind).U16(primaries).U16(transfer).U16(matrix);
    if (rangeByte) b.U8(*rangeByte);
    return Atom("colr", b.bytes);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct ColrCase {
    const char* what;
    Bytes extension;
    bool found;
    std::uint16_t matrix;
    std::uint16_t primaries;
    Range range;
};

TEST(ColourDescription, FormsPlacesAndDamage) {
    const Bytes esds = Atom("esds", Bytes(20, 0));
    const Bytes bt709 = Colr("nclc", 1, 1, 1, std::nullopt);
    Bytes truncated = Colr("nclx", 9, 16, 9, 0x80);
    truncated.resize(truncated.size() - 4);  // the atom claims bytes the extension lacks
    Bytes tooSmall = Atom("colr", Bytes{'n', 'c', 'l', 'c', 0, 1, 0, 1});
    const ColrCase cases[] = {
        {"nclc", bt709, true, 1, 1, Range::kUnspecified},
        {"nclx full", Colr("nclx", 9, 16, 9, 0x80), true, 9, 9, Range::kFull},
        {"nclx limited", Colr("nclx", 1, 1, 1, 0x00), true, 1, 1, Range::kLimited},
        {"nclx other bits", Colr("nclx", 1, 1, 1, 0x7F), true, 1, 1, Range::kLimited},
        {"nclx of 18 bytes", Colr("nclx", 1, 1, 1, std::nullopt), true, 1, 1, Range::kUnspecified},
        {"after other atoms", Cat({esds, Atom("pasp", Bytes(8, 0)), bt709}), true, 1, 1,
         Range::kUnspecified},
        {"the last of two", Cat({bt709, Colr("nclc", 9, 1, 6, std::nullopt)}), true, 6, 9,
         Range::kUnspecified},
        {"ICC profile", Atom("colr", Cat({Bytes{'p', 'r', 'o', 'f'}, Bytes(40, 7)})), false, 0, 0,
         Range::kUnspecified},
        {"cut short", Cat({esds, truncated}), false, 0, 0, Range::kUnspecified},
        {"too small for its codes", tooSmall, false, 0, 0, Range::kUnspecified},
        {"behind a broken atom", Cat({Bytes{0, 0, 0, 4, 'f', 'r', 'e', 'e'}, bt709}), false, 0, 0,
         Range::kUnspecified},
        {"no atoms", Bytes{}, false, 0, 0, Range::kUnspecified},
    };
    for (const ColrCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto d = FindColourDescription(c.extension.data(), c.extension.size());
        ASSERT_EQ(d.has_value(), c.found);
        if (!d) continue;
        EXPECT_EQ(d->matrix, c.matrix);
        EXPECT_EQ(d->primaries, c.primaries);
        EXPECT_EQ(d->range, c.range);
    }
}

}  // namespace
}  // namespace zep::test
