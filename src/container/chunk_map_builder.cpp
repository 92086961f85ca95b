// The chunk map of every track and its total media bytes, built right after the header walk.
//
// A chunk's size is the sum of its samples' sizes when the track has a size table. A video track's
// constant sample size counts bytes, so its chunk holds its samples times that size, whatever lies
// between it and the next chunk (QuickTime pads the chunks of DV and uncompressed video to 128 or
// 512 bytes). For sound the constant size does not reliably tell bytes (QuickTime sound stores 1
// per audio sample), so a chunk reaches to the nearest larger chunk offset of any track in the
// movie; an uncompressed sound chunk is further capped at its sample frames. The last chunk takes
// what remains of the total media bytes, but never more than reaches to the next chunk when the
// sound's sample size is constant; the total then counts the bytes the chunks really hold.
#include <algorithm>
#include <list>

#include "container/checked_math.h"
#include "container/four_cc.h"
#include "movie_reader.h"

namespace zep {
namespace {

// Where data starting at offset can end at the latest: the end of the media data atom that holds
// it, else the end of the file.
std::uint64_t DataLimit(std::uint64_t offset, const AtomCursor* mediaData, std::uint64_t fileSize) {
    if (mediaData && offset >= mediaData->dataStart && offset < mediaData->End()) {
        return std::min(mediaData->End(), fileSize);
    }
    return fileSize;
}

// Every track's chunk offsets in order: the track's own table where it is in order already (as it
// usually is), otherwise a sorted copy.
class OrderedOffsets {
  public:
    explicit OrderedOffsets(const std::vector<TrackInfo>& tracks) {
        for (const TrackInfo& t : tracks) {
            if (std::is_sorted(t.chunkOffsets.begin(), t.chunkOffsets.end())) {
                lists_.push_back(&t.chunkOffsets);
            } else {
                copies_.emplace_back(t.chunkOffsets);
                std::sort(copies_.back().begin(), copies_.back().end());
            }
        }
        for (const std::vector<std::uint64_t>& copy : copies_)
            lists_.push_back(&copy);
    }

    // The nearest chunk offset of any track above offset, if there is one.
    bool NextAbove(std::uint64_t offset, std::uint64_t& next) const {
        bool found = false;
        for (const std::vector<std::uint64_t>* list : lists_) {
            const auto it = std::upper_bound(list->begin(), list->end(), offset);
            if (it != list->end() && (!found || *it < next)) {
                next = *it;
                found = true;
            }
        }
        return found;
    }

  private:
    std::vector<const std::vector<std::uint64_t>*> lists_;
    std::list<std::vector<std::uint64_t>> copies_;  // stable addresses for lists_
};

// The distance from offset to the nearest larger chunk offset of any track, or to DataLimit.
std::uint64_t DistanceToNextChunk(std::uint64_t offset, const OrderedOffsets& allOffsets,
                                  const AtomCursor* mediaData, std::uint64_t fileSize) {
    std::uint64_t next = 0;
    if (allOffsets.NextAbove(offset, next)) return next - offset;
    const std::uint64_t limit = DataLimit(offset, mediaData, fileSize);
    return limit > offset ? limit - offset : 0;
}

// The bytes of one sample frame of uncompressed sound in a version 0 description, 0 for any other
// track. A stored constant size above 1 is taken as the frame size.
std::uint32_t PcmFrameBytes(const TrackInfo& t) {
    if (!t.IsSound() || t.sampleDescriptions.empty() || t.constantSampleSize == 0) return 0;
    const SampleDescription& d = t.sampleDescriptions.front();
    const std::uint32_t code = d.codecCode;
    if (d.version != 0 ||
        (code != FourCC("raw ") && code != FourCC("twos") && code != FourCC("sowt")))
        return 0;
    if (t.constantSampleSize > 1) return t.constantSampleSize;
    const std::uint32_t bits = code == FourCC("raw ") ? 8 : (d.sampleSize == 8 ? 8 : 16);
    return std::max<std::uint32_t>(1, d.channelCount) * (bits / 8);
}

// The bytes of the whole packets that samples sample frames take, by the first description's packet
// fields (samples per packet, bytes per frame); 0 when the track is not sound or they are not
// known.
std::uint64_t PacketBytes(const TrackInfo& t, std::uint32_t samples) {
    if (!t.IsSound() || t.sampleDescriptions.empty() || t.constantSampleSize != 1) return 0;
    const SampleDescription& d = t.sampleDescriptions.front();
    if (d.version == 0 || d.samplesPerPacket == 0 || d.bytesPerFrame == 0) return 0;
    const std::uint64_t wholePackets =
        (static_cast<std::uint64_t>(samples) + d.samplesPerPacket - 1) / d.samplesPerPacket;
    return wholePackets * d.bytesPerFrame;
}

// A track's chunk sizes as ChunkMap takes them: 32 bits a chunk, the few of 4 GiB or more beside.
struct ChunkSizes {
    std::vector<std::uint32_t> sizes;
    std::vector<ChunkMap::LargeChunk> large;

    void Set(std::size_t chunk, std::uint64_t size) {
        if (size >= ChunkMap::kLargeSize) large.push_back({chunk, size});
        sizes[chunk] =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(size, ChunkMap::kLargeSize));
    }
};

// The size of every chunk of a track (its offsets stay in chunkOffsets until every track has its
// sizes, since a chunk of constant-size samples reaches to the next chunk of any track); sets the
// track's total media bytes.
ChunkSizes TrackChunkSizes(TrackInfo& t, const OrderedOffsets& allOffsets,
                           const AtomCursor* mediaData, std::uint64_t fileSize) {
    const bool sized = t.HasSizeTable();
    std::uint64_t total = 0;
    // Uncompressed sound ("raw ", "twos", "sowt") stores a sample size of 1 per sample frame when
    // its description is of version 0, whatever the bytes of a frame; its frames take channels ×
    // bytes per sample. A chunk of it never holds more than its sample frames.
    const std::uint32_t pcmFrameBytes = PcmFrameBytes(t);
    const std::uint32_t constantSize = pcmFrameBytes != 0 ? pcmFrameBytes : t.constantSampleSize;
    if (sized) {
        for (std::uint32_t size : t.sampleSizes)
            total += size;
    } else {
        const std::uint64_t count = t.sampleCount != 0 ? t.sampleCount : t.chunkOffsets.size();
        total = static_cast<std::uint64_t>(constantSize) * count;
    }
    const bool pcmSound = pcmFrameBytes != 0;
    // Video of constant-size samples: each chunk holds its samples' bytes.
    const bool videoSamples =
        !sized && t.IsVideo() && constantSize != 0 && !t.sampleToChunk.empty();
    const std::size_t chunks = t.chunkOffsets.size();
    ChunkSizes sizes;
    sizes.sizes.assign(chunks, 0);

    std::size_t entry = 0;         // the "stsc" entry covering the chunk
    std::uint64_t nextSample = 0;  // index into the size table
    std::uint64_t sumOfSizes = 0;
    std::uint32_t lastSamples = 0;  // the samples of the last chunk
    for (std::size_t c = 0; c < chunks; ++c) {
        // Entries whose first chunk is not beyond this one have begun; one that is out of order is
        // passed over the same way, so every chunk meets each entry at most once.
        while (entry + 1 < t.sampleToChunk.size() &&
               t.sampleToChunk[entry + 1].firstChunk <= c + 1) {
            ++entry;
        }
        const std::uint32_t perChunk =
            t.sampleToChunk.empty() ? 0 : t.sampleToChunk[entry].samplesPerChunk;
        const std::uint64_t offset = t.chunkOffsets[c];
        if (c + 1 == chunks) {
            lastSamples = perChunk;
            break;
        }
        std::uint64_t size = 0;
        if (sized) {
            // Only samples the table holds count; the loop never runs past the table.
            const std::uint64_t end =
                std::min<std::uint64_t>(nextSample + perChunk, t.sampleSizes.size());
            for (; nextSample < end; ++nextSample)
                size += t.sampleSizes[nextSample];
        } else if (videoSamples) {
            size = static_cast<std::uint64_t>(perChunk) * constantSize;
        } else {
            size = DistanceToNextChunk(offset, allOffsets, mediaData, fileSize);
            if (pcmSound)
                size = std::min<std::uint64_t>(
                    size, static_cast<std::uint64_t>(perChunk) * pcmFrameBytes);
        }
        sizes.Set(c, size);
        sumOfSizes += size;
    }
    bool overstated = false;
    if (chunks > 0) {
        std::uint64_t last = 0;
        const std::uint64_t lastOffset = t.chunkOffsets.back();
        const std::uint64_t remainder = total >= sumOfSizes ? total - sumOfSizes : 0;
        if (sized) {
            last = remainder;
        } else if (videoSamples) {
            // The samples of the last chunk, of those the track counts.
            last = std::min(static_cast<std::uint64_t>(lastSamples) * constantSize, remainder);
        } else {
            // A constant size may not count bytes (QuickTime sound stores 1 per audio sample), so
            // the remainder can overstate the last chunk or be nothing at all. The chunk never
            // reaches past the next chunk or the end of its media data, as the others do.
            std::uint64_t reach = DistanceToNextChunk(lastOffset, allOffsets, mediaData, fileSize);
            if (pcmSound)
                reach = std::min<std::uint64_t>(
                    reach, static_cast<std::uint64_t>(lastSamples) * pcmFrameBytes);
            overstated = remainder == 0 || remainder > reach;
            last = overstated ? reach : remainder;
            // Sound whose constant size counts sample frames, not bytes, but whose description
            // gives its packets: the last chunk holds its samples' whole packets, which the
            // remainder of a count of frames can cut short.
            const std::uint64_t packets = PacketBytes(t, lastSamples);
            if (!pcmSound && packets > last) last = std::min(packets, reach);
        }
        sizes.Set(chunks - 1, last);
        sumOfSizes += last;
    }
    if (overstated) total = sumOfSizes;
    t.totalMediaBytes = std::max(total, sumOfSizes);
    return sizes;
}

}  // namespace

void BuildChunkMaps(std::vector<TrackInfo>& tracks, const AtomCursor* mediaData,
                    std::uint64_t fileSize) {
    std::vector<ChunkSizes> sizes;
    sizes.reserve(tracks.size());
    {
        const OrderedOffsets allOffsets(tracks);
        for (TrackInfo& t : tracks)
            sizes.push_back(TrackChunkSizes(t, allOffsets, mediaData, fileSize));
    }
    // The chunk maps take over every offset from here on.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        tracks[i].chunkMap.Assign(std::move(tracks[i].chunkOffsets), std::move(sizes[i].sizes),
                                  std::move(sizes[i].large));
        tracks[i].chunkOffsets = {};
    }
}

}  // namespace zep
