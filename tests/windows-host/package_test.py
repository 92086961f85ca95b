#!/usr/bin/env python3
"""scripts/package on the finished Windows build: the zip holds the three modules as built,
zepqt.exe, the examples, register.cmd and unregister.cmd (CRLF line ends, registering the codec
components before the server) and a README that names how to register and call the component.

Usage: package_test.py SOURCE_DIR BUILD_DIR"""
import os
import subprocess
import sys
import zipfile

source, build = sys.argv[1:3]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


r = subprocess.run([os.path.join(source, "scripts", "package"), "--no-build", build],
                   capture_output=True, text=True)
check(r.returncode == 0, f"scripts/package exited {r.returncode}: {r.stderr.strip()}")
path = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else ""
check(path.endswith("ZepQuickTimeFile-1.6.6.873-win32.zip") and os.path.exists(path),
      f"no zip reported: {r.stdout!r}")
if os.path.exists(path):
    with zipfile.ZipFile(path) as z:
        names = {n.split("/", 1)[1] for n in z.namelist() if "/" in n and not n.endswith("/")}
        wanted = {"ZepQuickTimeFile.dll", "ZepCodecComponents.dll", "ZepQtServices.qts", "zepqt.exe",
                  "examples/movie_info.js", "examples/movie_info.vbs", "register.cmd",
                  "unregister.cmd", "README.txt", "IQuickTimeFile.md"}
        check(names == wanted, f"the zip holds {sorted(names)}, not {sorted(wanted)}")
        root = z.namelist()[0].split("/", 1)[0]
        for module in ("ZepQuickTimeFile.dll", "ZepCodecComponents.dll", "ZepQtServices.qts", "zepqt.exe"):
            packed = z.read(f"{root}/{module}") if module in names else b""
            check(packed == open(os.path.join(build, "bin", module), "rb").read(),
                  f"{module} in the zip is not the one built")
        if "register.cmd" in names:
            text = z.read(f"{root}/register.cmd").decode()
            check("\r\n" in text and "\n" not in text.replace("\r\n", ""), "register.cmd lacks CRLF line ends")
            check(text.find("ZepCodecComponents.dll") < text.find("ZepQuickTimeFile.dll"),
                  "register.cmd does not register the codec components first")
        if "README.txt" in names:
            readme = z.read(f"{root}/README.txt").decode()
            for needle in ("register.cmd", "CreateObject", "tlbimp", "CoCreateInstance", "cscript"):
                check(needle in readme, f"README.txt does not mention {needle}")
if failures:
    sys.exit(1)
print("package: all checks passed")
