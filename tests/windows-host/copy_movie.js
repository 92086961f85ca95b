// Copies a movie as a JScript does: what ReadVideo(null) and ReadAudio(n, null) return (arrays of
// Variants) goes straight to WriteVideo and WriteAudio of a second object writing TIFF pictures
// and PCM sound. Prints "copied P pictures, S sample frames" or the error.
// Usage: cscript //nologo copy_movie.js SOURCE TARGET
var args = WScript.Arguments;
var source = new ActiveXObject("ZepQuickTimeFile.QuickTimeFile");
var target = new ActiveXObject("ZepQuickTimeFile.QuickTimeFile");
try {
    source.OpenFile(args(0));
    var rate = source.audioFrequency, channels = source.audioChannels;
    var perPicture = Math.floor(rate / source.videoFrameRate);
    target.SetQTVideoFormat(source.videoWidth, source.videoHeight, source.videoFrameRate, 1);
    target.SetQTAudioFormat(rate, channels, 1);
    target.hasVideo = true;
    target.hasAudio = true;
    target.CreateFile(args(1));
    target.SetVideoArrayFormat(source.videoWidth, source.videoHeight, source.videoFrameRate);
    var pictures = 0, frames = 0;
    for (var i = 0; i < source.videoFramesCount; ++i) {
        var picture;
        try {
            picture = source.ReadVideo(null);
        } catch (end) {
            break;
        }
        target.WriteVideo(picture);
        ++pictures;
        var sound = source.ReadAudio(perPicture, null);
        var values = new VBArray(sound).toArray().length;
        if (values > 0) target.WriteAudio(sound);
        frames += values / channels;
    }
    target.CloseFile();
    WScript.Echo("copied " + pictures + " pictures, " + frames + " sample frames");
} catch (e) {
    WScript.Echo("error: " + e.description);
    WScript.Quit(1);
}
