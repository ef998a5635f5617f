Attribute VB_Name = "TekvoDLL"
' TekvoDLL brings the ten query operations of tekvo_DLL.dll to VBA (Excel,
' Access, Word and the other Office programs, 32-bit and 64-bit) and VB6.
'
'     answer = get_nsrjbxx("91110000600037341L", "2026")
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
' a String; <name>_bytes returns its bytes as the tool wrote them, as a Byte
' array. VBA hands every ByVal String of a Declare to the DLL in the ANSI code
' page; vbNullString is an empty argument. VB itself converts the strings both
' ways, in the ANSI code page it uses (the system's, as far as we know), and
' the DLL's block is released with HeapFree on the process heap before the
' function returns, also when reading it raises an error.
'
' VBA and VB6 call only stdcall functions (a Declare of a cdecl function fails
' with run-time error 49), so the module declares the DLL's stdcall exports,
' <name>_stdcall, which do what the cdecl export <name> does. A call blocks
' until the export tool has ended (set_wait_limit bounds the wait), calls in
' one working directory are served one after the other, and the host process
' and the calling thread keep the raised priorities a call sets (see the
' README).
Option Explicit

' VBA7 (Office 2010 and later) takes the PtrSafe declarations with LongPtr,
' which 64-bit Office requires; VB6 and older Office know neither and take
' the branch after #Else.
#If VBA7 Then
Private Declare PtrSafe Function Raw_get_nsrjbxx Lib "tekvo_DLL.dll" Alias "get_nsrjbxx_stdcall" (ByVal a1 As String, ByVal a2 As String) As LongPtr
Private Declare PtrSafe Function Raw_get_nsrzsxx Lib "tekvo_DLL.dll" Alias "get_nsrzsxx_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As LongPtr
Private Declare PtrSafe Function Raw_get_zzsnssbbxx Lib "tekvo_DLL.dll" Alias "get_zzsnssbbxx_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As LongPtr
Private Declare PtrSafe Function Raw_get_fplyxx Lib "tekvo_DLL.dll" Alias "get_fplyxx_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As LongPtr
Private Declare PtrSafe Function Raw_get_fpjcxx Lib "tekvo_DLL.dll" Alias "get_fpjcxx_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As LongPtr
Private Declare PtrSafe Function Raw_get_nsrjbxx_ukey Lib "tekvo_DLL.dll" Alias "get_nsrjbxx_ukey_stdcall" (ByVal a1 As String) As LongPtr
Private Declare PtrSafe Function Raw_get_nsrzsxx_ukey Lib "tekvo_DLL.dll" Alias "get_nsrzsxx_ukey_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As LongPtr
Private Declare PtrSafe Function Raw_get_zzsnssbbxx_ukey Lib "tekvo_DLL.dll" Alias "get_zzsnssbbxx_ukey_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As LongPtr
Private Declare PtrSafe Function Raw_get_fplyxx_ukey Lib "tekvo_DLL.dll" Alias "get_fplyxx_ukey_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As LongPtr
Private Declare PtrSafe Function Raw_get_fpjcxx_ukey Lib "tekvo_DLL.dll" Alias "get_fpjcxx_ukey_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As LongPtr
Private Declare PtrSafe Function Raw_tekvo_set_wait_limit Lib "tekvo_DLL.dll" Alias "tekvo_set_wait_limit_stdcall" (ByVal milliseconds As Long) As Long
Private Declare PtrSafe Function lstrlenA Lib "kernel32" (ByVal lpString As LongPtr) As Long
Private Declare PtrSafe Sub RtlMoveMemory Lib "kernel32" (ByRef Destination As Any, ByVal Source As LongPtr, ByVal Length As LongPtr)
Private Declare PtrSafe Function GetProcessHeap Lib "kernel32" () As LongPtr
Private Declare PtrSafe Function HeapFree Lib "kernel32" (ByVal hHeap As LongPtr, ByVal dwFlags As Long, ByVal lpMem As LongPtr) As Long
#Else
Private Declare Function Raw_get_nsrjbxx Lib "tekvo_DLL.dll" Alias "get_nsrjbxx_stdcall" (ByVal a1 As String, ByVal a2 As String) As Long
Private Declare Function Raw_get_nsrzsxx Lib "tekvo_DLL.dll" Alias "get_nsrzsxx_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Long
Private Declare Function Raw_get_zzsnssbbxx Lib "tekvo_DLL.dll" Alias "get_zzsnssbbxx_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Long
Private Declare Function Raw_get_fplyxx Lib "tekvo_DLL.dll" Alias "get_fplyxx_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Long
Private Declare Function Raw_get_fpjcxx Lib "tekvo_DLL.dll" Alias "get_fpjcxx_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Long
Private Declare Function Raw_get_nsrjbxx_ukey Lib "tekvo_DLL.dll" Alias "get_nsrjbxx_ukey_stdcall" (ByVal a1 As String) As Long
Private Declare Function Raw_get_nsrzsxx_ukey Lib "tekvo_DLL.dll" Alias "get_nsrzsxx_ukey_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Long
Private Declare Function Raw_get_zzsnssbbxx_ukey Lib "tekvo_DLL.dll" Alias "get_zzsnssbbxx_ukey_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Long
Private Declare Function Raw_get_fplyxx_ukey Lib "tekvo_DLL.dll" Alias "get_fplyxx_ukey_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Long
Private Declare Function Raw_get_fpjcxx_ukey Lib "tekvo_DLL.dll" Alias "get_fpjcxx_ukey_stdcall" (ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Long
Private Declare Function Raw_tekvo_set_wait_limit Lib "tekvo_DLL.dll" Alias "tekvo_set_wait_limit_stdcall" (ByVal milliseconds As Long) As Long
Private Declare Function lstrlenA Lib "kernel32" (ByVal lpString As Long) As Long
Private Declare Sub RtlMoveMemory Lib "kernel32" (ByRef Destination As Any, ByVal Source As Long, ByVal Length As Long)
Private Declare Function GetProcessHeap Lib "kernel32" () As Long
Private Declare Function HeapFree Lib "kernel32" (ByVal hHeap As Long, ByVal dwFlags As Long, ByVal lpMem As Long) As Long
#End If

Public Function get_nsrjbxx(ByVal a1 As String, ByVal a2 As String) As String
    get_nsrjbxx = TakeAnswer(Raw_get_nsrjbxx(a1, a2))
End Function

Public Function get_nsrjbxx_bytes(ByVal a1 As String, ByVal a2 As String) As Byte()
    get_nsrjbxx_bytes = TakeAnswerBytes(Raw_get_nsrjbxx(a1, a2))
End Function

Public Function get_nsrzsxx(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As String
    get_nsrzsxx = TakeAnswer(Raw_get_nsrzsxx(a1, a2, a3, a4))
End Function

Public Function get_nsrzsxx_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Byte()
    get_nsrzsxx_bytes = TakeAnswerBytes(Raw_get_nsrzsxx(a1, a2, a3, a4))
End Function

Public Function get_zzsnssbbxx(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As String
    get_zzsnssbbxx = TakeAnswer(Raw_get_zzsnssbbxx(a1, a2, a3, a4))
End Function

Public Function get_zzsnssbbxx_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Byte()
    get_zzsnssbbxx_bytes = TakeAnswerBytes(Raw_get_zzsnssbbxx(a1, a2, a3, a4))
End Function

Public Function get_fplyxx(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As String
    get_fplyxx = TakeAnswer(Raw_get_fplyxx(a1, a2, a3, a4))
End Function

Public Function get_fplyxx_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Byte()
    get_fplyxx_bytes = TakeAnswerBytes(Raw_get_fplyxx(a1, a2, a3, a4))
End Function

Public Function get_fpjcxx(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As String
    get_fpjcxx = TakeAnswer(Raw_get_fpjcxx(a1, a2, a3, a4))
End Function

Public Function get_fpjcxx_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String, ByVal a4 As String) As Byte()
    get_fpjcxx_bytes = TakeAnswerBytes(Raw_get_fpjcxx(a1, a2, a3, a4))
End Function

Public Function get_nsrjbxx_ukey(ByVal a1 As String) As String
    get_nsrjbxx_ukey = TakeAnswer(Raw_get_nsrjbxx_ukey(a1))
End Function

Public Function get_nsrjbxx_ukey_bytes(ByVal a1 As String) As Byte()
    get_nsrjbxx_ukey_bytes = TakeAnswerBytes(Raw_get_nsrjbxx_ukey(a1))
End Function

Public Function get_nsrzsxx_ukey(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As String
    get_nsrzsxx_ukey = TakeAnswer(Raw_get_nsrzsxx_ukey(a1, a2, a3))
End Function

Public Function get_nsrzsxx_ukey_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Byte()
    get_nsrzsxx_ukey_bytes = TakeAnswerBytes(Raw_get_nsrzsxx_ukey(a1, a2, a3))
End Function

Public Function get_zzsnssbbxx_ukey(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As String
    get_zzsnssbbxx_ukey = TakeAnswer(Raw_get_zzsnssbbxx_ukey(a1, a2, a3))
End Function

Public Function get_zzsnssbbxx_ukey_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Byte()
    get_zzsnssbbxx_ukey_bytes = TakeAnswerBytes(Raw_get_zzsnssbbxx_ukey(a1, a2, a3))
End Function

Public Function get_fplyxx_ukey(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As String
    get_fplyxx_ukey = TakeAnswer(Raw_get_fplyxx_ukey(a1, a2, a3))
End Function

Public Function get_fplyxx_ukey_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Byte()
    get_fplyxx_ukey_bytes = TakeAnswerBytes(Raw_get_fplyxx_ukey(a1, a2, a3))
End Function

Public Function get_fpjcxx_ukey(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As String
    get_fpjcxx_ukey = TakeAnswer(Raw_get_fpjcxx_ukey(a1, a2, a3))
End Function

Public Function get_fpjcxx_ukey_bytes(ByVal a1 As String, ByVal a2 As String, ByVal a3 As String) As Byte()
    get_fpjcxx_ukey_bytes = TakeAnswerBytes(Raw_get_fpjcxx_ukey(a1, a2, a3))
End Function

' Sets the longest a call waits, in milliseconds, for the whole process and
' for the calls that begin after it, and returns the limit that was in force.
' 0 means no limit, the default. With a limit, a call that does not get its
' turn in its working directory, or whose tool does not end, within the limit
' answers {"code": "-4"}; a tool that did not end in time is ended. The DLL
' takes an unsigned 32-bit number, which VBA has no type for: a Long holds
' limits up to 2147483647 ms (24 days), more than any host needs, and a
' negative one, which the DLL would read as a limit above that, is refused
' with run-time error 5.
Public Function set_wait_limit(ByVal milliseconds As Long) As Long
    If milliseconds < 0 Then Err.Raise 5, "set_wait_limit", "the wait limit must be 0 or more milliseconds"
    set_wait_limit = Raw_tekvo_set_wait_limit(milliseconds)
End Function

' Reads the answer as text: VB converts the bytes from the ANSI code page
' itself (StrConv, which uses the system's).
#If VBA7 Then
Private Function TakeAnswer(ByVal p As LongPtr) As String
#Else
Private Function TakeAnswer(ByVal p As Long) As String
#End If
    Dim answerBytes() As Byte
    answerBytes = TakeAnswerBytes(p)
    TakeAnswer = StrConv(answerBytes, vbUnicode)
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
