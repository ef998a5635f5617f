Attribute VB_Name = "QueryExample"
' QueryExample runs two query operations through the TekvoDLL module and
' shows their answers.
'
' Import both modules into the project, bindings\vba\TekvoDLL.bas and this
' file: in the VBA editor (Alt+F11) File > Import File, in VB6 Project > Add
' Module > Existing. Office keeps macros only in a macro-enabled file (.xlsm,
' .docm, .accdb). Set ToolDirectory to the folder that holds tekvo_exp_cmd.exe
' and tekvo_DLL.dll (32-bit Office and VB6: the win32 DLL; 64-bit Office: the
' win64 one), then run RunQueryExample (Alt+F8 in Excel and Word, F5 in the
' editor). Debug.Print writes to the editor's Immediate window (Ctrl+G).
Option Explicit

' Each call starts tekvo_exp_cmd.exe in the current directory.
Private Const ToolDirectory As String = "C:\tekvo"

Public Sub RunQueryExample()
    ChDrive ToolDirectory
    ChDir ToolDirectory

    ' Blocks until the tool has ended.
    MsgBox get_nsrjbxx("91110000600037341L", "2026"), vbInformation, "get_nsrjbxx"

    ' vbNullString stands for an empty argument.
    Debug.Print get_fpjcxx_ukey("91110000600037341L", vbNullString, "01")
End Sub
