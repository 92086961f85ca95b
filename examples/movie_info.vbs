' movie_info.vbs: opens a movie through the ZepQuickTimeFile component and prints its properties
' and key frames as "zepqt info" prints them. A movie that cannot be opened prints the component's
' error text and code and ends with exit status 1.
'
'   cscript //nologo movie_info.vbs MOVIE
Option Explicit

If WScript.Arguments.Count <> 1 Then
    WScript.Echo "usage: cscript //nologo movie_info.vbs MOVIE"
    WScript.Quit 2
End If
Dim path : path = WScript.Arguments(0)

Dim file
Set file = CreateObject("ZepQuickTimeFile.QuickTimeFile")
On Error Resume Next
file.OpenFile path
If Err.Number <> 0 Then
    WScript.Echo "movie_info: " & path & ": " & Err.Description & " (0x" & Hex(Err.Number) & ")"
    WScript.Quit 1
End If
On Error GoTo 0

Sub Show(name, value, unit)
    Dim text : text = "  " & name & Space(20 - Len(name)) & " " & value
    If unit <> "" Then text = text & " " & unit
    WScript.Echo text
End Sub

Function Named(value)
    If value = "" Then Named = "(none)" Else Named = value
End Function

Function Chosen(flag)
    If flag Then Chosen = "chosen" Else Chosen = "none"
End Function

' A rate to ten significant digits, with a decimal point whatever the locale.
Function Significant(value)
    Dim digits, scale
    digits = 0
    If value >= 1 Then digits = Len(CStr(Int(value)))
    scale = 10 ^ (10 - digits)
    Significant = Replace(CStr(Int(value * scale + 0.5) / scale), ",", ".")
End Function

WScript.Echo "File: " & path
WScript.Echo "Video track: " & Chosen(file.hasVideo)
Show "videoCodecName", Named(file.videoCodecName), ""
Show "videoDuration", file.videoDuration, "ms"
Show "videoFramesCount", file.videoFramesCount, ""
Show "videoWidth", file.videoWidth, ""
Show "videoHeight", file.videoHeight, ""
Show "videoDepth", file.videoDepth, "bits"
Show "videoBitrate", file.videoBitrate, "kbit/s"
Show "videoCurrentTime", file.videoCurrentTime, "ms"
Show "videoCurrentFrame", file.videoCurrentFrame, ""
Show "videoFrameRate", Significant(file.videoFrameRate), "frames/s"
Show "VideoRotation", file.GetAdditionalParam("VideoRotation"), "degrees clockwise"
Show "PixelAspectRatio", Significant(file.GetAdditionalParam("PixelAspectRatio")), ""
Show "ColorMatrix", Named(file.GetAdditionalParam("ColorMatrix")), ""
Show "ColorRange", Named(file.GetAdditionalParam("ColorRange")), ""
Show "StartTimecode", Named(file.GetAdditionalParam("StartTimecode")), ""
Show "VideoEdits", Named(file.GetAdditionalParam("VideoEdits")), ""
WScript.Echo "Audio track: " & Chosen(file.hasAudio)
Show "audioCodecName", Named(file.audioCodecName), ""
Show "audioBitrate", file.audioBitrate, "bit/s"
Show "audioFrequency", file.audioFrequency, "Hz"
Show "audioSampleSize", file.audioSampleSize, "bits"
Show "audioChannels", file.audioChannels, ""
Show "audioSamplesCount", file.audioSamplesCount, ""
Show "audioDuration", file.audioDuration, "ms"
Show "audioFormatTag", "0x" & Right("0000" & Hex(file.audioFormatTag), 4), ""
Show "audioCurrentTime", file.audioCurrentTime, "ms"
Show "audioCurrentSample", file.audioCurrentSample, ""
Show "AudioEdits", Named(file.GetAdditionalParam("AudioEdits")), ""
WScript.Echo "Settings:"
Show "InterleavingRate", file.InterleavingRate, ""
Show "ResizingMode", file.ResizingMode, ""
Dim keyFrames : keyFrames = file.GetKeyFrameCount()
WScript.Echo "Key frames: " & keyFrames
If keyFrames > 0 Then
    Dim list, i
    list = ""
    For i = 1 To keyFrames
        If i > 100 Then Exit For
        If list <> "" Then list = list & " "
        list = list & file.GetKeyFrameNum(i)
    Next
    If keyFrames > 100 Then list = list & " ..."
    WScript.Echo "  " & list
End If
file.CloseFile
