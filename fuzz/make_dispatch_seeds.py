#!/usr/bin/env python3
"""Writes the seed programs of the dispatch fuzz target (fuzz/dispatch_fuzzer.cpp) into OUT: each
member called late-bound as a script calls it (on a closed object, on one reading a movie and on one
writing), property puts, names looked up and then invoked, and the argument forms a host passes:
strings by reference, arrays of VARIANTs, script arrays, arrays by reference.

Usage: make_dispatch_seeds.py OUT DISPATCH_MEMBERS_CPP"""
import os
import re
import sys

# The object's start (Start in the fuzzer).
CLOSED, READING, READING_ON, WRITING = 0, 1, 4, 5
# Call kinds.
INVOKE_MEMBER, INVOKE_ID, NAMES, INVOKE_ANSWERED = range(4)
# Flags (indices of kFlags).
METHOD, GET, METHOD_GET, PUT = 0, 1, 2, 3
NATURAL_COUNT = 8
# Texts (the order of SetUpFolder's list).
MOVIE0, MOVIE1, MOVIE2, WRITTEN, ROOT, MISSING, MOVIE_NAME, LENGTH = range(8)


def long_preset(index):  # kLongs: 0 1 -1 2 3 4 8 12 25 width height picture max min 44100 882
    return [31, index]


def double_preset(index):  # kDoubles: ... 6: 25, 7: 0.5
    return [32, index]


def text(index):
    return [33, index]


def by_reference(variant):
    return [28] + variant


def picture_array(fast_pattern=(7, 11, 13)):
    # VT_UI1 4 x width x height, a pattern, declared as its own type, not altered.
    return [24, 0, 0, len(fast_pattern)] + list(fast_pattern) + [0, 0]


def variant_picture(mode=0):
    # A row of VARIANTs of numbers, 4 x width x height long, as VBScript builds one.
    return [24, 2, 2, mode, 3, 0, 0, 0]


def sound_array():
    return [24, 1, 4, 4, 1, 2, 3, 4, 0, 0]


def script_array(length_kind=1, elements=0, failure=0):
    # A JScript array of numbers, of the picture's length.
    return [9, 2, length_kind, elements, failure, 0] + long_preset(1) + [0]


def arguments_for(name):
    table = {
        "OpenFile": [text(MOVIE1)],
        "CreateFile": [text(WRITTEN)],
        "IsQuickTimeFile": [text(MOVIE2)],
        "ReadAudio": [long_preset(15), by_reference([0])],
        "ReadVideo": [by_reference([0])],
        "ReadVideoFast": [picture_array()],
        "WriteAudio": [sound_array()],
        "WriteVideo": [picture_array()],
        "WriteVideoFast": [variant_picture()],
        "Seek": [long_preset(7)],
        "SeekToFrame": [long_preset(5)],
        "SeekToSample": [long_preset(15)],
        "SetAudioArrayFormat": [long_preset(14), long_preset(3)],
        "SetVideoArrayFormat": [long_preset(9), long_preset(10), double_preset(6)],
        "SkipVideo": [long_preset(3)],
        "SkipAudio": [long_preset(15)],
        "GetKeyFrameNum": [long_preset(0)],
        "IsKeyFrame": [long_preset(1)],
        "SetQTAudioFormatEx": [[0]],
        "SetQTVideoFormatEx": [[1]],
        "SetQTAudioFormat": [long_preset(14), long_preset(1), long_preset(7)],
        "SetQTVideoFormat": [long_preset(9), long_preset(10), double_preset(6), long_preset(4)],
        "SetAdditionalParam": [text(-1), [11, 0]],
        "GetAdditionalParam": [text(-1)],
    }
    return table.get(name, [])


def invoke(member_index, flags, args):
    out = [INVOKE_MEMBER, member_index, flags, NATURAL_COUNT, 0]
    for a in args:
        out += a
    return out


def main():
    out, members_source = sys.argv[1], sys.argv[2]
    members = re.findall(r'\{"(\w+)",\s*kDisp\w+,\s*k(\w+),', open(members_source).read())
    names = [m[0] for m in members]
    # The text of "WriteJournal" follows the member names.
    write_journal = 8 + len(names) + 1
    os.makedirs(out, exist_ok=True)
    seeds = {}
    for i, (name, kind) in enumerate(members):
        args = [[33, write_journal] if a == text(-1) else a for a in arguments_for(name)]
        flags = METHOD if kind == "Method" else GET
        for start, tag in ((CLOSED, "closed"), (READING, "reading"), (WRITING, "writing")):
            seeds[f"{tag}-{name}"] = [start] + invoke(i, flags, args)
        if kind == "ReadWrite":
            seeds[f"put-{name}"] = [READING] + invoke(i, PUT, [long_preset(1)])
    index = {n: i for i, n in enumerate(names)}
    # Arguments as scripts pass them.
    seeds["write-script-array"] = [WRITING] + invoke(index["WriteVideo"], METHOD, [script_array()])
    seeds["write-variant-picture"] = [WRITING] + invoke(index["WriteVideo"], METHOD,
                                                        [variant_picture(1)])
    seeds["write-audio-reference"] = [WRITING] + invoke(index["WriteAudio"], METHOD,
                                                        [[29, 1, 4, 0]])
    seeds["open-by-reference"] = [CLOSED] + invoke(index["OpenFile"], METHOD,
                                                   [by_reference(text(MOVIE0))])
    seeds["read-then-seek"] = ([READING_ON] + invoke(index["ReadVideoFast"], METHOD,
                                                      [picture_array()]) +
                               invoke(index["SeekToFrame"], METHOD, [long_preset(1)]) +
                               invoke(index["ReadVideo"], METHOD, [by_reference([0])]))
    # Names looked up, then invoked by what they answered.
    seeds["names-then-invoke"] = ([READING, NAMES, 1, 0, index["videoWidth"], 0, 0, 0, 0,
                                   INVOKE_ANSWERED, 0, GET, 0, 0])
    seeds["names-many"] = [CLOSED, NAMES, 3, 0, index["OpenFile"], 0, 0, 0, 0, 2, 0, 40, 2, 0, 41]
    # Findings (tests/reliability/fuzz_findings_test.cpp), as regression seeds.
    seeds["finding-script-array-of-2^26"] = list(bytes.fromhex(
        "0500070008000982f7080b0d34db0b013b6400837f1f0100"))
    for name, program in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes(b & 0xFF for b in program))
    print(f"dispatch seeds: {len(seeds)}")


if __name__ == "__main__":
    main()
