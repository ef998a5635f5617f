#!/usr/bin/env python3
"""Follows the release ZIP's README.md as an integrator does: unpacked in a
folder whose path holds a blank and Chinese, every fenced command runs there
as written, the `cmd` blocks in Wine's cmd.exe and the `sh` blocks in sh, one
after the other in the README's order. A block that needs a tool this machine
lacks (a Windows compiler, a Windows Python, Java or npm) is checked as far as
it can be: every file it names must be in the package, or made by an earlier
block. The README's title must name the package's bitness, and each program
must print the stand-in's answer as the README says.

Usage: check_package_readme.py ARCHIVE PACKAGE BITS WORK WINE_RUN WINEPREFIX ANSWER
  ANSWER: a regular expression of one call's line; WINE_RUN: cmake/wine-run.sh.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import zipfile

JNA_JAR = "/usr/share/java/jna.jar"

# Why a block cannot run here, by its language and name. Every other block runs.
CANNOT_RUN = {
    ("cmd", "check-contents"): "Wine's certutil and findstr are stubs that print nothing",
    ("cmd", "check-signature"): "Wine has no PowerShell that checks Authenticode signatures",
    ("cmd", "build-examples"): "no MinGW-w64 gcc for Windows under Wine (the sh form builds the examples)",
    ("cmd", "build-examples-msvc"): "no MSVC here",
    ("cmd", "csharp"): "no .NET Framework csc here, and a .NET program does not run under this Wine",
    ("cmd", "python"): "no Windows Python here",
    ("cmd", "pascal"): "no Delphi or Free Pascal for Windows here",
    ("sh", "pascal"): "no Free Pascal cross compiler for Windows on the PATH (the pascal_binding test builds one)",
    ("cmd", "java"): "no Windows Java here",
    ("cmd", "node"): "no npm for Windows here",
    ("cmd", "cmake-example"): "no Visual Studio or CMake for Windows here",
    ("sh", "cmake-example"): "the cmake_package test runs it, and the example it builds",
}
# The tools a sh block needs; a missing one skips it, saying so.
TOOLS = {"csharp": "mcs", "java": "javac", "node": "npm", "check-contents": "sha256sum"}

failures = []
skipped = []


def fail(text):
    failures.append(text)
    print("FAIL:", text, flush=True)


def blocks_of(readme):
    """Returns each fenced block of README as (language, name, lines)."""
    blocks = []
    lines = readme.split("\n")
    index = 0
    while index < len(lines):
        fence = re.match(r"^( *)```(.*)$", lines[index])
        index += 1
        if not fence:
            continue
        indent, info = len(fence.group(1)), fence.group(2).split()
        body = []
        while not re.match(r"^ *```$", lines[index]):
            body.append(lines[index][indent:])
            index += 1
        index += 1
        if len(info) != 2 or info[0] not in ("cmd", "sh"):
            fail(f"the README fences a block as \"```{' '.join(info)}\", not as \"```cmd NAME\" or \"```sh NAME\"")
            continue
        blocks.append((info[0], info[1], body))
    return blocks


def named_files(lines, language):
    """Yields, for each line of a block, the files that its words name, as
    paths relative to the folder the block starts in (after its cd lines)."""
    directory = ""
    for line in lines:
        words = [word.strip('"') for word in line.split()]
        if words[:1] == ["cd"]:
            directory = os.path.normpath(os.path.join(directory, words[1].replace("\\", "/")))
            continue
        for word in words[1:]:
            word = re.sub(r"^(-I|-Fu|-U|-out:|-o|-Fe|-D[A-Za-z_.]+=)", "", word)
            if re.search(r"[%$<>]", word):
                continue
            for part in word.split(";"):
                part = part.replace("\\", "/") if language == "cmd" else part
                if re.search(r"\.(c|cpp|h|hpp|cs|dpr|pas|java|py|js|a|lib|dll|jar)$", part) or part.startswith("bindings/"):
                    yield line, os.path.normpath(os.path.join(directory, part))


def check_named_files(root, language, name, lines):
    for line, path in named_files(lines, language):
        # A file the block itself makes (the programs, the jar of the reader)
        # need not be there yet.
        if re.search(r"(^|/)(query_example|QueryExample|query_example_cpp)\.exe$", path):
            continue
        if not glob.glob(os.path.join(root, path)):
            fail(f"the {language} block {name} names {path}, which is not in the package: {line}")


def run_cmd(root, name, lines, wine_run, prefix):
    # Each line as the README has it, stopped at the first that fails.
    script = ["@echo off"]
    for line in lines:
        script += [line, "if errorlevel 1 exit /b 1"]
    path = os.path.join(os.path.dirname(os.path.dirname(root)), f"{name}.cmd")
    with open(path, "w", newline="\r\n") as file:
        file.write("\n".join(script) + "\n")
    windows_path = "Z:" + path.replace("/", "\\")
    return subprocess.run([wine_run, prefix, "cmd", "/c", windows_path], cwd=root,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def run_sh(root, name, lines, wine_run, prefix):
    script = f'wine() {{ "{wine_run}" "{prefix}" "$@"; }}\n' + "\n".join(lines) + "\n"
    path = os.path.join(os.path.dirname(os.path.dirname(root)), f"{name}.sh")
    with open(path, "w") as file:
        file.write(script)
    return subprocess.run(["sh", "-e", path], cwd=root, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def check_output(language, name, output, root, answer):
    lines = [line for line in output.replace("\r", "").split("\n") if line]
    expected_calls = {"try-call": 1, "run-examples": 3}.get(name)
    if expected_calls is not None:
        # tekvo_query prints one line a call, and the call's cause on standard
        # error; the C example calls the export and its stdcall twin, the C++
        # one calls once.
        causes = [line for line in lines if line.startswith('{"status": ')]
        answers = [line for line in lines if not line.startswith('{"status": ')]
        expected_causes = 1 if name == "try-call" else 0
        if len(answers) != expected_calls or not all(re.match(answer, line + "\n") for line in answers):
            fail(f"the {language} block {name} prints {lines}, not {expected_calls} answer lines")
        if len(causes) != expected_causes or not all('"cause": "answer"' in line for line in causes):
            fail(f"the {language} block {name} prints {causes}, not {expected_causes} cause line of an answer")
    elif name == "check-setup":
        if not lines or any(line.startswith("problem") for line in lines) or not any(line.startswith("ok") for line in lines):
            fail(f"tekvo_query --check in try finds problems:\n{output}")
    elif name == "explain":
        if not any(re.match(r"answer: +line 1, ", line) for line in lines) or os.path.exists(
                os.path.join(root, "try", "data", "temp.log")):
            fail(f"the {language} block explain does not explain the captured file and delete it:\n{output}")
    elif name == "csharp":
        if not os.path.exists(os.path.join(root, "QueryExample.exe")):
            fail("the sh block csharp builds no QueryExample.exe")
    elif name == "java":
        if not os.path.exists(os.path.join(root, "classes", "tekvo", "Tekvo.class")):
            fail("the sh block java compiles no classes/tekvo/Tekvo.class")
    elif name == "node":
        if not glob.glob(os.path.join(root, "tekvo-dll-*.tgz")):
            fail("the sh block node packs no tekvo-dll-<version>.tgz")


def main():
    archive, package, bits, work, wine_run, prefix, answer = sys.argv[1:8]
    shutil.rmtree(work, ignore_errors=True)
    folder = os.path.join(work, "工作 目录")
    os.makedirs(folder)
    with zipfile.ZipFile(archive) as zip_file:
        zip_file.extractall(folder)
    root = os.path.join(folder, package)
    for path, _, names in os.walk(root):
        for name in names:
            if name.endswith(".exe"):
                os.chmod(os.path.join(path, name), 0o755)
    readme = open(os.path.join(root, "README.md"), encoding="utf-8").read()
    title = readme.split("\n", 1)[0]
    if not title.endswith(f" for {bits}-bit Windows hosts"):
        fail(f"the README of {package} starts \"{title}\", not with its {bits}-bit DLL")

    # The reader puts JNA's jar in the folder, as the README asks.
    shutil.copy(JNA_JAR, os.path.join(root, "jna.jar"))
    os.environ["LC_ALL"] = "C.UTF-8"
    os.environ["npm_config_offline"] = "true"
    for language, name, lines in blocks_of(readme):
        reason = CANNOT_RUN.get((language, name))
        tool = TOOLS.get(name)
        if reason is None and language == "sh" and tool and shutil.which(tool) is None:
            reason = f"no {tool} on this machine"
        if reason:
            check_named_files(root, language, name, lines)
            skipped.append(f"{language} {name}: {reason}")
            continue
        run = run_cmd if language == "cmd" else run_sh
        result = run(root, name, lines, wine_run, prefix)
        output = result.stdout.decode("utf-8", "replace")
        if result.returncode != 0:
            fail(f"the {language} block {name} fails (status {result.returncode}):\n" + "\n".join(lines) + "\n" + output)
            continue
        check_output(language, name, output, root, answer)
        print(f"ran the {language} block {name}", flush=True)
    for text in skipped:
        print("skipped the", text)
    if failures:
        sys.exit(f"{len(failures)} of the README's blocks fail")


if __name__ == "__main__":
    main()
