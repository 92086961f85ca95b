// Calls a member QuickTimeFile does not have; prints the error number in hexadecimal.
var file = new ActiveXObject("ZepQuickTimeFile.QuickTimeFile");
try {
    file.NoSuchMember(1);
    WScript.Echo("unknown member: none");
} catch (e) {
    WScript.Echo("unknown member: " + (e.number >>> 0).toString(16).toUpperCase());
}
