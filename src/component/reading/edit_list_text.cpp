// EditListText: a track's "elst" entries as one line of text.
#include "reading/edit_list_text.h"

#include <cstdio>

namespace zep {

std::string EditListText(const std::vector<EditListEntry>& edits) {
    std::string text;
    for (const EditListEntry& edit : edits) {
        if (!text.empty()) text += "; ";
        char entry[96];
        // Just -1 reads as empty here; another negative media time is printed as it is stored.
        if (edit.mediaTime == -1) {
            std::snprintf(entry, sizeof entry, "empty, duration %llu",
                          static_cast<unsigned long long>(edit.trackDuration));
        } else {
            std::snprintf(entry, sizeof entry, "media time %lld, duration %llu",
                          static_cast<long long>(edit.mediaTime),
                          static_cast<unsigned long long>(edit.trackDuration));
        }
        text += entry;
        // The rate is 16.16 fixed point, so 0x10000 is 1 and goes unsaid, while 0x8000 adds ",
        // rate 0.5". The buffer is free again because its text was already appended.
        if (edit.mediaRate != 0x10000) {
            std::snprintf(entry, sizeof entry, ", rate %.6g", edit.mediaRate / 65536.0);
            text += entry;
        }
    }
    return text;
}

}  // namespace zep
