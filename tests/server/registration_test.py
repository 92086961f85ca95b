#!/usr/bin/env python3
"""regsvr32 and regsvr32 /u of ZepQuickTimeFile.dll in a Wine prefix of their own, read back with
reg query and reg export: registering writes exactly the keys and values of the module's two
registry scripts; registering twice leaves an identical export; unregistering removes every one of
them (and the type library's registration) but keeps AppID and CLSID themselves and another server's
keys under them. The type library is registered under locale 0 too, where COM's marshaller looks.
Registering for the current user (regsvr32 /n /i:user) writes the same keys under
HKEY_CURRENT_USER\Software\Classes and nothing machine-wide; /u /n /i:user removes them. The module is registered from a folder whose path holds a single quote, so
InprocServer32 must carry the quote as it is.

Usage: registration_test.py DLL WORKDIR WINE_RUN"""
import os
import shutil
import subprocess
import sys

dll, work, wine_run = sys.argv[1:4]
CLSID = "{F4997425-85BD-4746-96FA-8C2F788CA2C0}"
APPID = "{3BF3A487-BA5A-4DD2-BBEC-A1BC2FF2B4BF}"
LIBID = "{560F3AE3-31E3-4AEB-A1D6-B2A85E789E9D}"
IID = "{B6F72EF2-34CB-49A9-83E6-00D8D2001D41}"
OTHER = "{0D3A5F6E-7B1C-4E2D-9F80-112233445566}"
ROOT = "HKEY_CLASSES_ROOT"
USER = "HKEY_CURRENT_USER\\Software\\Classes"
MACHINE = "HKEY_LOCAL_MACHINE\\Software\\Classes"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


# A run cut short (a timeout) may have left its persistent server and processes behind: they end
# before their prefix goes.
wine_stop = os.path.join(os.path.dirname(wine_run), "wine-stop")
subprocess.run([wine_stop, os.path.join(work, "wineprefix")], timeout=120, stdin=subprocess.DEVNULL)
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
env = dict(os.environ, ZEP_WINEPREFIX=os.path.join(work, "wineprefix"))
folder = os.path.join(work, "it's a folder")
os.makedirs(folder)
module = os.path.join(folder, os.path.basename(dll))
shutil.copy(dll, module)


def wine(*args, ok=True):
    r = subprocess.run([wine_run, *args], env=env, cwd=work, capture_output=True, text=True,
                       errors="replace", timeout=120)
    if ok and r.returncode != 0:
        check(False, f"{' '.join(args)} exited {r.returncode}: {r.stderr.strip()[:300]}")
    return r


def query(key, root=ROOT):
    """Every key under key (itself included) with its values, or None when key is missing."""
    r = wine("reg", "query", f"{root}\\{key}", "/s", ok=False)
    if r.returncode != 0:
        return None
    tree, current = {}, None
    for line in r.stdout.replace("\r", "").split("\n"):
        if line.startswith("HKEY_"):
            current = line[len(root) + 1:]
            tree[current] = {}
        elif line.startswith("    ") and current is not None:
            name, kind, data = (line[4:].split("    ", 2) + ["", ""])[:3]
            tree[current][name] = (kind, data)
    return tree


# The first command makes the prefix. Then one server process serves the whole test, started apart
# from the commands' output: a server (or a system process) that a command started would hold that
# output open until it exits.
quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
server_env = dict(env, WINEPREFIX=env["ZEP_WINEPREFIX"])
subprocess.run([wine_run, "reg", "query", f"{ROOT}\\CLSID"], env=env, cwd=work, timeout=120, **quiet)
try:
    subprocess.run(["wineserver", "-w"], env=server_env, timeout=60, **quiet)
    subprocess.run(["wineserver", "-p"], env=server_env, timeout=60, **quiet)
    # The system processes (services and the like) start with the first command and live as long as
    # the server: that command's output must not be the test's either.
    subprocess.run([wine_run, "reg", "query", f"{ROOT}\\CLSID"], env=env, cwd=work, timeout=120, **quiet)
    # Another server's keys under AppID and CLSID.
    wine("reg", "add", f"{ROOT}\\CLSID\\{OTHER}", "/ve", "/d", "Other Class", "/f")
    wine("reg", "add", f"{ROOT}\\CLSID\\{OTHER}\\InprocServer32", "/ve", "/d", "other.dll", "/f")
    wine("reg", "add", f"{ROOT}\\AppID\\{OTHER}", "/ve", "/d", "Other", "/f")
    windows_module = subprocess.run(["winepath", "-w", module], env=dict(server_env, WINEDEBUG="-all"),
                                    capture_output=True, text=True).stdout.strip()
    check("'" in windows_module, f"the module's Windows path {windows_module!r} has no quote")

    S = "REG_SZ"
    expected = {
        f"AppID\\{APPID}": {f"AppID\\{APPID}": {"(Default)": (S, "ZepQuickTimeFile"),
                                             "DllSurrogate": (S, "")}},
        "AppID\\ZepQuickTimeFile.DLL": {"AppID\\ZepQuickTimeFile.DLL": {"AppID": (S, APPID)}},
        "ZepQuickTimeFile.QuickTimeFile.1": {
            "ZepQuickTimeFile.QuickTimeFile.1": {"(Default)": (S, "QuickTimeFile Class")},
            "ZepQuickTimeFile.QuickTimeFile.1\\CLSID": {"(Default)": (S, CLSID)},
        },
        "ZepQuickTimeFile.QuickTimeFile": {
            "ZepQuickTimeFile.QuickTimeFile": {"(Default)": (S, "QuickTimeFile Class")},
            "ZepQuickTimeFile.QuickTimeFile\\CLSID": {"(Default)": (S, CLSID)},
            "ZepQuickTimeFile.QuickTimeFile\\CurVer": {"(Default)": (S, "ZepQuickTimeFile.QuickTimeFile.1")},
        },
        f"CLSID\\{CLSID}": {
            f"CLSID\\{CLSID}": {"(Default)": (S, "QuickTimeFile Class"), "AppID": (S, APPID)},
            f"CLSID\\{CLSID}\\ProgID": {"(Default)": (S, "ZepQuickTimeFile.QuickTimeFile.1")},
            f"CLSID\\{CLSID}\\VersionIndependentProgID": {"(Default)": (S, "ZepQuickTimeFile.QuickTimeFile")},
            f"CLSID\\{CLSID}\\Programmable": {},
            f"CLSID\\{CLSID}\\InprocServer32": {"(Default)": (S, windows_module),
                                                "ThreadingModel": (S, "Apartment")},
            f"CLSID\\{CLSID}\\TypeLib": {"(Default)": (S, LIBID)},
        },
    }


    def export_all(tag):
        texts = []
        for i, key in enumerate(expected):
            path = os.path.join(work, f"{tag}{i}.reg")
            wine("reg", "export", f"{ROOT}\\{key}", path, "/y")
            texts.append(open(path, "rb").read() if os.path.exists(path) else b"")
        return texts


    def other_server_intact():
        check(query(f"CLSID\\{OTHER}") == {
            f"CLSID\\{OTHER}": {"(Default)": (S, "Other Class")},
            f"CLSID\\{OTHER}\\InprocServer32": {"(Default)": (S, "other.dll")}},
            "another server's CLSID keys changed")
        check(query(f"AppID\\{OTHER}") == {f"AppID\\{OTHER}": {"(Default)": (S, "Other")}},
              "another server's AppID key changed")


    wine("regsvr32", "/s", module)
    for key, tree in expected.items():
        found = query(key)
        check(found == tree, f"after registering, {key} holds {found}, not {tree}")
    helpdir = query(f"TypeLib\\{LIBID}\\1.0\\HELPDIR") or {}
    check(helpdir.get(f"TypeLib\\{LIBID}\\1.0\\HELPDIR", {}).get("(Default)", ("", ""))[1].rstrip("\\")
          == windows_module.rsplit("\\", 1)[0],
          f"the type library is not registered with the module's folder as help folder: {helpdir}")
    # The neutral-locale entry beside the library's own, which COM's marshaller looks up.
    neutral = query(f"TypeLib\\{LIBID}\\1.0\\0") or {}
    check(any(values.get("(Default)", ("", ""))[1] == windows_module for values in neutral.values()),
          f"the type library has no neutral-locale entry naming the module: {neutral}")
    other_server_intact()
    first = export_all("first")
    check(all(first), "reg export wrote nothing for some key")

    # A stale subkey under the class key goes when registering again: the class key is re-created.
    wine("reg", "add", f"{ROOT}\\CLSID\\{CLSID}\\Stale", "/ve", "/d", "x", "/f")
    wine("regsvr32", "/s", module)
    check(export_all("second") == first, "registering twice does not leave an identical export")
    check(query(f"CLSID\\{CLSID}\\Stale") is None, "registering again kept a stale subkey of the class")

    wine("regsvr32", "/u", "/s", module)
    for key in expected:
        check(query(key) is None, f"after unregistering, {key} is still there")
    check(query(f"TypeLib\\{LIBID}") is None, "the type library's registration is still there")
    check(query(f"Interface\\{IID}") is None, "IQuickTimeFile's interface key is still there")
    check(query("AppID") is not None and query("CLSID") is not None, "AppID or CLSID itself was deleted")
    other_server_intact()

    # For the current user only (regsvr32 /n /i:user): the same keys and values under
    # HKEY_CURRENT_USER\Software\Classes, the type library's too, and nothing machine-wide.
    wine("regsvr32", "/s", "/n", "/i:user", module)
    for key, tree in expected.items():
        found = query(key, USER)
        check(found == tree, f"after registering for the user, {key} holds {found}, not {tree}")
        check(query(key, MACHINE) is None, f"registering for the user wrote {key} machine-wide")
    check(query(f"TypeLib\\{LIBID}", USER) is not None,
          "registering for the user left out the type library")
    check(query(f"TypeLib\\{LIBID}", MACHINE) is None,
          "registering for the user registered the type library machine-wide")
    wine("regsvr32", "/u", "/s", "/n", "/i:user", module)
    for key in list(expected) + [f"TypeLib\\{LIBID}", f"Interface\\{IID}"]:
        check(query(key, USER) is None, f"after unregistering for the user, {key} is still there")
    r = wine("regsvr32", "/s", "/n", "/i:everyone", module, ok=False)
    check(r.returncode != 0, "regsvr32 /n /i:everyone succeeded")
    other_server_intact()

finally:
    # The persistent server and every Wine process of the prefix end with the test, whatever
    # happened, before it returns.
    subprocess.run([wine_stop, env["ZEP_WINEPREFIX"]], timeout=120, **quiet)
if failures:
    print(f"{len(failures)} registration checks failed")
    sys.exit(1)
print("registration: all checks passed")
