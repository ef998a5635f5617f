#!/usr/bin/env python3
"""Makes the release's packages for each host ecosystem from its two ZIPs, so
that they carry the very DLLs of the ZIPs (signed, where the release is):

  tekvo-dll-<version>.tgz                    npm, win32-ia32/ and win32-x64/
  Tekvo.Dll.<version>.nupkg                  NuGet, runtimes/win-x86|win-x64/native/
  tekvo_dll-<version>-py3-none-win32.whl     Python, the DLL beside the module
  tekvo_dll-<version>-py3-none-win_amd64.whl
  tekvo-dll-<version>.jar                    Java, win32-x86/ and win32-x86-64/ for JNA

Every archive holds its entries in a fixed order, with the time
SOURCE_DATE_EPOCH and fixed permissions, so that the same ZIPs give the same
bytes. The npm tarball is npm's own (`npm pack`), which writes a fixed time.

Usage: SOURCE_DATE_EPOCH=<seconds> ecosystem_packages.py SOURCE_DIR OUT VERSION
  OUT holds tekvo_DLL-<version>-win32.zip and -win64.zip; mcs, javac and npm
  are on the PATH, and Debian's JNA is /usr/share/java/jna.jar.
"""

import base64
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

JNA_JAR = "/usr/share/java/jna.jar"
DLL = "tekvo_DLL.dll"
DESCRIPTION = "The ten query operations of tekvo_DLL.dll for hosts on Windows"
# Each bitness: the ZIP's architecture, npm's, NuGet's runtime, the wheel's
# platform tag, and JNA's resource prefix.
BITNESSES = (
    {"zip": "win32", "npm": "win32-ia32", "nuget": "win-x86", "wheel": "win32", "jna": "win32-x86"},
    {"zip": "win64", "npm": "win32-x64", "nuget": "win-x64", "wheel": "win_amd64", "jna": "win32-x86-64"},
)


def zip_time():
    # A ZIP time starts in 1980 and is local time without a zone: UTC here.
    seconds = max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800)
    return time.gmtime(seconds)[:6]


def write_zip(path, entries):
    """Writes the ZIP PATH of ENTRIES, (name, bytes) pairs, in their order."""
    stamp = zip_time()
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            archive.writestr(info, data)


def read_zip(path):
    """Returns the files of the ZIP PATH by their names below its top folder."""
    with zipfile.ZipFile(path) as archive:
        return {name.split("/", 1)[1]: archive.read(name) for name in archive.namelist() if not name.endswith("/")}


def run(*command, cwd=None):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def npm_package(packages, out, version, work):
    stage = os.path.join(work, "npm")
    win32 = packages["win32"]
    for name in ("package.json", "index.js", "index.d.ts", "README.md"):
        write_file(os.path.join(stage, name), win32["bindings/node/" + name])
    write_file(os.path.join(stage, "LICENSE"), win32["LICENSE"])
    manifest = json.loads(win32["bindings/node/package.json"])
    # load() takes the DLL of the process's bitness from beside the package.
    for bitness in BITNESSES:
        write_file(os.path.join(stage, bitness["npm"], DLL), packages[bitness["zip"]][DLL])
        if bitness["npm"] + "/" not in manifest["files"]:
            manifest["files"].append(bitness["npm"] + "/")
    write_file(os.path.join(stage, "package.json"), (json.dumps(manifest, indent=2, ensure_ascii=False) + "\n").encode())
    if manifest["version"] != version:
        sys.exit(f"ecosystem_packages: bindings/node/package.json is version {manifest['version']}, not {version}")
    run("npm", "pack", "--silent", "--ignore-scripts", "--offline", "--pack-destination", out, stage)


def nuget_package(source_dir, packages, out, version, work):
    package_id = "Tekvo.Dll"
    assembly = os.path.join(work, "Tekvo.dll")
    # mono's compiler builds for the .NET Framework 4.x profile: net462 is the
    # oldest framework the package names.
    run("mcs", "-target:library", "-optimize+", "-deterministic", "-warn:4", "-warnaserror+", "-out:" + assembly,
        os.path.join(source_dir, "bindings/csharp/Tekvo.cs"))
    fix_module_id(assembly)
    nuspec = f"""<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd">
  <metadata>
    <id>{package_id}</id>
    <version>{version}</version>
    <authors>the tekvo_DLL developers</authors>
    <description>{DESCRIPTION}: the C# binding, and the 32-bit and 64-bit DLL. Build the host for x86 or x64, not AnyCPU.</description>
    <license type="expression">MIT</license>
    <tags>native win-x86 win-x64</tags>
    <dependencies>
      <group targetFramework=".NETFramework4.6.2" />
    </dependencies>
  </metadata>
</package>
"""
    targets = """<?xml version="1.0" encoding="utf-8"?>
<!-- A .NET Framework project does not use runtimes/: this copies the DLL of the
     project's platform beside its program. A .NET project takes it from
     runtimes/ by its runtime identifier. -->
<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <TekvoDllPlatform Condition="'$(PlatformTarget)' == 'x86'">win-x86</TekvoDllPlatform>
    <TekvoDllPlatform Condition="'$(PlatformTarget)' == 'x64'">win-x64</TekvoDllPlatform>
  </PropertyGroup>
  <ItemGroup Condition="'$(TargetFrameworkIdentifier)' == '.NETFramework' And '$(TekvoDllPlatform)' != ''">
    <None Include="$(MSBuildThisFileDirectory)..\\runtimes\\$(TekvoDllPlatform)\\native\\tekvo_DLL.dll">
      <Link>tekvo_DLL.dll</Link>
      <CopyToOutputDirectory>PreserveNewest</CopyToOutputDirectory>
      <Visible>false</Visible>
    </None>
  </ItemGroup>
  <Target Name="TekvoDllPlatformCheck" BeforeTargets="Build"
          Condition="'$(TargetFrameworkIdentifier)' == '.NETFramework' And '$(TekvoDllPlatform)' == ''">
    <Warning Text="tekvo_DLL.dll is 32-bit or 64-bit: build for x86 or x64 (PlatformTarget), not $(PlatformTarget), so that the DLL of that bitness is copied beside the program." />
  </Target>
</Project>
"""
    content_types = """<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
  <Default Extension="targets" ContentType="application/octet" />
  <Default Extension="md" ContentType="application/octet" />
</Types>
"""
    rels = f"""<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/{package_id}.nuspec" Id="R0" />
</Relationships>
"""
    entries = [
        ("[Content_Types].xml", content_types.encode()),
        ("_rels/.rels", rels.encode()),
        (package_id + ".nuspec", nuspec.encode()),
        ("build/" + package_id + ".targets", targets.encode()),
        ("lib/net462/Tekvo.dll", read_file(assembly)),
    ]
    entries += [(f"runtimes/{b['nuget']}/native/{DLL}", packages[b["zip"]][DLL]) for b in BITNESSES]
    write_zip(os.path.join(out, f"{package_id}.{version}.nupkg"), entries)


def fix_module_id(path):
    """Sets the assembly's module id, which mcs draws at random, to a hash of
    the rest of the assembly: the #GUID stream of its metadata holds it."""
    data = bytearray(read_file(path))
    root = data.index(b"BSJB")
    version_length = int.from_bytes(data[root + 12:root + 16], "little")
    position = root + 16 + version_length + 2
    streams = int.from_bytes(data[position:position + 2], "little")
    position += 2
    for _ in range(streams):
        offset = int.from_bytes(data[position:position + 4], "little")
        end = data.index(b"\0", position + 8)
        name = bytes(data[position + 8:end])
        position = (end + 4) & ~3
        if name == b"#GUID":
            guid = root + offset
            data[guid:guid + 16] = bytes(16)
            data[guid:guid + 16] = hashlib.sha256(data).digest()[:16]
            write_file(path, bytes(data))
            return
    sys.exit(f"ecosystem_packages: {path} has no #GUID stream")


def record_hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"sha256={digest},{len(data)}"


def wheels(packages, out, version):
    dist_info = f"tekvo_dll-{version}.dist-info"
    metadata = f"""Metadata-Version: 2.1
Name: tekvo-dll
Version: {version}
Summary: {DESCRIPTION}, over ctypes
License: MIT
Requires-Python: >=3.6
Classifier: Operating System :: Microsoft :: Windows

tekvo_dll.load() takes the tekvo_DLL.dll beside the module, of the interpreter's bitness.
"""
    for bitness in BITNESSES:
        files = packages[bitness["zip"]]
        tag = "py3-none-" + bitness["wheel"]
        wheel = f"Wheel-Version: 1.0\nGenerator: tekvo_DLL ecosystem_packages.py\nRoot-Is-Purelib: false\nTag: {tag}\n"
        entries = [
            ("tekvo_dll.py", files["bindings/python/tekvo_dll.py"]),
            (DLL, files[DLL]),
            (dist_info + "/METADATA", metadata.encode()),
            (dist_info + "/WHEEL", wheel.encode()),
            (dist_info + "/LICENSE", files["LICENSE"]),
        ]
        record = "".join(f"{name},{record_hash(data)}\n" for name, data in entries) + f"{dist_info}/RECORD,,\n"
        entries.append((dist_info + "/RECORD", record.encode()))
        write_zip(os.path.join(out, f"tekvo_dll-{version}-{tag}.whl"), entries)


def jar(packages, out, version, work):
    classes = os.path.join(work, "classes")
    sources = os.path.join(work, "java")
    for name, data in packages["win32"].items():
        if name.startswith("bindings/java/") and name.endswith(".java"):
            write_file(os.path.join(sources, name), data)
    java_files = sorted(os.path.join(root, name) for root, _, names in os.walk(sources) for name in names)
    run("javac", "--release", "8", "-nowarn", "-cp", JNA_JAR, "-d", classes, *java_files)
    entries = [("META-INF/MANIFEST.MF", f"Manifest-Version: 1.0\r\nImplementation-Title: tekvo-dll\r\n"
                                        f"Implementation-Version: {version}\r\n\r\n".encode())]
    class_files = sorted(os.path.relpath(os.path.join(root, name), classes).replace(os.sep, "/")
                         for root, _, names in os.walk(classes) for name in names)
    entries += [(name, read_file(os.path.join(classes, name))) for name in class_files]
    # JNA's Native.load looks for the library under its platform's prefix on
    # the class path.
    entries += [(f"{b['jna']}/{DLL}", packages[b["zip"]][DLL]) for b in BITNESSES]
    write_zip(os.path.join(out, f"tekvo-dll-{version}.jar"), entries)


def read_file(path):
    with open(path, "rb") as file:
        return file.read()


def write_file(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)
    os.chmod(path, 0o644)


def main():
    source_dir, out, version = sys.argv[1:4]
    packages = {b["zip"]: read_zip(os.path.join(out, f"tekvo_DLL-{version}-{b['zip']}.zip")) for b in BITNESSES}
    work = tempfile.mkdtemp()
    try:
        npm_package(packages, out, version, work)
        nuget_package(source_dir, packages, out, version, work)
        wheels(packages, out, version)
        jar(packages, out, version, work)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
