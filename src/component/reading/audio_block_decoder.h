// Decoding the chosen sound track block by block: the bytes the next read takes (a whole chunk when
// no count is asked for) behind the track's wave-format header, converted by AudioCodecComponent to
// 16-bit PCM in the output format it was given.
#pragma once

#include <cstdint>
#include <vector>

#include "codec_components.h"
#include "reading/reading_session.h"

namespace zep {

struct AudioBlock {
    std::vector<std::int16_t> samples;  // interleaved values of the codec's output channels
    std::uint32_t bytesRead = 0;        // media bytes taken from the track for this block
    bool converted = false;             // false when the codec's conversion failed
};

// Decodes the next block into block. S_OK with the block (whose samples may be empty: the end of
// the media, a conversion that failed, or coded bytes the codec keeps for the next block);
// otherwise an error raised on the component: "Audio format unsupported." when the codec cannot
// decode the track's coding, "Memory error." when the block cannot be made.
HRESULT DecodeAudioBlock(ReadingSession& session, codecs::AudioCodecComponent* codec,
                         std::int64_t samplesWanted, AudioBlock& block);

// After a seek, sound whose packets decode from the state the ones before left (Opus) has its
// codec decode the track's pre-roll before the cursor first, its sound dropped, so the first
// packet the host hears decodes as it would in a linear decode, or nearly. The cursor is back
// where it was. Sound that cannot be decoded ends the pre-roll: the seek stands, and the reads
// that follow report it.
void PreRollAudio(ReadingSession& session, codecs::AudioCodecComponent* codec);

}  // namespace zep
