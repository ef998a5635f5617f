# The source documents are written for the win32 package. The win64 package's
# copies say instead what each row's third field says: the 64-bit command or
# note in place of the 32-bit one (<version> stands for the release's version).
# A row names the document by its path in the package. The release_package
# test of the win64 build checks that each 32-bit text is gone from the
# package and its 64-bit text is there, so that a row whose text was edited in
# the source document shows.
tekvo_win64_text(docs/bindings.md [=[i686-w64-mingw32-gcc -Iinclude]=] [=[x86_64-w64-mingw32-gcc -Iinclude]=])
tekvo_win64_text(docs/bindings.md [=[(MSVC, x86 Native Tools Command Prompt)]=] [=[(MSVC, x64 Native Tools Command Prompt)]=])
tekvo_win64_text(docs/bindings.md [=[i686-w64-mingw32-g++ -static]=] [=[x86_64-w64-mingw32-g++ -static]=])
tekvo_win64_text(docs/bindings.md [=[build it for x86 (`PlatformTarget` x86,]=] [=[build it for x64 (`PlatformTarget` x64,]=])
tekvo_win64_text(docs/bindings.md [=[`csc -platform:x86`; x64 with the win64 DLL)]=] [=[`csc -platform:x64`; x86 with the win32 DLL)]=])
tekvo_win64_text(docs/bindings.md [=[csc -platform:x86 -out:]=] [=[csc -platform:x64 -out:]=])
tekvo_win64_text(docs/bindings.md [=[dcc32 -Ubindings\pascal examples\pascal\query_example.dpr                    (Delphi, 32-bit)]=]
                                  [=[dcc64 -Ubindings\pascal examples\pascal\query_example.dpr                    (Delphi, 64-bit)]=])
tekvo_win64_text(docs/bindings.md [=[fpc -Twin32 -Mdelphi -Fubindings\pascal examples\pascal\query_example.dpr    (Free Pascal for i386-win32)]=]
                                  [=[fpc -Twin64 -Px86_64 -Mdelphi -Fubindings\pascal examples\pascal\query_example.dpr    (Free Pascal for x86_64-win64)]=])

tekvo_win64_text(docs/zh-CN/README.md [=[C:\tekvo_DLL-<version>-win32]=] [=[C:\tekvo_DLL-<version>-win64]=])
tekvo_win64_text(docs/zh-CN/README.md [=[（解压后的顶层文件夹 `tekvo_DLL-<version>-win32`）]=] [=[（解压后的顶层文件夹 `tekvo_DLL-<version>-win64`）]=])
tekvo_win64_text(docs/zh-CN/README.md [=[certutil -hashfile tekvo_DLL-<version>-win32.zip SHA256]=] [=[certutil -hashfile tekvo_DLL-<version>-win64.zip SHA256]=])
tekvo_win64_text(docs/zh-CN/README.md [=[findstr /L "tekvo_DLL-<version>-win32.zip" SHA256SUMS]=] [=[findstr /L "tekvo_DLL-<version>-win64.zip" SHA256SUMS]=])
tekvo_win64_text(docs/zh-CN/README.md [=[Get-FileHash tekvo_DLL-<version>-win32.zip]=] [=[Get-FileHash tekvo_DLL-<version>-win64.zip]=])
tekvo_win64_text(docs/zh-CN/README.md [=[「x86 Native Tools Command Prompt」]=] [=[「x64 Native Tools Command Prompt」]=])
tekvo_win64_text(docs/zh-CN/README.md [=[需要面向 32 位 Windows 的 MinGW-w64 gcc（`gcc -dumpmachine` 输出 `i686-w64-mingw32`）]=]
                                      [=[需要面向 64 位 Windows 的 MinGW-w64 gcc（`gcc -dumpmachine` 输出 `x86_64-w64-mingw32`）]=])
tekvo_win64_text(docs/zh-CN/README.md [=[用 `i686-w64-mingw32-gcc` 和 `i686-w64-mingw32-g++` 代替]=] [=[用 `x86_64-w64-mingw32-gcc` 和 `x86_64-w64-mingw32-g++` 代替]=])
tekvo_win64_text(docs/zh-CN/README.md [=[dcc32 -Ubindings\pascal]=] [=[dcc64 -Ubindings\pascal]=])
tekvo_win64_text(docs/zh-CN/README.md [=[fpc -Twin32 -Mdelphi]=] [=[fpc -Twin64 -Px86_64 -Mdelphi]=])
tekvo_win64_text(docs/zh-CN/README.md [=[项目的平台目标设为 x86（]=] [=[项目的平台目标设为 x64（]=])
tekvo_win64_text(docs/zh-CN/README.md [=[`<PlatformTarget>x86</PlatformTarget>`；用 win64 包时为 x64）]=] [=[`<PlatformTarget>x64</PlatformTarget>`；用 win32 包时为 x86）]=])
tekvo_win64_text(docs/zh-CN/README.md [=[csc -platform:x86 -out:]=] [=[csc -platform:x64 -out:]=])
tekvo_win64_text(docs/zh-CN/README.md [=[`py -3-32` 运行 32 位解释器]=] [=[`py -3-64` 运行 64 位解释器]=])
tekvo_win64_text(docs/zh-CN/README.md [=[py -3-32 ..\examples\python\query_example.py]=] [=[py -3-64 ..\examples\python\query_example.py]=])
tekvo_win64_text(docs/zh-CN/README.md [=[cmake -S examples\cmake -B build-cmake -A Win32]=] [=[cmake -S examples\cmake -B build-cmake -A x64]=])
tekvo_win64_text(docs/zh-CN/README.md [=[tekvo_DLL.dll, version <version>, 32-bit, as this tekvo_query]=] [=[tekvo_DLL.dll, version <version>, 64-bit, as this tekvo_query]=])
tekvo_win64_text(docs/zh-CN/README.md [=[（`tekvo_DLL-<version>-win32-debug/`]=] [=[（`tekvo_DLL-<version>-win64-debug/`]=])

tekvo_win64_text(docs/support.md [=[`findstr /L "tekvo_DLL-<version>-win32.zip"]=] [=[`findstr /L "tekvo_DLL-<version>-win64.zip"]=])
tekvo_win64_text(docs/tekvo_query.md [=[tekvo_DLL.dll, version <version>, 32-bit, as this tekvo_query]=] [=[tekvo_DLL.dll, version <version>, 64-bit, as this tekvo_query]=])

tekvo_win64_text(examples/csharp/QueryExample.cs [=[// Build it for x86 together with the binding]=] [=[// Build it for x64 together with the binding]=])
tekvo_win64_text(examples/csharp/QueryExample.cs [=[csc -platform:x86 -out:]=] [=[csc -platform:x64 -out:]=])
