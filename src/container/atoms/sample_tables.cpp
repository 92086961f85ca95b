// "stts", "stss", "stsc", "stsz", "stco" and "co64": the sample tables of a track, and "ctts",
// which only the reader needs. Counts are bounded by the atom (see ReadTableBody).
#include "atoms.h"
#include "container/big_endian.h"
#include "field_text.h"
#include "table_body.h"

namespace zep::atoms {
namespace {

// Version and flags 0 and the entry count: how every table the writer appends begins.
std::size_t BeginTable(AtomBuffer& atoms, const char (&type)[5], std::size_t count) {
    // The caller appends the entries next and then passes the returned position to End, as the
    // Append functions below do.
    const std::size_t at = atoms.Begin(type);
    AppendU32(atoms.bytes, 0);
    AppendU32(atoms.bytes, static_cast<std::uint32_t>(count));
    return at;
}

// The entries of a table body, each made by convert from its bytes.
template <typename Entry, typename Conversion>
SampleTable<Entry> Convert(const TableBody& body, std::uint32_t entrySize, Conversion convert) {
    SampleTable<Entry> table;
    // The stated count is kept beside the entries because the two can differ: a count of 10 in an
    // atom with room for 4 gives storedCount 10 and 4 entries.
    table.storedCount = body.storedCount;
    table.entries.resize(body.entryCount);
    // entrySize must be the size the body was read with, since it sets where an entry starts: with
    // 12-byte entries, entry 2 begins at byte 24.
    for (std::uint32_t i = 0; i < body.entryCount; ++i)
        table.entries[i] = convert(body.entries.data() + static_cast<std::size_t>(i) * entrySize);
    return table;
}

std::string Number(std::uint64_t v) {
    return Text(v);
}

}  // namespace

SampleTable<TimeToSampleEntry> ReadTimeToSample(FileStream& stream, const AtomCursor& atom) {
    // The first 8 bounds the count and the second steps through the bytes, so both must change
    // together.
    return Convert<TimeToSampleEntry>(ReadTableBody(stream, atom, 0, 8), 8,
                                      [](const std::uint8_t* p) {
                                          return TimeToSampleEntry{LoadU32(p), LoadU32(p + 4)};
                                      });
}

void AppendTimeToSample(AtomBuffer& atoms, const std::vector<TimeToSampleEntry>& entries) {
    const std::size_t at = BeginTable(atoms, "stts", entries.size());
    for (const TimeToSampleEntry& e : entries) {
        AppendU32(atoms.bytes, e.sampleCount);
        AppendU32(atoms.bytes, e.sampleDelta);
    }
    atoms.End(at);
}

std::string DescribeTimeToSample(const SampleTable<TimeToSampleEntry>& table) {
    return EntriesText(table.storedCount, table.entries, [](const TimeToSampleEntry& e) {
        // A run of 30 samples with delta 1001 reads {30x1001}.
        return Text("{", e.sampleCount, "x", e.sampleDelta, "}");
    });
}

SampleTable<std::uint32_t> ReadSyncSamples(FileStream& stream, const AtomCursor& atom) {
    SampleTable<std::uint32_t> table;
    table.storedCount = ReadTableBodyU32(stream, atom, 0, table.entries).storedCount;
    return table;
}

// An empty list still writes an atom, with a count of 0. A present but empty "stss" marks no
// sample as sync, while a missing one marks them all, so the caller decides whether to append it.
void AppendSyncSamples(AtomBuffer& atoms, const std::vector<std::uint32_t>& samples) {
    const std::size_t at = BeginTable(atoms, "stss", samples.size());
    for (std::uint32_t n : samples)
        AppendU32(atoms.bytes, n);
    atoms.End(at);
}

std::string DescribeSyncSamples(const SampleTable<std::uint32_t>& table) {
    return EntriesText(table.storedCount, table.entries, Number);
}

SampleTable<SampleToChunkEntry> ReadSampleToChunk(FileStream& stream, const AtomCursor& atom) {
    return Convert<SampleToChunkEntry>(
        ReadTableBody(stream, atom, 0, 12), 12, [](const std::uint8_t* p) {
            return SampleToChunkEntry{LoadU32(p), LoadU32(p + 4), LoadU32(p + 8)};
        });
}

void AppendSampleToChunk(AtomBuffer& atoms, const std::vector<SampleToChunkEntry>& entries) {
    const std::size_t at = BeginTable(atoms, "stsc", entries.size());
    // An entry holds from its firstChunk, counted from 1, up to the next entry's: {1,10,1} and
    // {5,4,1} give chunks 1 to 4 ten samples each and later ones four. Entries are written as
    // given, so they must come in chunk order.
    for (const SampleToChunkEntry& e : entries) {
        AppendU32(atoms.bytes, e.firstChunk);
        AppendU32(atoms.bytes, e.samplesPerChunk);
        AppendU32(atoms.bytes, e.descriptionIndex);
    }
    atoms.End(at);
}

std::string DescribeSampleToChunk(const SampleTable<SampleToChunkEntry>& table) {
    return EntriesText(table.storedCount, table.entries, [](const SampleToChunkEntry& e) {
        return Text("{", e.firstChunk, ",", e.samplesPerChunk, ",", e.descriptionIndex, "}");
    });
}

SampleSizeTable ReadSampleSizes(FileStream& stream, const AtomCursor& atom) {
    // The constant size sits between the version and flags and the count.
    SampleSizeTable table;
    // The helper does not interpret the prefix, so it takes whatever follows the count for sizes,
    // even where a constant size rules them out; those are dropped below.
    const TableBody body = ReadTableBodyU32(stream, atom, 4, table.sizes);
    // An empty prefix means the header could not be read; the table then goes back before complete
    // is set, the flag DescribeSampleSizes checks first.
    if (body.prefix.size() < 4) {
        table.sizes.clear();
        return table;
    }
    table.complete = true;
    table.constantSize = LoadU32(body.prefix.data());
    table.storedCount = body.storedCount;
    // With a constant size no size array follows; the stated count is all there is.
    if (table.constantSize != 0) table.sizes.clear();
    return table;
}

// With constantSize 0, count must equal sizes.size(), as it is written as given; otherwise sizes
// is ignored and count alone tells the number of samples.
void AppendSampleSizes(AtomBuffer& atoms, std::uint32_t constantSize, std::uint32_t count,
                       std::span<const std::uint32_t> sizes) {
    const std::size_t at = atoms.Begin("stsz");
    AppendU32(atoms.bytes, 0);
    AppendU32(atoms.bytes, constantSize);
    AppendU32(atoms.bytes, count);
    if (constantSize == 0) {
        for (std::uint32_t size : sizes)
            AppendU32(atoms.bytes, size);
    }
    atoms.End(at);
}

std::string DescribeSampleSizes(const SampleSizeTable& table) {
    if (!table.complete) return {};
    if (table.constantSize != 0)
        return Text("constant_size=", table.constantSize, " count=", table.storedCount);
    return Text("constant_size=0 ", EntriesText(table.storedCount, table.sizes, Number));
}

SampleTable<std::uint64_t> ReadChunkOffsets(FileStream& stream, const AtomCursor& atom, bool wide) {
    // wide must match the atom: 8-byte entries for "co64", 4-byte ones for "stco". Both come out
    // as 64-bit offsets.
    const std::uint32_t entrySize = wide ? 8 : 4;
    return Convert<std::uint64_t>(
        ReadTableBody(stream, atom, 0, entrySize), entrySize,
        [wide](const std::uint8_t* p) -> std::uint64_t { return wide ? LoadU64(p) : LoadU32(p); });
}

void AppendChunkOffsets(AtomBuffer& atoms, const std::vector<std::uint64_t>& offsets) {
    // One offset beyond 32 bits widens the whole table, as its entries share one size: 4294967295
    // still fits "stco", 4294967296 makes every entry an 8-byte one in "co64".
    bool wide = false;
    for (std::uint64_t offset : offsets)
        wide = wide || offset > 0xFFFFFFFFull;
    const std::size_t at = BeginTable(atoms, wide ? "co64" : "stco", offsets.size());
    for (std::uint64_t offset : offsets) {
        if (wide) {
            AppendU64(atoms.bytes, offset);
        } else {
            AppendU32(atoms.bytes, static_cast<std::uint32_t>(offset));
        }
    }
    atoms.End(at);
}

std::string DescribeChunkOffsets(const SampleTable<std::uint64_t>& table) {
    return EntriesText(table.storedCount, table.entries, Number);
}

void ReadCompositionOffsets(FileStream& stream, const AtomCursor& atom, TrackInfo& track) {
    // Version 0 stores unsigned offsets, version 1 signed ones; both fit a signed 32-bit value as
    // writers use them.
    const TableBody table = ReadTableBody(stream, atom, 0, 8);
    // Sized by the entries present, not the stated count, so the loop stays inside the bytes read;
    // offsets the track held before are replaced.
    track.compositionOffsets.assign(table.entryCount, {});
    for (std::uint32_t i = 0; i < table.entryCount; ++i) {
        const std::uint8_t* p = table.entries.data() + 8 * static_cast<std::size_t>(i);
        // The cast restores the sign: 0xFFFFFC18 becomes -1000.
        track.compositionOffsets[i] = {LoadU32(p), static_cast<std::int32_t>(LoadU32(p + 4))};
    }
}

}  // namespace zep::atoms
