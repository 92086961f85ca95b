' Calls a member QuickTimeFile does not have, and a known one with a wrong argument count; prints
' each error number in hexadecimal.
Set file = CreateObject("ZepQuickTimeFile.QuickTimeFile")
On Error Resume Next
file.NoSuchMember 1
WScript.Echo "unknown member: " & Hex(Err.Number)
Err.Clear
file.SetAudioArrayFormat 1
WScript.Echo "argument count: " & Hex(Err.Number)
Err.Clear
x = file.NoSuchProperty
WScript.Echo "unknown property: " & Hex(Err.Number)
