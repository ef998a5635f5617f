Attribute VB_Name = "TekvoDLL"
' TekvoDLL brings the ten query operations of tekvo_DLL.dll to VBA (Excel,
' Access, Word and the other Office programs, 32-bit and 64-bit) and VB6.
'
'     answer = get_nsrjbxx("91110000600037341L", "2026")
'     cause = last_cause()   ' why this thread's last call answered so
'
' Import this file into the project: in the VBA editor File > Import File, in
' VB6 Project > Add Module > Existing. 32-bit Office and VB6 need the win32
' tekvo_DLL.dll, 64-bit Office the win64 one. Windows looks for the DLL where
' it looks for any DLL (the host program's folder, the system folders, the
' current directory, PATH; where the host does not find it there, write its
' full path in the Lib of each Declare of tekvo_DLL.dll). The export tool
' tekvo_exp_cmd.exe must be in the current directory: ChDrive and ChDir to its
' folder first.
'
' Each public function is named after its operation and returns the answer as
' a String, read in the calling thread's ANSI code page (the one the DLL reads
' narrow arguments in, which VB's own StrConv does not use); <name>_bytes
' returns its bytes as the tool wrote them, as a Byte array. The arguments go
' to the export's UTF-16 form, <name>_w, as the String's own UTF-16 (StrPtr),
' so that no code page stands between VB's text and the tool; vbNullString is
' an empty argument, and an argument with a NUL (Chr(0)) inside raises
' run-time error 5, since the DLL would read it only up to there. The DLL's
' block is released with HeapFree on the process heap before the function
' returns, also when reading it raises an error.
'
' VBA and VB6 call only stdcall functions (a Declare of a cdecl function fails
' with run-time error 49), so the module declares the DLL's stdcall exports,
' <name>_w_stdcall, which do what the cdecl export <name>_w does. A call
' blocks until the export tool has ended (set_wait_limit bounds the wait),
' calls in one working directory are served one after the other, and the host
' process and the calling thread keep the raised priorities a call sets (see
' the README).
Option Explicit

' VBA7 (Office 2010 and later) takes the PtrSafe declarations with LongPtr,
' which 64-bit Office requires; VB6 and older Office know neither and take
' the branch after #Else. Each argument is the address of a String's UTF-16
' text (StrPtr), 0 for an empty argument.
#If VBA7 Then
Private Declare PtrSafe Function Raw_get_nsrjbxx Lib "tekvo_DLL.dll" Alias "get_nsrjbxx_w_stdcall" (ByVal a1 As LongPtr, ByVal a2 As LongPtr) As LongPtr
Private Declare PtrSafe Function Raw_get_nsrzsxx Lib "tekvo_DLL.dll" Alias "get_nsrzsxx_w_stdcall" (ByVal a1 As LongPtr, ByVal a2 As LongPtr, ByVal a3 As LongPtr, ByVal a4 As LongPtr) As LongPtr
Private Declare PtrSafe Function Raw_get_zzsnssbbxx Lib "tekvo_DLL.dll" Alias "get_zzsnssbbxx_w_stdcall" (ByVal a1 As LongPtr, ByVal a2 As LongPtr, ByVal a3 As LongPtr, ByVal a4 As LongPtr) As LongPtr
Private Declare PtrSafe Function Raw_get_fplyxx Lib "tekvo_DLL.dll" Alias "get_fplyxx_w_stdcall" (ByVal a1 As LongPtr, ByVal a2 As LongPtr, ByVal a3 As LongPtr, ByVal a4 As LongPtr) As LongPtr
Private Declare PtrSafe Function Raw_get_fpjcxx Lib "tekvo_DLL.dll" Alias "get_fpjcxx_w_stdcall" (ByVal a1 As LongPtr, ByVal a2 As LongPtr, ByVal a3 As LongPtr, ByVal a4 As LongPtr) As LongPtr
Private Declare PtrSafe Function Raw_get_nsrjbxx_ukey Lib "tekvo_DLL.dll" Alias "get_nsrjbxx_ukey_w_stdcall" (ByVal a1 As LongPtr) As LongPtr
Private Declare PtrSafe Function Raw_get_nsrzsxx_ukey Lib "tekvo_DLL.dll" Alias "get_nsrzsxx_ukey_w_stdcall" (ByVal a1 As LongPtr, ByVal a2 As LongPtr, ByVal a3 As LongPtr) As LongPtr
Private Declare PtrSafe Function Raw_get_zzsnssbbxx_ukey Lib "tekvo_DLL.dll" Alias "get_zzsnssbbxx_ukey_w_stdcall" (ByVal a1 As LongPtr, ByVal a2 As LongPtr, ByVal a3 As LongPtr) As LongPtr
Private Declare PtrSafe Function Raw_get_fplyxx_ukey Lib "tekvo_DLL.dll" Alias "get_fplyxx_ukey_w_stdcall" (ByVal a1 As LongPtr, ByVal a2 As LongPtr, ByVal a3 As LongPtr) As LongPtr
Private Declare PtrSafe Function Raw_get_fpjcxx_ukey Lib "tekvo_DLL.dll" Alias "get_fpjcxx_ukey_w_stdcall" (ByVal a1 As LongPtr, ByVal a2 As LongPtr, ByVal a3 As LongPtr) As LongPtr
Private Declare PtrSafe Function Raw_tekvo_set_wait_limit Lib "tekvo_DLL.dll" Alias "tekvo_set_wait_limit_stdcall" (ByVal milliseconds As Long) As Long
Private Declare PtrSafe Function Raw_tekvo_last_cause Lib "tekvo_DLL.dll" Alias "tekvo_last_cause_stdcall" () As LongPtr
Private Declare PtrSafe Function lstrlenA Lib "kernel32" (ByVal lpString As LongPtr) As Long
Private Declare PtrSafe Sub RtlMoveMemory Lib "kernel32" (ByRef Destination As Any, ByVal Source As LongPtr, ByVal Length As LongPtr)
Private Declare PtrSafe Function MultiByteToWideChar Lib "kernel32" (ByVal CodePage As Long, ByVal dwFlags As Long, ByVal lpMultiByteStr As LongPtr, ByVal cbMultiByte As Long, ByVal lpWideCharStr As LongPtr, ByVal cchWideChar As Long) As Long
Private Declare PtrSafe Function GetProcessHeap Lib "kernel32" () As LongPtr
Private Declare PtrSafe Function HeapFree Lib "kernel32" (ByVal hHeap As LongPtr, ByVal dwFlags As Long, ByVal lpMem As LongPtr) As Long
#Else
Private Declare Function Raw_get_nsrjbxx Lib "tekvo_DLL.dll" Alias "get_nsrjbxx_w_stdcall" (ByVal a1 As Long, ByVal a2 As Long) As Long
Private Declare Function Raw_get_nsrzsxx Lib "tekvo_DLL.dll" Alias "get_nsrzsxx_w_stdcall" (ByVal a1 As Long, ByVal a2 As Long, ByVal a3 As Long, ByVal a4 As Long) As Long
Private Declare Function Raw_get_zzsnssbbxx Lib "tekvo_DLL.dll" Alias "get_zzsnssbbxx_w_stdcall" (ByVal a1 As Long, ByVal a2 As Long, ByVal a3 As Long, ByVal a4 As Long) As Long
Private Declare Function Raw_get_fplyxx Lib "tekvo_DLL.dll" Alias "get_fplyxx_w_stdcall" (ByVal a1 As Long, ByVal a2 As Long, ByVal a3 As Long, ByVal a4 As Long) As Long
Private Declare Function Raw_get_fpjcxx Lib "tekvo_DLL.dll" Alias "get_fpjcxx_w_stdcall" (ByVal a1 As Long, ByVal a2 As Long, ByVal a3 As Long, ByVal a4 As Long) As Long
Private Declare Function Raw_get_nsrjbxx_ukey Lib "tekvo_DLL.dll" Alias "get_nsrjbxx_ukey_w_stdcall" (ByVal a1 As Long) As Long
Private Declare Function Raw_get_nsrzsxx_ukey Lib "tekvo_DLL.dll" Alias "get_nsrzsxx_ukey_w_stdcall" (ByVal a1 As Long, ByVal a2 As Long, ByVal a3 As Long) As Long
Private Declare Function Raw_get_zzsnssbbxx_ukey Lib "tekvo_DLL.dll" Alias "get_zzsnssbbxx_ukey_w_stdcall" (ByVal a1 As Long, ByVal a2 As Long, ByVal a3 As Long) As Long
Private Declare Function Raw_get_fplyxx_ukey Lib "tekvo_DLL.dll" Alias "get_fplyxx_ukey_w_stdcall" (ByVal a1 As Long, ByVal a2 As Long, ByVal a3 As Long) As Long
Private Declare Function Raw_get_fpjcxx_ukey Lib "tekvo_DLL.dll" Alias "get_fpjcxx_ukey_w_stdcall" (ByVal a1 As Long, ByVal a2 As Long, ByVal a3 As Long) As Long
Private Declare Function Raw_tekvo_set_wait_limit Lib "tekvo_DLL.dll" Alias "tekvo_set_wait_limit_stdcall" (ByVal milliseconds As Long) As Long
Private Declare Function Raw_tekvo_last_cause Lib "tekvo_DLL.dll" Alias "tekvo_last_cause_stdcall" () As Long
Private Declare Function lstrlenA Lib "kernel32" (ByVal lpString As Long) As Long
Private Declare Sub RtlMoveMemory Lib "kernel32" (ByRef Destination As Any, ByVal Source As Long, ByVal Length As Long)
Private Declare Function MultiByteToWideChar Lib "kernel32" (ByVal CodePage As Long, ByVal dwFlags As Long, ByVal lpMultiByteStr As Long, ByVal cbMultiByte As Long, ByVal lpWideCharStr As Long, ByVal cchWideChar As Long) As Long
Private Declare Function GetProcessHeap Lib "kernel32" () As Long
Private Declare Function HeapFree Lib "kernel32" (ByVal hHeap As Long, ByVal dwFlags As Long, ByVal lpMem As Long) As Long
#End If

' The calling thread's ANSI code page, for MultiByteToWideChar.
Private Const CP_THREAD_ACP As Long = 3

Public Function get_nsrjbxx(ByVal a1 As String, ByVal a2 As String) As String
    Dim answerBytes() As Byte
    answerBytes = get_nsrjbxx_bytes(a1, a2)
    get_nsrjbxx = ThreadAnsiText(answerBytes)
End Function

Public Function get_nsrjbxx_bytes(ByVal a1 As String, ByVal a2 As String) As Byte()
    RefuseNul a1
    RefuseNul a2
    get_nsrjbxx_bytes = TakeAnswerBytes(Raw_get_nsrjbxx(StrPtr(a1), StrPtr(a2)))
End Function

Public Function get_nsrzsxx(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As String
    Dim answerBytes() As Byte
    answerBytes = get_nsrzsxx_bytes(a1, a2, a3, a4)
    get_nsrzsxx = ThreadAnsiText(answerBytes)
End Function

Public Function get_nsrzsxx_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Byte()
    RefuseNul a1
    RefuseNul a2
    RefuseNul a3
    RefuseNul a4
    get_nsrzsxx_bytes = TakeAnswerBytes(Raw_get_nsrzsxx(StrPtr(a1), StrPtr(a2), StrPtr(a3), StrPtr(a4)))
End Function

Public Function get_zzsnssbbxx(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As String
    Dim answerBytes() As Byte
    answerBytes = get_zzsnssbbxx_bytes(a1, a2, a3, a4)
    get_zzsnssbbxx = ThreadAnsiText(answerBytes)
End Function

Public Function get_zzsnssbbxx_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Byte()
    RefuseNul a1
    RefuseNul a2
    RefuseNul a3
    RefuseNul a4
    get_zzsnssbbxx_bytes = TakeAnswerBytes(Raw_get_zzsnssbbxx(StrPtr(a1), StrPtr(a2), StrPtr(a3), StrPtr(a4)))
End Function

Public Function get_fplyxx(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As String
    Dim answerBytes() As Byte
    answerBytes = get_fplyxx_bytes(a1, a2, a3, a4)
    get_fplyxx = ThreadAnsiText(answerBytes)
End Function

Public Function get_fplyxx_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Byte()
    RefuseNul a1
    RefuseNul a2
    RefuseNul a3
    RefuseNul a4
    get_fplyxx_bytes = TakeAnswerBytes(Raw_get_fplyxx(StrPtr(a1), StrPtr(a2), StrPtr(a3), StrPtr(a4)))
End Function

Public Function get_fpjcxx(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As String
    Dim answerBytes() As Byte
    answerBytes = get_fpjcxx_bytes(a1, a2, a3, a4)
    get_fpjcxx = ThreadAnsiText(answerBytes)
End Function

Public Function get_fpjcxx_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Byte()
    RefuseNul a1
    RefuseNul a2
    RefuseNul a3
    RefuseNul a4
    get_fpjcxx_bytes = TakeAnswerBytes(Raw_get_fpjcxx(StrPtr(a1), StrPtr(a2), StrPtr(a3), StrPtr(a4)))
End Function

Public Function get_nsrjbxx_ukey(ByVal a1 As String) As String
    Dim answerBytes() As Byte
    answerBytes = get_nsrjbxx_ukey_bytes(a1)
    get_nsrjbxx_ukey = ThreadAnsiText(answerBytes)
End Function

Public Function get_nsrjbxx_ukey_bytes(ByVal a1 As String) As Byte()
    RefuseNul a1
    get_nsrjbxx_ukey_bytes = TakeAnswerBytes(Raw_get_nsrjbxx_ukey(StrPtr(a1)))
End Function

Public Function get_nsrzsxx_ukey(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As String
    Dim answerBytes() As Byte
    answerBytes = get_nsrzsxx_ukey_bytes(a1, a2, a3)
    get_nsrzsxx_ukey = ThreadAnsiText(answerBytes)
End Function

Public Function get_nsrzsxx_ukey_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Byte()
    RefuseNul a1
    RefuseNul a2
    RefuseNul a3
    get_nsrzsxx_ukey_bytes = TakeAnswerBytes(Raw_get_nsrzsxx_ukey(StrPtr(a1), StrPtr(a2), StrPtr(a3)))
End Function

Public Function get_zzsnssbbxx_ukey(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As String
    Dim answerBytes() As Byte
    answerBytes = get_zzsnssbbxx_ukey_bytes(a1, a2, a3)
    get_zzsnssbbxx_ukey = ThreadAnsiText(answerBytes)
End Function

Public Function get_zzsnssbbxx_ukey_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Byte()
    RefuseNul a1
    RefuseNul a2
    RefuseNul a3
    get_zzsnssbbxx_ukey_bytes = TakeAnswerBytes(Raw_get_zzsnssbbxx_ukey(StrPtr(a1), StrPtr(a2), StrPtr(a3)))
End Function

Public Function get_fplyxx_ukey(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As String
    Dim answerBytes() As Byte
    answerBytes = get_fplyxx_ukey_bytes(a1, a2, a3)
    get_fplyxx_ukey = ThreadAnsiText(answerBytes)
End Function

Public Function get_fplyxx_ukey_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Byte()
    RefuseNul a1
    RefuseNul a2
    RefuseNul a3
    get_fplyxx_ukey_bytes = TakeAnswerBytes(Raw_get_fplyxx_ukey(StrPtr(a1), StrPtr(a2), StrPtr(a3)))
End Function

Public Function get_fpjcxx_ukey(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As String
    Dim answerBytes() As Byte
    answerBytes = get_fpjcxx_ukey_bytes(a1, a2, a3)
    get_fpjcxx_ukey = ThreadAnsiText(answerBytes)
End Function

Public Function get_fpjcxx_ukey_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Byte()
    RefuseNul a1
    RefuseNul a2
    RefuseNul a3
    get_fpjcxx_ukey_bytes = TakeAnswerBytes(Raw_get_fpjcxx_ukey(StrPtr(a1), StrPtr(a2), StrPtr(a3)))
End Function

' Sets the longest a call waits, in milliseconds, for the whole process and
' for the calls that begin after it, and returns the limit that was in force.
' 0 means no limit, the default. With a limit, a call that does not get its
' turn in its working directory, or whose tool does not end, within the limit
' answers {"code": "-4"}; a tool that did not end in time is ended. The DLL
' takes and returns an unsigned 32-bit number, which VBA has no type for: the
' limit is a Double holding a whole number from 0 to 4294967295 (any other
' raises run-time error 5), handed to the DLL as the Long of the same 32 bits,
' and the previous limit comes back the same way, never negative.
Public Function set_wait_limit(ByVal milliseconds As Double) As Double
    Dim previous As Long
    If milliseconds < 0 Or milliseconds > 4294967295# Or milliseconds <> Int(milliseconds) Then
        Err.Raise 5, "set_wait_limit", "the wait limit must be a whole number from 0 to 4294967295 milliseconds"
    End If
    If milliseconds > 2147483647# Then
        previous = Raw_tekvo_set_wait_limit(CLng(milliseconds - 4294967296#))
    Else
        previous = Raw_tekvo_set_wait_limit(CLng(milliseconds))
    End If
    If previous < 0 Then
        set_wait_limit = previous + 4294967296#
    Else
        set_wait_limit = previous
    End If
End Function

' Returns why the calling thread's last call answered as it did, as one line
' of JSON: "status" ("answer", "-2", "-3", "-4", or "none" before any call of
' this thread), "cause" (one word, such as "tool_missing"), "directory",
' "elapsed_ms", and "system_error" or "tool_exit_code" where there is one.
' Call it right after the call.
Public Function last_cause() As String
    Dim answerBytes() As Byte
    answerBytes = TakeAnswerBytes(Raw_tekvo_last_cause())
    last_cause = ThreadAnsiText(answerBytes)
End Function

' Refuses an argument with a NUL inside, before any call.
Private Sub RefuseNul(ByVal argument As String)
    If InStr(1, argument, vbNullChar, vbBinaryCompare) > 0 Then
        Err.Raise 5, "TekvoDLL", "an argument holds a NUL character, which would end it there"
    End If
End Sub

' Reads the answer's bytes as the DLL reads narrow arguments: in the calling
' thread's ANSI code page, by kernel32 (StrConv would use the system's).
Private Function ThreadAnsiText(answerBytes() As Byte) As String
    Dim units As Long
    Dim byteCount As Long
    Dim answerText As String
    byteCount = UBound(answerBytes) - LBound(answerBytes) + 1
    If byteCount = 0 Then Exit Function
    units = MultiByteToWideChar(CP_THREAD_ACP, 0, VarPtr(answerBytes(0)), byteCount, 0, 0)
    If units = 0 Then Err.Raise 5, "TekvoDLL", "the answer cannot be read in this thread's ANSI code page"
    answerText = String$(units, vbNullChar)
    MultiByteToWideChar CP_THREAD_ACP, 0, VarPtr(answerBytes(0)), byteCount, StrPtr(answerText), units
    ThreadAnsiText = answerText
End Function

' Copies the answer's bytes out of the DLL's block and releases the block.
' Every path runs through Release: an error in the copy jumps there, and is
' raised again once the block is released. An empty answer is an empty
' array (LBound 0, UBound -1).
#If VBA7 Then
Private Function TakeAnswerBytes(ByVal p As LongPtr) As Byte()
#Else
Private Function TakeAnswerBytes(ByVal p As Long) As Byte()
#End If
    Dim answerLength As Long
    Dim answerBytes() As Byte
    Dim errNumber As Long
    Dim errSource As String
    Dim errDescription As String
    On Error GoTo Release
    answerBytes = vbNullString
    answerLength = lstrlenA(p)
    If answerLength > 0 Then
        ReDim answerBytes(0 To answerLength - 1)
        RtlMoveMemory answerBytes(0), p, answerLength
    End If
    TakeAnswerBytes = answerBytes
Release:
    errNumber = Err.Number
    errSource = Err.Source
    errDescription = Err.Description
    HeapFree GetProcessHeap(), 0, p
    If errNumber <> 0 Then Err.Raise errNumber, errSource, errDescription
End Function
