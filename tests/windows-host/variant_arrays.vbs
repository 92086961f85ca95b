' Writes a movie from VBScript's own arrays (of Variants): 10 pictures of 64 x 48, one row of
' width x height x 4 numbers each, and 4410 mono samples a picture at 44100 Hz, passed both as
' variables (by reference) and as values (in parentheses). Then a sample of 40000 must fail with
' "Invalid argument." and write nothing. Prints "wrote P pictures, S sample frames; refused: TEXT".
' Usage: cscript //nologo variant_arrays.vbs TARGET
Option Explicit
Dim file, pictureValues(12287), soundValues(4409), n, i, refused
Set file = CreateObject("ZepQuickTimeFile.QuickTimeFile")
file.SetQTVideoFormat 64, 48, 10, 1
file.SetQTAudioFormat 44100, 1, 1
file.hasVideo = True
file.hasAudio = True
file.CreateFile WScript.Arguments(0)
file.SetVideoArrayFormat 64, 48, 10
For n = 0 To 9
  For i = 0 To 12287
    pictureValues(i) = ((i \ 4) Mod 64 * 3 + n * 10 + (i Mod 4) * 40) Mod 256
  Next
  For i = 0 To 4409
    soundValues(i) = (i Mod 100) * 300 - 15000
  Next
  If n Mod 2 = 0 Then
    file.WriteVideo pictureValues
    file.WriteAudio soundValues
  Else
    file.WriteVideo (pictureValues)
    file.WriteAudio (soundValues)
  End If
Next
soundValues(7) = 40000
refused = "none"
On Error Resume Next
file.WriteAudio soundValues
If Err.Number <> 0 Then refused = Err.Description
On Error GoTo 0
file.CloseFile
WScript.Echo "wrote 10 pictures, 44100 sample frames; refused: " & refused
