{ Holds the TekvoDLL unit to what a Windows host sees: a DLL that is not
  there named in the error; text that no one ANSI code page holds reaching
  the tool through the _w exports, whatever the thread's code page; an
  argument with a NUL refused in both forms; and the narrow form converting
  from the system's code page to the thread's, refusing a character the
  thread's lacks. Each line of output is compared with binding_test.expected;
  the answers are the stand-in's echo lines, written as their UTF-8 bytes. }
program binding_test;

{$APPTYPE CONSOLE}
{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  SysUtils,
  Windows,
  TekvoDLL;

const
  Chinese = LANG_CHINESE or (SUBLANG_CHINESE_SIMPLIFIED shl 10);

{ Writes the bytes as they are and a line end: the text file of the runtime
  might convert them. }
procedure WriteBytes(const Bytes: AnsiString);
var
  Line: AnsiString;
  Written: DWORD;
begin
  Line := Bytes + #13#10;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), PAnsiChar(Line)^, Length(Line), Written, nil);
end;

{ The answer's echo line without its line end. }
function Echo(const Answer: AnsiString): AnsiString;
begin
  Result := StringReplace(Answer, #13#10, '', [rfReplaceAll]);
end;

procedure Refused(const What: AnsiString; const E: Exception);
begin
  WriteBytes(What + ': ' + AnsiString(E.Message));
end;

var
  Cause: AnsiString;
begin
  try
    Tekvo.Load('missing\tekvo_DLL.dll');
    WriteBytes('missing DLL: loaded');
  except
    on E: ETekvoDLL do Refused('missing DLL', E);
  end;

  { The calls load tekvo_DLL.dll, beside the program, themselves. }
  WriteBytes(Echo(Tekvo.get_nsrjbxx_bytes(#$4E2D#$6587, #$20AC#$00F1)));
  WriteBytes(Echo(Tekvo.get_fpjcxx_ukey_bytes('91110000600037341L', '', #$20AC#$00F1)));
  { The record goes on with fields that differ from run to run. }
  Cause := Tekvo.last_cause;
  if Pos('{"status": "answer", "cause": "answer", ', Cause) = 1 then
    WriteBytes('last cause: answer')
  else
    WriteBytes('last cause: ' + Cause);
  try
    Tekvo.get_nsrjbxx('a'#0'b', '2026');
  except
    on E: ETekvoDLL do Refused('NUL, text form', E);
  end;
  try
    TekvoAnsi.get_nsrjbxx('2026', 'a'#0'b');
  except
    on E: ETekvoDLL do Refused('NUL, narrow form', E);
  end;

  { A thread whose code page (936) is not the system's. }
  SetThreadLocale(MAKELCID(Chinese, SORT_DEFAULT));
  WriteBytes(Echo(Tekvo.get_nsrjbxx_bytes(#$4E2D#$6587, #$20AC#$00F1)));
  { e acute of the system's code page is A8 A6 in the thread's. }
  WriteBytes(Echo(TekvoAnsi.get_nsrjbxx(#$E9, '2026')));
  try
    { n tilde is not in the thread's code page. }
    TekvoAnsi.get_nsrjbxx(#$F1, '2026');
  except
    on E: ETekvoDLL do Refused('narrow form, a character of the system''s code page only', E);
  end;
end.
