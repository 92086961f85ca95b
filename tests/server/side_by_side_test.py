#!/usr/bin/env python3
"""The 32-bit and the 64-bit server installed side by side in one 64-bit Wine prefix of their own,
as on 64-bit Windows: each build's modules are copied into a folder of their own (x86, x64) and
registered by the regsvr32 of their bitness. Each view of the registry (reg /reg:32, /reg:64) then
names its own module under the one class identifier, and hosts of both bitnesses (each build's
zepqt.exe, and the 32-bit and 64-bit cscript running examples/movie_info.js) create the object by
its ProgID and read the same movie alike. Unregistering one bitness leaves the other working (the
ProgIDs, the AppID and the type library's key are one for both views), registering it again brings
it back, and unregistering both leaves nothing.

Usage: side_by_side_test.py SOURCE_DIR BIN32 BIN64 WORKDIR WINE_RUN MOVIE"""
import os
import shutil
import subprocess
import sys

src, bin32, bin64, work, wine_run, movie = sys.argv[1:7]
CLSID = "{F4997425-85BD-4746-96FA-8C2F788CA2C0}"
MODULES = ("ZepQuickTimeFile.dll", "ZepCodecComponents.dll", "ZepQtServices.qts", "zepqt.exe")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


# A run cut short (a timeout) may have left its persistent server and processes behind: they end
# before their prefix goes.
wine_stop = os.path.join(os.path.dirname(wine_run), "wine-stop")
subprocess.run([wine_stop, os.path.join(work, "wineprefix64")], timeout=120, stdin=subprocess.DEVNULL)
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
prefix = os.path.join(work, "wineprefix64")
folders = {32: os.path.join(work, "x86"), 64: os.path.join(work, "x64")}
for bits, binary in ((32, bin32), (64, bin64)):
    os.makedirs(folders[bits])
    for name in MODULES:
        shutil.copy(os.path.join(binary, name), folders[bits])
quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wine(bits, *args, ok=True):
    env = dict(os.environ, ZEP_WINEPREFIX=prefix, ZEP_WINE_BITS=str(bits))
    r = subprocess.run([wine_run, *args], env=env, cwd=work, capture_output=True, text=True,
                       errors="replace", timeout=180, stdin=subprocess.DEVNULL)
    if ok and r.returncode != 0:
        check(False, f"({bits}-bit) {' '.join(args)} exited {r.returncode}: "
                     f"{(r.stdout + r.stderr).strip()[:300]}")
    return r


def windows_path(path):
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    return subprocess.run(["winepath", "-w", path], env=env, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL).stdout.strip()


def module(bits, name):
    return os.path.join(folders[bits], name)


def register(bits, undo=False):
    flags = ["/u", "/s"] if undo else ["/s"]
    names = ["ZepQuickTimeFile.dll", "ZepCodecComponents.dll"] if undo else \
        ["ZepCodecComponents.dll", "ZepQuickTimeFile.dll"]
    for name in names:
        wine(bits, "regsvr32", *flags, module(bits, name))


def inproc_server(view):
    r = wine(64, "reg", "query", f"HKEY_CLASSES_ROOT\\CLSID\\{CLSID}\\InprocServer32", "/ve",
             f"/reg:{view}", ok=False)
    for line in r.stdout.replace("\r", "").split("\n"):
        if "REG_SZ" in line:
            return line.split("REG_SZ", 1)[1].strip()
    return None


def zepqt_info(bits):
    r = wine(bits, module(bits, "zepqt.exe"), "info", movie, ok=False)
    return r.returncode, r.stdout.replace("\r", "")


def script_info(bits):
    script = os.path.relpath(os.path.join(src, "examples", "movie_info.js"), work)
    r = wine(bits, "cscript", "//nologo", script, movie, ok=False)
    return r.returncode, r.stdout.replace("\r", "")


# The prefix, and one persistent server for the whole test, started apart from the commands'
# output (a server that a command started would hold that output open until it ends).
server_env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all")
wine(64, "reg", "query", "HKEY_CLASSES_ROOT\\CLSID", ok=False)
try:
    # The server that made the prefix ends first (`wineserver -p` beside it would exit at once, and
    # the test would go on with servers that end and start again between its commands). The system
    # processes start with the first command under the persistent one and live as long as it: that
    # command's output must not be one the test reads to its end.
    subprocess.run(["wineserver", "-w"], env=server_env, timeout=60, **quiet)
    subprocess.run(["wineserver", "-p"], env=server_env, timeout=60, **quiet)
    subprocess.run([wine_run, "reg", "query", "HKEY_CLASSES_ROOT\\CLSID"], cwd=work, timeout=180,
                   env=dict(os.environ, ZEP_WINEPREFIX=prefix, ZEP_WINE_BITS="64"), **quiet)
    register(32)
    register(64)
    for bits in (32, 64):
        expected = windows_path(module(bits, "ZepQuickTimeFile.dll"))
        found = inproc_server(bits)
        check(found is not None and found.lower() == expected.lower(),
              f"the {bits}-bit view names {found!r} as the server, not {expected!r}")

    code, reference = zepqt_info(64)
    check(code == 0 and "videoWidth" in reference, f"the 64-bit zepqt info failed: {reference[:300]}")
    code, info32 = zepqt_info(32)
    check(code == 0 and info32 == reference,
          f"the 32-bit zepqt info differs from the 64-bit one:\n{info32[:600]}\n--\n{reference[:600]}")
    lines = reference.count("\n")
    for bits in (32, 64):
        code, text = script_info(bits)
        head = "\n".join(text.split("\n")[:lines]) + "\n"
        check(code == 0 and head == reference,
              f"the {bits}-bit cscript's movie_info.js differs from zepqt info:\n{text[:600]}")
        check("Picture: " in text and "byte sum 0" not in text,
              f"the {bits}-bit cscript read no picture: {text[-300:]}")

    # One bitness removed: the other goes on (its class and its type library's marshalling).
    for gone, kept in ((32, 64), (64, 32)):
        register(gone, undo=True)
        check(inproc_server(gone) is None, f"unregistering left the {gone}-bit server's class")
        check(inproc_server(kept) is not None, f"unregistering the {gone}-bit server removed the "
                                               f"{kept}-bit one's class")
        code, text = script_info(kept)
        check(code == 0 and "Picture: " in text,
              f"after unregistering the {gone}-bit server the {kept}-bit cscript fails: {text[:300]}")
        code, text = zepqt_info(gone)
        check(code != 0, f"the {gone}-bit zepqt still creates the object after unregistering")
        register(gone)
        code, text = zepqt_info(gone)
        check(code == 0 and text == reference, f"the {gone}-bit server registered again fails")

    # Both removed, one after the other: nothing of either stays.
    register(32, undo=True)
    register(64, undo=True)
    for key in ("ZepQuickTimeFile.QuickTimeFile", "ZepQuickTimeFile.QuickTimeFile.1",
                "TypeLib\\{560F3AE3-31E3-4AEB-A1D6-B2A85E789E9D}",
                "AppID\\{3BF3A487-BA5A-4DD2-BBEC-A1BC2FF2B4BF}", f"CLSID\\{CLSID}"):
        for view in (32, 64):
            r = wine(64, "reg", "query", f"HKEY_CLASSES_ROOT\\{key}", f"/reg:{view}", ok=False)
            check(r.returncode != 0, f"after unregistering both, {key} is still in the {view}-bit view")
finally:
    subprocess.run([wine_stop, prefix], timeout=120, **quiet)
if failures:
    print(f"{len(failures)} side-by-side checks failed")
    sys.exit(1)
print("side by side: all checks passed")
