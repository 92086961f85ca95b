#!/usr/bin/env python3
"""scripts/package on the finished 32-bit and 64-bit Windows builds, and the zip installed as a user
installs it: the zip holds x86\\ and x64\\ with the three modules and zepqt.exe as each build made
them, the examples, the docs, a README, and register.cmd / unregister.cmd (CRLF line ends). Unpacked
into a folder of a 64-bit Wine prefix of its own, register.cmd (run by the 64-bit cmd) registers
both servers, each in its own view of the registry; the 32-bit and the 64-bit cscript then run the
packed movie_info.js on a movie; unregister.cmd removes both. With /user the registration goes
under HKEY_CURRENT_USER\\Software\\Classes only, nothing machine-wide, and unregister.cmd /user
removes it.

Usage: package_test.py SOURCE_DIR BUILD32 BUILD64 WORKDIR WINE_RUN MOVIE"""
import os
import shutil
import subprocess
import sys
import zipfile

source, build32, build64, work, wine_run, movie = sys.argv[1:7]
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
r = subprocess.run([os.path.join(source, "scripts", "package"), "--no-build", build32, build64],
                   capture_output=True, text=True, env=dict(os.environ, ZEP_PACKAGE_DIR=work))
check(r.returncode == 0, f"scripts/package exited {r.returncode}: {r.stderr.strip()}")
path = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else ""
check(path.endswith("ZepQuickTimeFile-1.6.6.873-windows.zip") and os.path.exists(path),
      f"no zip reported: {r.stdout!r}")
if not os.path.exists(path):
    sys.exit(1)

with zipfile.ZipFile(path) as z:
    names = {n.split("/", 1)[1] for n in z.namelist() if "/" in n and not n.endswith("/")}
    wanted = {f"{folder}/{m}" for folder in ("x86", "x64") for m in MODULES} | {
        "examples/movie_info.js", "examples/movie_info.vbs", "docs/IQuickTimeFile.md",
        "register.cmd", "unregister.cmd", "README.txt"}
    check(names == wanted, f"the zip holds {sorted(names)}, not {sorted(wanted)}")
    root = z.namelist()[0].split("/", 1)[0]
    for folder, build in (("x86", build32), ("x64", build64)):
        for module in MODULES:
            packed = z.read(f"{root}/{folder}/{module}") if f"{folder}/{module}" in names else b""
            check(packed == open(os.path.join(build, "bin", module), "rb").read(),
                  f"{folder}/{module} in the zip is not the one built")
        # The PE machine of each folder's server: i386 in x86, x86-64 in x64.
        dll = z.read(f"{root}/{folder}/ZepQuickTimeFile.dll")
        pe = int.from_bytes(dll[0x3C:0x40], "little")
        machine = int.from_bytes(dll[pe + 4:pe + 6], "little")
        check(machine == (0x14C if folder == "x86" else 0x8664), f"{folder}: machine {machine:#x}")
    for script in ("register.cmd", "unregister.cmd"):
        text = z.read(f"{root}/{script}").decode() if script in names else ""
        check("\r\n" in text and "\n" not in text.replace("\r\n", ""), f"{script} lacks CRLF line ends")
    readme = z.read(f"{root}/README.txt").decode() if "README.txt" in names else ""
    for needle in ("register.cmd", "/user", "x64", "CreateObject", "tlbimp", "CoCreateInstance",
                   "cscript"):
        check(needle in readme, f"README.txt does not mention {needle}")
    z.extractall(work)
package = os.path.join(work, root)

prefix = os.path.join(work, "wineprefix64")
quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wine(bits, *args, ok=True):
    env = dict(os.environ, ZEP_WINEPREFIX=prefix, ZEP_WINE_BITS=str(bits))
    r = subprocess.run([wine_run, *args], env=env, cwd=package, capture_output=True, text=True,
                       errors="replace", timeout=180, stdin=subprocess.DEVNULL)
    if ok and r.returncode != 0:
        check(False, f"({bits}-bit) {' '.join(args)} exited {r.returncode}: "
                     f"{(r.stdout + r.stderr).strip()[:300]}")
    return r


def registered(root, view):
    r = wine(64, "reg", "query", f"{root}\\CLSID\\{CLSID}\\InprocServer32", "/ve", f"/reg:{view}",
             ok=False)
    for line in r.stdout.replace("\r", "").split("\n"):
        if "REG_SZ" in line:
            return line.split("REG_SZ", 1)[1].strip()
    return None


MACHINE = "HKEY_LOCAL_MACHINE\\Software\\Classes"
USER = "HKEY_CURRENT_USER\\Software\\Classes"


def installed_where():
    return {(root, view): registered(root, view) for root in (MACHINE, USER) for view in (32, 64)}


def script_reads(bits):
    r = wine(bits, "cscript", "//nologo", "examples\\movie_info.js", movie, ok=False)
    text = r.stdout.replace("\r", "")
    return r.returncode == 0 and "Picture: " in text and "videoWidth" in text, text


server_env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all")
wine(64, "reg", "query", "HKEY_CLASSES_ROOT\\CLSID", ok=False)
try:
    # The server that made the prefix ends first (`wineserver -p` beside it would exit at once, and
    # the test would go on with servers that end and start again between its commands). The system
    # processes start with the first command under the persistent one and live as long as it: that
    # command's output must not be one the test reads to its end.
    subprocess.run(["wineserver", "-w"], env=server_env, timeout=60, **quiet)
    subprocess.run(["wineserver", "-p"], env=server_env, timeout=60, **quiet)
    subprocess.run([wine_run, "reg", "query", "HKEY_CLASSES_ROOT\\CLSID"], cwd=package, timeout=180,
                   env=dict(os.environ, ZEP_WINEPREFIX=prefix, ZEP_WINE_BITS="64"), **quiet)
    for mode, root in (([], MACHINE), (["/user"], USER)):
        label = "register.cmd " + " ".join(mode)
        wine(64, "cmd", "/c", "register.cmd", *mode)
        where = installed_where()
        for view, folder in ((32, "x86"), (64, "x64")):
            found = (where[(root, view)] or "").lower()
            # Wine keeps one view of the per-user classes for both bitnesses (64-bit Windows has
            # two), where the x86 registration, the later one, stays.
            if root == USER and folder == "x64":
                folder = "x86"
            check(found.endswith(f"\\{folder}\\zepquicktimefile.dll"),
                  f"after {label}, the {view}-bit view of {root} names {found!r}")
        others = {k: v for k, v in where.items() if k[0] != root and v}
        check(not others, f"{label} also wrote {others}")
        # Wine's COM reads classes from the machine's registry only (Windows merges the user's
        # into HKEY_CLASSES_ROOT), so hosts under Wine create the object after a machine-wide
        # registration only; registration_test checks that the user's keys are the same.
        for bits in (32, 64) if root == MACHINE else ():
            ok, text = script_reads(bits)
            check(ok, f"after {label}, the {bits}-bit cscript cannot read the movie: {text[-300:]}")
        wine(64, "cmd", "/c", "unregister.cmd", *mode)
        where = installed_where()
        check(not any(where.values()), f"after un{label} the class is still registered: {where}")
        for bits in (32, 64):
            ok, text = script_reads(bits)
            check(not ok, f"after un{label}, the {bits}-bit cscript still creates the object")
    r = wine(64, "cmd", "/c", "register.cmd", "/bogus", ok=False)
    check(r.returncode != 0 and "usage" in r.stdout, f"register.cmd /bogus: {r.returncode} {r.stdout}")
finally:
    subprocess.run([wine_stop, prefix], timeout=120, **quiet)
if failures:
    print(f"{len(failures)} package checks failed")
    sys.exit(1)
print("package: all checks passed")
