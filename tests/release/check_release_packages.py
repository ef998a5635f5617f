#!/usr/bin/env python3
"""Checks of a release's files for check_release.sh.

tamper-version DLL VERSION OUTPUT
    Writes OUTPUT, DLL with one character of the version resource's
    FileVersion string changed, to show that the signature covers it.
packages SOURCE_DIR OUT VERSION WORK
    Reads each ecosystem's package in OUT as its tools take it: the NuGet
    package's nuspec, layout, targets and (on mono) its assembly's P/Invoke
    declarations; the wheels installed by pip for their platforms; the jar's
    classes and DLLs loaded on this machine's JVM with Debian's JNA; the npm
    tarball's layout. Each must carry the DLLs of the ZIPs, byte for byte.
"""

import json
import os
import subprocess
import sys
import tarfile
import xml.etree.ElementTree as ElementTree
import zipfile

DLL = "tekvo_DLL.dll"
JNA_JAR = "/usr/share/java/jna.jar"
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def step(text):
    print("check_release:", text, flush=True)


def run(*command, cwd=None):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit(f"check_release: {' '.join(command)} fails:\n{result.stdout}")
    return result.stdout


def tamper_version(dll, version, output):
    data = bytearray(open(dll, "rb").read())
    # The value of FileVersion, in UTF-16, follows its key.
    key = "FileVersion".encode("utf-16-le")
    start = data.index(key)
    value = data.index(version.encode("utf-16-le"), start)
    data[value] = ord("9")
    open(output, "wb").write(bytes(data))


def zip_dlls(out, version):
    dlls = {}
    for arch in ("win32", "win64"):
        with zipfile.ZipFile(os.path.join(out, f"tekvo_DLL-{version}-{arch}.zip")) as archive:
            dlls[arch] = archive.read(f"tekvo_DLL-{version}-{arch}/{DLL}")
    return dlls


def check_nuget(source_dir, out, version, dlls, work):
    path = os.path.join(out, f"Tekvo.Dll.{version}.nupkg")
    with zipfile.ZipFile(path) as package:
        names = sorted(package.namelist())
        expect(names == sorted(["[Content_Types].xml", "_rels/.rels", "Tekvo.Dll.nuspec", "build/Tekvo.Dll.targets",
                                "lib/net462/Tekvo.dll", f"runtimes/win-x86/native/{DLL}",
                                f"runtimes/win-x64/native/{DLL}"]), f"the NuGet package holds {names}")
        expect(package.read(f"runtimes/win-x86/native/{DLL}") == dlls["win32"], "runtimes/win-x86 is not the win32 DLL")
        expect(package.read(f"runtimes/win-x64/native/{DLL}") == dlls["win64"], "runtimes/win-x64 is not the win64 DLL")
        nuspec = ElementTree.fromstring(package.read("Tekvo.Dll.nuspec"))
        targets = ElementTree.fromstring(package.read("build/Tekvo.Dll.targets"))
        rels = package.read("_rels/.rels").decode()
        os.makedirs(work, exist_ok=True)
        assembly = os.path.join(work, "Tekvo.dll")
        open(assembly, "wb").write(package.read("lib/net462/Tekvo.dll"))
    expect('Target="/Tekvo.Dll.nuspec"' in rels, "_rels/.rels does not name the nuspec")

    ns = {"n": "http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd"}
    field = lambda name: nuspec.findtext(f"n:metadata/n:{name}", namespaces=ns)
    expect(field("id") == "Tekvo.Dll", f"the nuspec's id is {field('id')}")
    expect(field("version") == version, f"the nuspec's version is {field('version')}")
    expect(field("license") == "MIT", f"the nuspec's licence is {field('license')}")
    expect(bool(field("authors")) and bool(field("description")), "the nuspec lacks authors or a description")
    group = nuspec.find("n:metadata/n:dependencies/n:group", ns)
    expect(group is not None and group.get("targetFramework") == ".NETFramework4.6.2",
           "the nuspec names no .NETFramework4.6.2 group for lib/net462")

    # The targets file: the DLL of PlatformTarget x86 or x64, copied beside a
    # .NET Framework program; any other platform warns.
    ms = "{http://schemas.microsoft.com/developer/msbuild/2003}"
    platforms = {element.get("Condition"): element.text for element in targets.iter(ms + "TekvoDllPlatform")}
    expect(platforms == {"'$(PlatformTarget)' == 'x86'": "win-x86", "'$(PlatformTarget)' == 'x64'": "win-x64"},
           f"the targets file maps the platforms so: {platforms}")
    copies = [(group.get("Condition"), item) for group in targets.iter(ms + "ItemGroup") for item in group]
    expect(len(copies) == 1, "the targets file does not copy one DLL")
    condition, item = copies[0]
    expect("'$(TargetFrameworkIdentifier)' == '.NETFramework'" in condition and "'$(TekvoDllPlatform)' != ''" in condition,
           f"the copy's condition is {condition}")
    expect(item.get("Include").endswith(r"..\runtimes\$(TekvoDllPlatform)\native\tekvo_DLL.dll"),
           f"the targets file copies {item.get('Include')}")
    expect(item.findtext(ms + "Link") == DLL and item.findtext(ms + "CopyToOutputDirectory") == "PreserveNewest",
           "the DLL is not copied as tekvo_DLL.dll beside the program")
    warnings = [target.get("Condition") for target in targets.iter(ms + "Target") if target.find(ms + "Warning") is not None]
    expect(warnings == ["'$(TargetFrameworkIdentifier)' == '.NETFramework' And '$(TekvoDllPlatform)' == ''"],
           f"the targets file warns under {warnings}")

    # The assembly's declarations, by reflection on mono, against the
    # operations and the export table, as the binding's own test holds them.
    tables = os.path.join(work, "tables.cmake")
    open(tables, "w").write(
        'cmake_minimum_required(VERSION 3.25)\n'
        f'include("{source_dir}/tests/bindings/binding_tables.cmake")\n'
        f'tekvo_write_operations("{source_dir}" "{work}/operations.txt")\n'
        f'tekvo_write_export_names(i686-w64-mingw32-objdump "{work}/win32.dll" "{work}/exports.txt")\n')
    open(os.path.join(work, "win32.dll"), "wb").write(dlls["win32"])
    run("cmake", "-P", tables)
    run("mcs", "-warn:4", "-warnaserror+", "-out:" + os.path.join(work, "check_declarations.exe"),
        os.path.join(source_dir, "tests/bindings/csharp/check_declarations.cs"))
    run("mono", os.path.join(work, "check_declarations.exe"), assembly, os.path.join(work, "operations.txt"),
        os.path.join(work, "exports.txt"))
    step(f"NuGet: {os.path.basename(path)}: nuspec, layout, targets and the assembly's declarations")


def check_wheels(out, version, dlls, work):
    for arch, platform in (("win32", "win32"), ("win64", "win_amd64")):
        wheel = os.path.join(out, f"tekvo_dll-{version}-py3-none-{platform}.whl")
        target = os.path.join(work, platform)
        # Debian's pip, as an integrator on Linux fetches a wheel for a
        # Windows host.
        run("/usr/bin/python3", "-m", "pip", "install", "--quiet", "--no-index", "--no-compile", "--target", target,
            "--platform", platform, "--only-binary=:all:", "--no-deps", wheel)
        files = sorted(os.path.relpath(os.path.join(root, name), target)
                       for root, _, names in os.walk(target) for name in names)
        dist_info = f"tekvo_dll-{version}.dist-info"
        # pip adds INSTALLER, REQUESTED and direct_url.json to what the wheel holds.
        expected = sorted([DLL, "tekvo_dll.py"] + [f"{dist_info}/{name}" for name in (
            "INSTALLER", "LICENSE", "METADATA", "RECORD", "REQUESTED", "WHEEL", "direct_url.json")])
        expect(files == expected, f"pip installs the {platform} wheel as {files}")
        expect(open(os.path.join(target, DLL), "rb").read() == dlls[arch],
               f"the {platform} wheel's DLL is not the {arch} ZIP's")
        # A wheel of the other bitness is refused.
        other = "win_amd64" if platform == "win32" else "win32"
        refused = subprocess.run(["/usr/bin/python3", "-m", "pip", "install", "--quiet", "--no-index", "--target",
                                  os.path.join(work, "refused"), "--platform", other, "--only-binary=:all:",
                                  "--no-deps", wheel], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        expect(refused.returncode != 0, f"pip installs the {platform} wheel for {other}")
        step(f"Python: pip installs {os.path.basename(wheel)} for {platform} only, the DLL beside the module")


def check_jar(source_dir, out, version, dlls, work):
    jar = os.path.join(out, f"tekvo-dll-{version}.jar")
    with zipfile.ZipFile(jar) as archive:
        names = archive.namelist()
    expect(names[0] == "META-INF/MANIFEST.MF", "the jar does not start with its manifest")
    expect(f"win32-x86/{DLL}" in names and f"win32-x86-64/{DLL}" in names, f"the jar holds {names}")
    expect("tekvo/Tekvo.class" in names, "the jar holds no tekvo/Tekvo.class")
    checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "CheckJar.java")
    os.makedirs(work, exist_ok=True)
    for arch in ("win32", "win64"):
        open(os.path.join(work, arch + ".dll"), "wb").write(dlls[arch])
    print(run("java", "-cp", f"{jar}:{JNA_JAR}", checker, os.path.join(work, "win32.dll"),
              os.path.join(work, "win64.dll")), end="")
    step(f"Java: {os.path.basename(jar)}: the classes load, and JNA's resource paths hold both DLLs")


def check_npm(out, version, dlls):
    path = os.path.join(out, f"tekvo-dll-{version}.tgz")
    with tarfile.open(path) as tarball:
        names = sorted(tarball.getnames())
        manifest = json.load(tarball.extractfile("package/package.json"))
        expect(tarball.extractfile(f"package/win32-ia32/{DLL}").read() == dlls["win32"], "win32-ia32 is not the win32 DLL")
        expect(tarball.extractfile(f"package/win32-x64/{DLL}").read() == dlls["win64"], "win32-x64 is not the win64 DLL")
    expected = sorted(f"package/{name}" for name in ("LICENSE", "README.md", "index.d.ts", "index.js", "package.json",
                                                      f"win32-ia32/{DLL}", f"win32-x64/{DLL}"))
    expect(names == expected, f"the npm tarball holds {names}")
    expect(manifest["name"] == "tekvo-dll" and manifest["version"] == version, "the npm package's name or version")
    step(f"npm: {os.path.basename(path)} holds both DLLs")


def main():
    if sys.argv[1] == "tamper-version":
        tamper_version(*sys.argv[2:5])
        return
    source_dir, out, version, work = sys.argv[2:6]
    dlls = zip_dlls(out, version)
    check_npm(out, version, dlls)
    check_nuget(source_dir, out, version, dlls, os.path.join(work, "nuget"))
    check_wheels(out, version, dlls, os.path.join(work, "wheels"))
    check_jar(source_dir, out, version, dlls, os.path.join(work, "jar"))
    if failures:
        sys.exit("check_release: " + "\ncheck_release: ".join(failures))


if __name__ == "__main__":
    main()
