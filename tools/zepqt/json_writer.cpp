/*
 * Builds the text of a JSON object by appending to one string. The typed methods turn their value
 * into JSON text and pass it to Member, which adds the separator and the quoted key; Finish puts
 * the braces around the result. Members appear in the order of the calls, and a repeated key is
 * not detected.
 */
#include "json_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zep::tool {

std::string JsonWriter::Quote(const std::string& utf8) {
    std::string out = "\"";
    // Read as unsigned so that bytes from 0x80 up don't turn negative and fall under the control
    // character test; UTF-8 sequences thus pass through unchanged.
    for (unsigned char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// The value goes in as it is, so it must already be valid JSON; only the key is quoted here.
void JsonWriter::Member(const std::string& key, const std::string& value) {
    if (!body_.empty()) body_ += ", ";
    body_ += Quote(key) + ": " + value;
}

void JsonWriter::Integer(const std::string& key, long long value) {
    Member(key, std::to_string(value));
}

void JsonWriter::Real(const std::string& key, double value) {
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value)) return Member(key, "null");
    // The shortest of 15 or 17 significant digits that reads back as the same value.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    // 0.1 survives with 15 digits and stays "0.1"; one third doesn't, and is written as
    // 0.33333333333333331.
    if (std::strtod(text, nullptr) != value) std::snprintf(text, sizeof text, "%.17g", value);
    Member(key, text);
}

void JsonWriter::Boolean(const std::string& key, bool value) {
    Member(key, value ? "true" : "false");
}

void JsonWriter::Text(const std::string& key, const std::string& utf8) {
    Member(key, Quote(utf8));
}

void JsonWriter::IntegerList(const std::string& key, const std::vector<long>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        list += (i ? ", " : "") + std::to_string(values[i]);
    Member(key, list + "]");
}

// Leaves the collected members in place; with none the result is "{}".
std::string JsonWriter::Finish() const {
    return "{" + body_ + "}\n";
}

}  // namespace zep::tool
