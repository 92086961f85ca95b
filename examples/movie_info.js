// movie_info.js: opens a movie through the ZepQuickTimeFile component and prints its properties
// and key frames as "zepqt info" prints them, then reads the first picture with ReadVideo and a
// tenth of a second of sound with ReadAudio.
//
//   cscript //nologo movie_info.js MOVIE
//
// JScript passes every argument by value, so it cannot receive an [out] array through its
// argument: the component then hands the array back as the call's result, which VBArray reads.
var args = WScript.Arguments;
if (args.length != 1) {
    WScript.Echo("usage: cscript //nologo movie_info.js MOVIE");
    WScript.Quit(2);
}
var path = args(0);

function hex(value, digits) {
    var text = (value >>> 0).toString(16).toUpperCase();
    while (text.length < digits) text = "0" + text;
    return text;
}

var file;
try {
    file = new ActiveXObject("ZepQuickTimeFile.QuickTimeFile");
    file.OpenFile(path);
} catch (e) {
    WScript.Echo("movie_info: " + path + ": " + e.description + " (0x" + hex(e.number, 8) + ")");
    WScript.Quit(1);
}

function line(name, value, unit) {
    while (name.length < 20) name += " ";
    WScript.Echo("  " + name + " " + value + (unit ? " " + unit : ""));
}
function text(value) {
    return value == "" ? "(none)" : value;
}

WScript.Echo("File: " + path);
WScript.Echo("Video track: " + (file.hasVideo ? "chosen" : "none"));
line("videoCodecName", text(file.videoCodecName));
line("videoDuration", file.videoDuration, "ms");
line("videoFramesCount", file.videoFramesCount);
line("videoWidth", file.videoWidth);
line("videoHeight", file.videoHeight);
line("videoDepth", file.videoDepth, "bits");
line("videoBitrate", file.videoBitrate, "kbit/s");
line("videoCurrentTime", file.videoCurrentTime, "ms");
line("videoCurrentFrame", file.videoCurrentFrame);
line("videoFrameRate", Number(file.videoFrameRate.toPrecision(10)), "frames/s");
line("VideoRotation", file.GetAdditionalParam("VideoRotation"), "degrees clockwise");
line("PixelAspectRatio", Number(file.GetAdditionalParam("PixelAspectRatio").toPrecision(10)));
line("ColorMatrix", text(file.GetAdditionalParam("ColorMatrix")));
line("ColorRange", text(file.GetAdditionalParam("ColorRange")));
line("StartTimecode", text(file.GetAdditionalParam("StartTimecode")));
line("VideoEdits", text(file.GetAdditionalParam("VideoEdits")));
WScript.Echo("Audio track: " + (file.hasAudio ? "chosen" : "none"));
line("audioCodecName", text(file.audioCodecName));
line("audioBitrate", file.audioBitrate, "bit/s");
line("audioFrequency", file.audioFrequency, "Hz");
line("audioSampleSize", file.audioSampleSize, "bits");
line("audioChannels", file.audioChannels);
line("audioSamplesCount", file.audioSamplesCount);
line("audioDuration", file.audioDuration, "ms");
line("audioFormatTag", "0x" + hex(file.audioFormatTag, 4));
line("audioCurrentTime", file.audioCurrentTime, "ms");
line("audioCurrentSample", file.audioCurrentSample);
line("AudioEdits", text(file.GetAdditionalParam("AudioEdits")));
WScript.Echo("Settings:");
line("InterleavingRate", file.InterleavingRate);
line("ResizingMode", file.ResizingMode);
var keyFrames = file.GetKeyFrameCount();
WScript.Echo("Key frames: " + keyFrames);
if (keyFrames > 0) {
    var list = [];
    for (var i = 1; i <= keyFrames && i <= 100; i++) list.push(file.GetKeyFrameNum(i));
    WScript.Echo("  " + list.join(" ") + (keyFrames > 100 ? " ..." : ""));
}

// The first picture: 4 bytes (blue, green, red, unused) per pixel, bottom row first.
var picture = new VBArray(file.ReadVideo(null));
var bytes = picture.toArray();
var sum = 0;
for (var b = 0; b < bytes.length; b++) sum = (sum + bytes[b]) % 4294967296;
WScript.Echo("Picture: " + (picture.ubound(2) + 1) + " x " + (picture.ubound(3) + 1) + ", " +
             bytes.length + " bytes, byte sum " + sum);

// A tenth of a second of sound, 16-bit samples of all channels interleaved.
if (file.hasAudio) {
    var wanted = Math.floor(file.audioFrequency / 10);
    var samples = new VBArray(file.ReadAudio(wanted, null)).toArray();
    var peak = 0;
    for (var s = 0; s < samples.length; s++) peak = Math.max(peak, Math.abs(samples[s]));
    WScript.Echo("Sound: " + samples.length + " samples, peak " + peak);
}
file.CloseFile();
