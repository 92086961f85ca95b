// The brand a written movie declares in its "ftyp" atom, chosen by the file's name: the MPEG-4
// brands for .mp4, .m4v and .m4a, 3GPP Release 4 for .3gp, QuickTime's "qt  " for every other name
// (.mov among them), raised to 3GPP Release 6 once a video track of a .3gp file is coded H.264. The
// brand also decides the form of the colour tags of its video descriptions.
#pragma once

#include <cstdint>
#include <vector>

namespace zep {

struct FileBrand {
    std::uint32_t major = 0;
    std::uint32_t minorVersion = 0;
    std::vector<std::uint32_t> compatible;
    // An ISO base media file (MPEG-4, 3GPP): "colr" takes its "nclx" form, with the range.
    bool iso = false;
};

FileBrand BrandOfFileName(const char* fileName);

// The brand a movie declares once it holds a video track coded codecCode: a 3GPP Release 4 brand
// becomes Release 6 ("3gp6") for H.264 ("avc1"), which Release 6 introduced; every other brand and
// coding stays. The "ftyp" atom keeps its size, so it can be rewritten where it lies.
FileBrand WithVideoCoding(FileBrand brand, std::uint32_t codecCode);

// Appends the whole "ftyp" atom of brand.
void AppendFileType(std::vector<std::uint8_t>& out, const FileBrand& brand);

}  // namespace zep
