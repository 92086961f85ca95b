// "dcom" and "cmvd", the atoms of a compressed movie header ("cmov"): the compression type, and the
// 32-bit uncompressed size followed by the compressed bytes.
#include "atoms.h"
#include "container/big_endian.h"
#include "field_text.h"

namespace zep::atoms {

std::uint32_t ReadCompressionType(FileStream& stream, const AtomCursor& atom) {
    std::uint8_t body[4];
    if (AtomCursor::ReadBody(stream, atom, body, sizeof body) < sizeof body) return 0;
    return LoadU32(body);
}

std::string DescribeCompressionType(std::uint32_t type) {
    return Text("compression=", CodeText(type));
}

CompressedMovieData ReadCompressedMovieData(FileStream& stream, const AtomCursor& atom) {
    CompressedMovieData data;
    std::uint8_t size[4];
    if (AtomCursor::ReadBody(stream, atom, size, sizeof size) < sizeof size) return data;
    data.complete = true;
    data.uncompressedSize = LoadU32(size);
    data.compressedStart = atom.dataStart + sizeof size;
    data.compressedSize = atom.AvailableBody(stream) - sizeof size;
    return data;
}

std::string DescribeCompressedMovieData(const CompressedMovieData& data) {
    if (!data.complete) return {};
    return Text("uncompressed_size=", data.uncompressedSize);
}

}  // namespace zep::atoms
