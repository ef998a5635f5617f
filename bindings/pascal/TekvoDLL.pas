{ TekvoDLL brings the ten query operations of tekvo_DLL.dll to Delphi and
  Free Pascal hosts (32-bit: the DLL loads only into a 32-bit process).

  The raw exports keep their C names and return the DLL's block, which the
  caller must release with HeapFree(GetProcessHeap, 0, P). The class Tekvo has
  a function of the same name for each, returning the answer as an AnsiString
  and releasing the block itself:

    Answer := Tekvo.get_nsrjbxx('91110000600037341L', '2026');

  Arguments are PAnsiChar in the ANSI code page; nil is an empty argument. An
  AnsiString variable S goes in as PAnsiChar(S), a Unicode string (Delphi 2009
  and later) as PAnsiChar(AnsiString(S)). A call blocks until the export tool
  has ended (Tekvo.set_wait_limit bounds the wait); calls in one working
  directory are served one after the other; the host's priorities stay raised
  after a call (see the README). }
unit TekvoDLL;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

const
  TekvoLibrary = 'tekvo_DLL.dll';

{ The exports are cdecl: the caller removes the arguments. }
function get_nsrjbxx(a1, a2: PAnsiChar): PAnsiChar; cdecl; external TekvoLibrary;
function get_nsrzsxx(a1, a2, a3, a4: PAnsiChar): PAnsiChar; cdecl; external TekvoLibrary;
function get_zzsnssbbxx(a1, a2, a3, a4: PAnsiChar): PAnsiChar; cdecl; external TekvoLibrary;
function get_fplyxx(a1, a2, a3, a4: PAnsiChar): PAnsiChar; cdecl; external TekvoLibrary;
function get_fpjcxx(a1, a2, a3, a4: PAnsiChar): PAnsiChar; cdecl; external TekvoLibrary;
function get_nsrjbxx_ukey(a1: PAnsiChar): PAnsiChar; cdecl; external TekvoLibrary;
function get_nsrzsxx_ukey(a1, a2, a3: PAnsiChar): PAnsiChar; cdecl; external TekvoLibrary;
function get_zzsnssbbxx_ukey(a1, a2, a3: PAnsiChar): PAnsiChar; cdecl; external TekvoLibrary;
function get_fplyxx_ukey(a1, a2, a3: PAnsiChar): PAnsiChar; cdecl; external TekvoLibrary;
function get_fpjcxx_ukey(a1, a2, a3: PAnsiChar): PAnsiChar; cdecl; external TekvoLibrary;
function tekvo_set_wait_limit(Milliseconds: LongWord): LongWord; cdecl; external TekvoLibrary;

type
  Tekvo = class
  public
    class function get_nsrjbxx(a1, a2: PAnsiChar): AnsiString;
    class function get_nsrzsxx(a1, a2, a3, a4: PAnsiChar): AnsiString;
    class function get_zzsnssbbxx(a1, a2, a3, a4: PAnsiChar): AnsiString;
    class function get_fplyxx(a1, a2, a3, a4: PAnsiChar): AnsiString;
    class function get_fpjcxx(a1, a2, a3, a4: PAnsiChar): AnsiString;
    class function get_nsrjbxx_ukey(a1: PAnsiChar): AnsiString;
    class function get_nsrzsxx_ukey(a1, a2, a3: PAnsiChar): AnsiString;
    class function get_zzsnssbbxx_ukey(a1, a2, a3: PAnsiChar): AnsiString;
    class function get_fplyxx_ukey(a1, a2, a3: PAnsiChar): AnsiString;
    class function get_fpjcxx_ukey(a1, a2, a3: PAnsiChar): AnsiString;
    (* Sets the longest a call waits, in milliseconds, for the whole process
       and for the calls that begin after it, and returns the limit that was
       in force. 0 means no limit, the default. With a limit, a call that does
       not get its turn in its working directory, or whose tool does not end,
       within the limit answers {"code": "-4"}; a tool that did not end in
       time is ended. The braces of the status text are why this comment is
       written with parentheses and stars. *)
    class function set_wait_limit(Milliseconds: LongWord): LongWord;
  end;

implementation

uses
  Windows;

{ Copies the answer and releases the block, also when the copy raises. }
function TakeAnswer(Answer: PAnsiChar): AnsiString;
begin
  try
    Result := Answer;
  finally
    HeapFree(GetProcessHeap, 0, Answer);
  end;
end;

{ Inside the class the plain names are its own functions: the exports are
  named through the unit. }

class function Tekvo.get_nsrjbxx(a1, a2: PAnsiChar): AnsiString;
begin
  Result := TakeAnswer(TekvoDLL.get_nsrjbxx(a1, a2));
end;

class function Tekvo.get_nsrzsxx(a1, a2, a3, a4: PAnsiChar): AnsiString;
begin
  Result := TakeAnswer(TekvoDLL.get_nsrzsxx(a1, a2, a3, a4));
end;

class function Tekvo.get_zzsnssbbxx(a1, a2, a3, a4: PAnsiChar): AnsiString;
begin
  Result := TakeAnswer(TekvoDLL.get_zzsnssbbxx(a1, a2, a3, a4));
end;

class function Tekvo.get_fplyxx(a1, a2, a3, a4: PAnsiChar): AnsiString;
begin
  Result := TakeAnswer(TekvoDLL.get_fplyxx(a1, a2, a3, a4));
end;

class function Tekvo.get_fpjcxx(a1, a2, a3, a4: PAnsiChar): AnsiString;
begin
  Result := TakeAnswer(TekvoDLL.get_fpjcxx(a1, a2, a3, a4));
end;

class function Tekvo.get_nsrjbxx_ukey(a1: PAnsiChar): AnsiString;
begin
  Result := TakeAnswer(TekvoDLL.get_nsrjbxx_ukey(a1));
end;

class function Tekvo.get_nsrzsxx_ukey(a1, a2, a3: PAnsiChar): AnsiString;
begin
  Result := TakeAnswer(TekvoDLL.get_nsrzsxx_ukey(a1, a2, a3));
end;

class function Tekvo.get_zzsnssbbxx_ukey(a1, a2, a3: PAnsiChar): AnsiString;
begin
  Result := TakeAnswer(TekvoDLL.get_zzsnssbbxx_ukey(a1, a2, a3));
end;

class function Tekvo.get_fplyxx_ukey(a1, a2, a3: PAnsiChar): AnsiString;
begin
  Result := TakeAnswer(TekvoDLL.get_fplyxx_ukey(a1, a2, a3));
end;

class function Tekvo.get_fpjcxx_ukey(a1, a2, a3: PAnsiChar): AnsiString;
begin
  Result := TakeAnswer(TekvoDLL.get_fpjcxx_ukey(a1, a2, a3));
end;

class function Tekvo.set_wait_limit(Milliseconds: LongWord): LongWord;
begin
  Result := TekvoDLL.tekvo_set_wait_limit(Milliseconds);
end;

end.
