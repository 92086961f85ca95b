// Writes a movie from pictures and sound a JScript builds as arrays of numbers: 10 pictures of
// 64 x 48 (a gradient that moves), each with 4410 samples of a stereo saw tooth at 44100 Hz. Then
// a picture holding 256 must fail with "Invalid argument." and write nothing. Prints
// "wrote P pictures, S sample frames; refused: TEXT" or the error.
// Usage: cscript //nologo build_pictures.js TARGET
var file = new ActiveXObject("ZepQuickTimeFile.QuickTimeFile");
var width = 64, height = 48;
try {
    file.SetQTVideoFormat(width, height, 10, 1);
    file.SetQTAudioFormat(44100, 2, 1);
    file.hasVideo = true;
    file.hasAudio = true;
    file.CreateFile(WScript.Arguments(0));
    file.SetVideoArrayFormat(width, height, 10);
    for (var n = 0; n < 10; ++n) {
        var picture = [];
        for (var i = 0; i < width * height * 4; ++i)
            picture.push((Math.floor(i / 4) % width * 3 + n * 10 + i % 4 * 40) % 256);
        file.WriteVideo(picture);
        var sound = [];
        for (var s = 0; s < 4410 * 2; ++s) sound.push(((s >> 1) % 100) * 300 - 15000);
        file.WriteAudio(sound);
    }
    var refused = "none";
    var bad = [];
    for (var i = 0; i < width * height * 4; ++i) bad.push(i == 100 ? 256 : 0);
    try {
        file.WriteVideo(bad);
    } catch (e) {
        refused = e.description;
    }
    file.CloseFile();
    WScript.Echo("wrote 10 pictures, 44100 sample frames; refused: " + refused);
} catch (e) {
    WScript.Echo("error: " + e.description);
    WScript.Quit(1);
}
