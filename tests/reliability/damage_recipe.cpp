/*
 * Turns tab-separated recipe lines into damaged byte buffers. A line is split into three fields,
 * and the third stays unparsed text until Apply() cuts it at ';' into operations and each
 * operation at ':' into a kind letter and its arguments. ApplyOne() checks an operation against
 * the buffer's current size before editing it in place, so each operation sees the result of those
 * before it.
 */
#include "damage_recipe.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace zep::test {
namespace {

// A trailing separator adds no empty part, since getline finds nothing after it: "a;b;" gives two
// parts, but "a;;b" gives three. Empty text gives none.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// The end check refuses trailing characters such as "12x"; from_chars itself refuses signs,
// leading spaces, empty text and values beyond 64 bits.
bool Number(const std::string& text, std::uint64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool Hex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 2) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2) return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

// A small fixed generator, so that a recipe makes the same bytes on every run and system.
struct Generator {
    std::uint64_t state;
    std::uint8_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top byte is used because the low bits of a generator modulo 2^64 repeat after short
        // periods.
        return static_cast<std::uint8_t>(state >> 56);
    }
};

bool ApplyOne(const std::vector<std::string>& op, std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint64_t> n(op.size(), 0);
    const char kind = op[0].size() == 1 ? op[0][0] : '?';
    // n[i] holds the value of op[i]. Hex text and the atom type are not numbers, so their slots
    // stay 0.
    for (std::size_t i = 1; i < op.size(); ++i) {
        const bool text = (kind == 'P' || kind == 'I') && i == 2;
        const bool type = kind == 'N' && i == 3;
        if (!text && !type && !Number(op[i], n[i])) return false;
    }
    const std::uint64_t size = bytes.size();
    // Subtracting from size avoids the wraparound that offset + length could have. With size 10,
    // offset 8 takes length 2 but not 3.
    auto fits = [&](std::uint64_t offset, std::uint64_t length) {
        return offset <= size && length <= size - offset;
    };
    std::vector<std::uint8_t> data;
    switch (kind) {
        case 'T':
            if (op.size() != 2 || n[1] > size) return false;
            bytes.resize(n[1]);
            return true;
        case 'P':
            // Hex() must run before fits(), which needs the decoded length.
            if (op.size() != 3 || !Hex(op[2], data) || !fits(n[1], data.size())) return false;
            std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(n[1]));
            return true;
        case 'I':
            if (op.size() != 3 || !Hex(op[2], data) || n[1] > size) return false;
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(n[1]), data.begin(),
                         data.end());
            return true;
        case 'N': {
            if (op.size() != 4 || op[3].size() != 4 || n[1] > size || n[2] > 1000000) return false;
            for (std::uint64_t level = 0; level < n[2]; ++level) {
                // Headers go outermost first, each size covering itself and all the headers inside
                // it: a depth of 3 gives 24, 16, 8. The depth limit keeps sizes within the four
                // big-endian bytes written.
                const std::uint64_t atomSize = 8 * (n[2] - level);
                for (int shift = 24; shift >= 0; shift -= 8)
                    data.push_back(static_cast<std::uint8_t>(atomSize >> shift));
                data.insert(data.end(), op[3].begin(), op[3].end());
            }
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(n[1]), data.begin(),
                         data.end());
            return true;
        }
        case 'C':
            if (op.size() != 3 || !fits(n[1], n[2])) return false;
            // Copied out first, because inserting a vector's own range into itself is not allowed.
            data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(n[1]),
                        bytes.begin() + static_cast<std::ptrdiff_t>(n[1] + n[2]));
            bytes.insert(bytes.end(), data.begin(), data.end());
            return true;
        case 'Z':
            if (op.size() != 3 || !fits(n[1], n[2])) return false;
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(n[1]), n[2], 0);
            return true;
        case 'R': {
            if (op.size() != 4 || !fits(n[1], n[2])) return false;
            Generator g{n[3]};
            for (std::uint64_t i = 0; i < n[2]; ++i)
                bytes[n[1] + i] = g.Next();
            return true;
        }
        case 'S': {
            // A step of 0 would never end the loop. Offset 100, length 10 and step 4 change bytes
            // 100, 104 and 108.
            if (op.size() != 5 || !fits(n[1], n[2]) || n[3] == 0) return false;
            Generator g{n[4]};
            for (std::uint64_t i = 0; i < n[2]; i += n[3])
                bytes[n[1] + i] = g.Next();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

std::optional<DamageRecipe> DamageRecipe::Parse(const std::string& line) {
    const auto fields = Split(line, '\t');
    // A line with nothing after its second tab splits into two fields and is refused too.
    if (fields.size() != 3) return std::nullopt;
    return DamageRecipe{fields[0], fields[1], fields[2]};
}

std::optional<std::vector<std::uint8_t>> DamageRecipe::Apply(
    std::vector<std::uint8_t> bytes) const {
    // Offsets refer to the bytes as left by earlier operations: "T:100;C:0:10" on a longer buffer
    // ends with 110 bytes.
    for (const std::string& op : Split(operations, ';')) {
        if (!ApplyOne(Split(op, ':'), bytes)) return std::nullopt;
    }
    return bytes;
}

std::vector<DamageRecipe> LoadDamageRecipes(const std::string& path) {
    std::vector<DamageRecipe> recipes;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Lines that don't parse are skipped silently, and a file that can't be opened gives an
        // empty list.
        if (auto recipe = DamageRecipe::Parse(line)) recipes.push_back(std::move(*recipe));
    }
    return recipes;
}

}  // namespace zep::test
