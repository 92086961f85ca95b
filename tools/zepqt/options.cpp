/*
 * The constructor sorts the arguments into a map of option values and a list of positional ones,
 * and the typed getters parse the stored text when a caller asks. Problems go into one shared
 * string that keeps the first message, so a command can run all its getters and then look at
 * Error() once. An absent option gives its fallback with no range check, which lets a command pass
 * 0 for "not given" even where 0 is outside the range.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zep::tool {

Options::Options(const std::vector<std::string>& args, const std::set<std::string>& withValue,
                 const std::set<std::string>& flags) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Single-dash words such as "-5" and empty strings count as positional too.
        if (optionsEnded || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            positional_.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        const std::string name = a.substr(2);
        if (flags.count(name)) {
            // The empty value is only there so that Has() finds the flag.
            values_[name] = "";
        } else if (withValue.count(name)) {
            if (i + 1 >= args.size()) {
                if (error_.empty()) error_ = "option --" + name + " needs a value";
                continue;
            }
            // The next argument is taken whatever it looks like: "--out --rows" stores "--rows"
            // under out. A repeated option keeps its last value.
            values_[name] = args[++i];
        } else if (error_.empty()) {
            error_ = "unknown option " + a;
        }
    }
}

std::string Options::Text(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::string() : it->second;
}

std::optional<long long> Options::Integer(const std::string& name, long long fallback,
                                          long long min, long long max) {
    if (!Has(name)) return fallback;
    const std::string text = Text(name);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // *end catches trailing text as in "12x". errno catches numbers too large for long long, which
    // strtoll clamps instead of refusing, hence the reset to 0 before the call.
    if (text.empty() || *end || errno || value < min || value > max) {
        if (error_.empty())
            error_ = "--" + name + " wants a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + text + "\"";
        return std::nullopt;
    }
    return value;
}

std::optional<double> Options::Positive(const std::string& name, double fallback) {
    if (!Has(name)) return fallback;
    const std::string text = Text(name);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan", so those are turned away here.
    if (text.empty() || *end || !std::isfinite(value) || !(value > 0) || value > 1000) {
        if (error_.empty())
            error_ = "--" + name + " wants a number above 0 and up to 1000, not \"" + text + "\"";
        return std::nullopt;
    }
    return value;
}

bool Options::Size(const std::string& name, long& width, long& height) {
    if (!Has(name)) return true;
    const std::string text = Text(name);
    // "640x480x2" splits at the first x into "640" and "480x2", and the second part then fails its
    // end check.
    const std::string first = text.substr(0, text.find('x'));
    const std::string second =
        text.find('x') == std::string::npos ? std::string() : text.substr(text.find('x') + 1);
    char* firstEnd = nullptr;
    char* secondEnd = nullptr;
    const long w = std::strtol(first.c_str(), &firstEnd, 10);
    const long h = std::strtol(second.c_str(), &secondEnd, 10);
    const bool ok = !first.empty() && !second.empty() && !*firstEnd && !*secondEnd && w >= 1 &&
                    w <= 16384 && h >= 1 && h <= 16384;
    if (!ok) {
        if (error_.empty())
            error_ = "--" + name + " wants WIDTHxHEIGHT (each 1 to 16384), not \"" + text + "\"";
        return false;
    }
    // The outputs are written only once both numbers pass, so a failure leaves the caller's values
    // alone.
    width = w;
    height = h;
    return true;
}

}  // namespace zep::tool
