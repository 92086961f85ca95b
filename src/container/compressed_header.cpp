// "cmov": a movie header compressed with zlib ("dcom" names the method, "cmvd" holds the 32-bit
// uncompressed size and the compressed bytes). The header is inflated in one call into a buffer of
// the stated size, written to a temporary file and parsed from there like any movie.
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "atoms/atoms.h"
#include "container/big_endian.h"
#include "container/four_cc.h"
#include "movie_reader.h"
#include "temporary_file.h"

namespace zep {
namespace {

// Deflate cannot expand data by more than about 1032 to 1, so a stated size beyond that is a lie;
// the absolute cap keeps a 32-bit process safe from a header it could not hold anyway.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kMaxHeaderSize = 256u << 20;

// Inflates the body of a "cmvd" atom. False when the stated size is implausible or does not match
// what the data inflates to.
bool InflateHeader(FileStream& stream, const AtomCursor& cmvd, std::vector<std::uint8_t>& out) {
    const atoms::CompressedMovieData data = atoms::ReadCompressedMovieData(stream, cmvd);
    if (!data.complete || data.compressedSize == 0) return false;
    const std::uint32_t stated = data.uncompressedSize;
    const std::uint32_t compressedSize = data.compressedSize;
    if (stated == 0 || stated > kMaxHeaderSize ||
        stated > compressedSize * kMaxInflateRatio + 1024) {
        return false;
    }
    if (FAILED(stream.Seek(static_cast<std::int64_t>(data.compressedStart), FILE_BEGIN)))
        return false;
    std::vector<std::uint8_t> compressed(compressedSize);
    if (FAILED(stream.ReadExact(compressed.data(), compressedSize))) return false;
    out.assign(stated, 0);

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = compressed.data();
    z.avail_in = compressedSize;
    z.next_out = out.data();
    z.avail_out = stated;
    const int result = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    return result == Z_STREAM_END && produced == stated;
}

}  // namespace

void ReadCompressedHeader(FileStream& stream, const AtomCursor& cmov, ParsedMovie& movie,
                          int depth) {
    if (depth >= kMaxCompressedHeaderDepth) return;
    std::uint32_t method = 0;
    AtomCursor child;
    while (AtomCursor::Next(stream, child, &cmov)) {
        if (child.Is("dcom")) {
            method = atoms::ReadCompressionType(stream, child);
        } else if (child.Is("cmvd") && method == FourCC("zlib")) {
            std::vector<std::uint8_t> header;
            if (InflateHeader(stream, child, header)) {
                TemporaryFile temp("mov");
                bool written = false;
                if (temp.Valid()) {
                    FileStream out;
                    written = out.Open(temp.Name().c_str(), FileMode::kWrite) &&
                              SUCCEEDED(out.Write(header.data(),
                                                  static_cast<std::uint32_t>(header.size())));
                }
                // The inflated header is no longer needed once it is on disk.
                std::vector<std::uint8_t>().swap(header);
                HRESULT ignored = S_OK;
                if (written) {
                    ParseMovieFile(temp.Name().c_str(), movie, depth + 1, &ignored);
                } else {
                    // A header that could not be put on disk reads as an empty one.
                    movie.tracks.clear();
                }
            }
        }
        AtomCursor::Skip(stream, child);
    }
}

}  // namespace zep
