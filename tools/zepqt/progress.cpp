/*
 * Redraws one status line on standard error by starting each update with a carriage return. shown_
 * ties the methods together: Finish ends a line only if Update drew one, so calling it twice is
 * harmless.
 */
#include "progress.h"

#include <cstdio>

namespace zep::tool {

void Progress::Update(long long done, long long total) {
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    if (shown_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    if (total > 0) {
        std::fprintf(stderr, "\r%s: %lld of %lld (%lld%%)", what_.c_str(), done, total,
                     done * 100 / total);
    } else {
        std::fprintf(stderr, "\r%s: %lld", what_.c_str(), done);
    }
    std::fflush(stderr);
}

void Progress::Finish() {
    if (!shown_) return;
    std::fputs("\n", stderr);
    shown_ = false;
}

}  // namespace zep::tool
