// Choosing a written movie's brand from its file name, and its "ftyp" atom.
#include "file_brand.h"

#include <cctype>
#include <cstring>
#include <string>

#include "container/big_endian.h"
#include "container/four_cc.h"

namespace zep {
namespace {

// The extension of a path, lower case, without its dot; empty when the last name has none.
std::string ExtensionOf(const char* fileName) {
    if (!fileName) return {};
    const char* name = fileName;
    for (const char* p = fileName; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return {};
    std::string ext(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

FileBrand BrandOfFileName(const char* fileName) {
    const std::string ext = ExtensionOf(fileName);
    FileBrand brand;
    if (ext == "mp4" || ext == "m4v" || ext == "m4a") {
        brand.major = FourCC("mp42");
        brand.compatible = {FourCC("mp42"), FourCC("isom")};
        brand.iso = true;
    } else if (ext == "3gp") {
        // Release 4 covers H.263, MPEG-4 video, AMR and AAC; H.264 raises it (WithVideoCoding).
        brand.major = FourCC("3gp4");
        brand.compatible = {FourCC("3gp4"), FourCC("isom")};
        brand.iso = true;
    } else {
        // QuickTime's brand with the version ffmpeg and QuickTime write.
        brand.major = FourCC("qt  ");
        brand.minorVersion = 0x200;
        brand.compatible = {FourCC("qt  ")};
    }
    return brand;
}

FileBrand WithVideoCoding(FileBrand brand, std::uint32_t codecCode) {
    if (brand.major == FourCC("3gp4") && codecCode == FourCC("avc1")) {
        brand.major = FourCC("3gp6");
        for (std::uint32_t& code : brand.compatible)
            if (code == FourCC("3gp4")) code = FourCC("3gp6");
    }
    return brand;
}

void AppendFileType(std::vector<std::uint8_t>& out, const FileBrand& brand) {
    AppendU32(out, static_cast<std::uint32_t>(16 + 4 * brand.compatible.size()));
    AppendU32(out, FourCC("ftyp"));
    AppendU32(out, brand.major);
    AppendU32(out, brand.minorVersion);
    for (std::uint32_t code : brand.compatible)
        AppendU32(out, code);
}

}  // namespace zep
