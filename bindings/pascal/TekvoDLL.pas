{ TekvoDLL brings the ten query operations of tekvo_DLL.dll to Delphi and
  Free Pascal hosts: a 32-bit program needs the win32 tekvo_DLL.dll, a 64-bit
  one the win64 DLL.

  The unit loads the DLL at run time, when Tekvo.Load names its path, or at
  the first call from 'tekvo_DLL.dll' on the DLL search path; a DLL that is
  missing, of the other bitness or older than the unit raises ETekvoDLL,
  which says which. The class Tekvo has a function for each export, named
  after it, which hands its arguments to the export's UTF-16 form <name>_w,
  so that no code page stands between the host's text and the tool, and
  returns the answer read in the calling thread's ANSI code page, the one the
  DLL reads narrow arguments in; <name>_bytes returns the answer's bytes as
  the tool wrote them:

    Tekvo.Load('C:\tekvo\tekvo_DLL.dll');
    Answer := Tekvo.get_nsrjbxx('91110000600037341L', '2026');
    Cause := Tekvo.last_cause;   (why this thread's last call answered so)

  Arguments are WideString, which every string type converts to ('' is an
  empty argument); an argument with a NUL inside raises ETekvoDLL, since the
  DLL would read it only up to there. TekvoAnsi keeps the narrow exports for
  Delphi 7 and earlier: it takes AnsiString in the system's code page and
  converts it to the calling thread's, refusing a character that code page
  lacks. The exports themselves are the variables below, set by Tekvo.Load;
  each returns the DLL's block, which the caller must release with
  HeapFree(GetProcessHeap, 0, P), as the classes do. A call blocks until the
  export tool has ended (Tekvo.set_wait_limit bounds the wait); calls in one
  working directory are served one after the other; the host's priorities
  stay raised after a call (see the README). }
unit TekvoDLL;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

uses
  SysUtils;

const
  TekvoLibrary = 'tekvo_DLL.dll';

type
  ETekvoDLL = class(Exception);

{ The exports are cdecl: the caller removes the arguments. }
var
  get_nsrjbxx: function(a1, a2: PAnsiChar): PAnsiChar; cdecl;
  get_nsrzsxx: function(a1, a2, a3, a4: PAnsiChar): PAnsiChar; cdecl;
  get_zzsnssbbxx: function(a1, a2, a3, a4: PAnsiChar): PAnsiChar; cdecl;
  get_fplyxx: function(a1, a2, a3, a4: PAnsiChar): PAnsiChar; cdecl;
  get_fpjcxx: function(a1, a2, a3, a4: PAnsiChar): PAnsiChar; cdecl;
  get_nsrjbxx_ukey: function(a1: PAnsiChar): PAnsiChar; cdecl;
  get_nsrzsxx_ukey: function(a1, a2, a3: PAnsiChar): PAnsiChar; cdecl;
  get_zzsnssbbxx_ukey: function(a1, a2, a3: PAnsiChar): PAnsiChar; cdecl;
  get_fplyxx_ukey: function(a1, a2, a3: PAnsiChar): PAnsiChar; cdecl;
  get_fpjcxx_ukey: function(a1, a2, a3: PAnsiChar): PAnsiChar; cdecl;
  get_nsrjbxx_w: function(a1, a2: PWideChar): PAnsiChar; cdecl;
  get_nsrzsxx_w: function(a1, a2, a3, a4: PWideChar): PAnsiChar; cdecl;
  get_zzsnssbbxx_w: function(a1, a2, a3, a4: PWideChar): PAnsiChar; cdecl;
  get_fplyxx_w: function(a1, a2, a3, a4: PWideChar): PAnsiChar; cdecl;
  get_fpjcxx_w: function(a1, a2, a3, a4: PWideChar): PAnsiChar; cdecl;
  get_nsrjbxx_ukey_w: function(a1: PWideChar): PAnsiChar; cdecl;
  get_nsrzsxx_ukey_w: function(a1, a2, a3: PWideChar): PAnsiChar; cdecl;
  get_zzsnssbbxx_ukey_w: function(a1, a2, a3: PWideChar): PAnsiChar; cdecl;
  get_fplyxx_ukey_w: function(a1, a2, a3: PWideChar): PAnsiChar; cdecl;
  get_fpjcxx_ukey_w: function(a1, a2, a3: PWideChar): PAnsiChar; cdecl;
  tekvo_set_wait_limit: function(Milliseconds: LongWord): LongWord; cdecl;
  tekvo_last_cause: function: PAnsiChar; cdecl;

type
  Tekvo = class
  public
    { Loads the DLL from Path, a file path or a name on the DLL search path,
      and finds its exports; raises ETekvoDLL when it cannot. Call it once,
      before the first call and before any thread makes one. }
    class procedure Load(const Path: WideString);
    class function get_nsrjbxx(const a1, a2: WideString): WideString;
    class function get_nsrjbxx_bytes(const a1, a2: WideString): AnsiString;
    class function get_nsrzsxx(const a1, a2, a3, a4: WideString): WideString;
    class function get_nsrzsxx_bytes(const a1, a2, a3, a4: WideString): AnsiString;
    class function get_zzsnssbbxx(const a1, a2, a3, a4: WideString): WideString;
    class function get_zzsnssbbxx_bytes(const a1, a2, a3, a4: WideString): AnsiString;
    class function get_fplyxx(const a1, a2, a3, a4: WideString): WideString;
    class function get_fplyxx_bytes(const a1, a2, a3, a4: WideString): AnsiString;
    class function get_fpjcxx(const a1, a2, a3, a4: WideString): WideString;
    class function get_fpjcxx_bytes(const a1, a2, a3, a4: WideString): AnsiString;
    class function get_nsrjbxx_ukey(const a1: WideString): WideString;
    class function get_nsrjbxx_ukey_bytes(const a1: WideString): AnsiString;
    class function get_nsrzsxx_ukey(const a1, a2, a3: WideString): WideString;
    class function get_nsrzsxx_ukey_bytes(const a1, a2, a3: WideString): AnsiString;
    class function get_zzsnssbbxx_ukey(const a1, a2, a3: WideString): WideString;
    class function get_zzsnssbbxx_ukey_bytes(const a1, a2, a3: WideString): AnsiString;
    class function get_fplyxx_ukey(const a1, a2, a3: WideString): WideString;
    class function get_fplyxx_ukey_bytes(const a1, a2, a3: WideString): AnsiString;
    class function get_fpjcxx_ukey(const a1, a2, a3: WideString): WideString;
    class function get_fpjcxx_ukey_bytes(const a1, a2, a3: WideString): AnsiString;
    (* Sets the longest a call waits, in milliseconds, for the whole process
       and for the calls that begin after it, and returns the limit that was
       in force. 0 means no limit, the default. With a limit, a call that does
       not get its turn in its working directory, or whose tool does not end,
       within the limit answers {"code": "-4"}; a tool that did not end in
       time is ended. The braces of the status text are why this comment is
       written with parentheses and stars. *)
    class function set_wait_limit(Milliseconds: LongWord): LongWord;
    (* Returns why the calling thread's last call answered as it did, as one
       line of JSON: "status" ("answer", "-2", "-3", "-4", or "none" before
       any call of this thread), "cause" (one word, such as "tool_missing"),
       "directory", "elapsed_ms", and "system_error" or "tool_exit_code"
       where there is one. Call it on the thread that made the call, right
       after it. *)
    class function last_cause: AnsiString;
  end;

  { The narrow exports, for Delphi 7 and earlier, whose strings are
    AnsiString: each argument is converted from the system's code page, which
    such a string is in, to the calling thread's, which the DLL reads it in; a
    character the thread's code page lacks, or a NUL, raises ETekvoDLL. The
    answer is its bytes, its text in the thread's code page. }
  TekvoAnsi = class
  public
    class function get_nsrjbxx(const a1, a2: AnsiString): AnsiString;
    class function get_nsrzsxx(const a1, a2, a3, a4: AnsiString): AnsiString;
    class function get_zzsnssbbxx(const a1, a2, a3, a4: AnsiString): AnsiString;
    class function get_fplyxx(const a1, a2, a3, a4: AnsiString): AnsiString;
    class function get_fpjcxx(const a1, a2, a3, a4: AnsiString): AnsiString;
    class function get_nsrjbxx_ukey(const a1: AnsiString): AnsiString;
    class function get_nsrzsxx_ukey(const a1, a2, a3: AnsiString): AnsiString;
    class function get_zzsnssbbxx_ukey(const a1, a2, a3: AnsiString): AnsiString;
    class function get_fplyxx_ukey(const a1, a2, a3: AnsiString): AnsiString;
    class function get_fpjcxx_ukey(const a1, a2, a3: AnsiString): AnsiString;
  end;

implementation

uses
  Windows;

const
  ThreadCodePage = 3; { CP_THREAD_ACP }

var
  Module: HMODULE = 0;

{ Sets Export, a variable of the unit, to the export Name of Loaded. }
procedure Bind(Loaded: HMODULE; const Path: WideString; var Export; const Name: AnsiString);
begin
  Pointer(Export) := GetProcAddress(Loaded, PAnsiChar(Name));
  if Pointer(Export) = nil then
  begin
    FreeLibrary(Loaded);
    raise ETekvoDLL.CreateFmt('%s has no export %s: it is older than this unit', [string(Path), string(Name)]);
  end;
end;

class procedure Tekvo.Load(const Path: WideString);
var
  Loaded: HMODULE;
  Error: DWORD;
begin
  Loaded := LoadLibraryW(PWideChar(Path));
  if Loaded = 0 then
  begin
    Error := GetLastError;
    case Error of
      ERROR_MOD_NOT_FOUND:
        raise ETekvoDLL.CreateFmt('cannot load %s: it is not there (error %d)', [string(Path), Error]);
      ERROR_BAD_EXE_FORMAT:
        raise ETekvoDLL.CreateFmt('cannot load %s: it is not of this program''s bitness (error %d): ' +
          'a 32-bit program needs the win32 tekvo_DLL.dll, a 64-bit one the win64 DLL', [string(Path), Error]);
    else
      raise ETekvoDLL.CreateFmt('cannot load %s (error %d)', [string(Path), Error]);
    end;
  end;
  Bind(Loaded, Path, TekvoDLL.get_nsrjbxx, 'get_nsrjbxx');
  Bind(Loaded, Path, TekvoDLL.get_nsrzsxx, 'get_nsrzsxx');
  Bind(Loaded, Path, TekvoDLL.get_zzsnssbbxx, 'get_zzsnssbbxx');
  Bind(Loaded, Path, TekvoDLL.get_fplyxx, 'get_fplyxx');
  Bind(Loaded, Path, TekvoDLL.get_fpjcxx, 'get_fpjcxx');
  Bind(Loaded, Path, TekvoDLL.get_nsrjbxx_ukey, 'get_nsrjbxx_ukey');
  Bind(Loaded, Path, TekvoDLL.get_nsrzsxx_ukey, 'get_nsrzsxx_ukey');
  Bind(Loaded, Path, TekvoDLL.get_zzsnssbbxx_ukey, 'get_zzsnssbbxx_ukey');
  Bind(Loaded, Path, TekvoDLL.get_fplyxx_ukey, 'get_fplyxx_ukey');
  Bind(Loaded, Path, TekvoDLL.get_fpjcxx_ukey, 'get_fpjcxx_ukey');
  Bind(Loaded, Path, TekvoDLL.get_nsrjbxx_w, 'get_nsrjbxx_w');
  Bind(Loaded, Path, TekvoDLL.get_nsrzsxx_w, 'get_nsrzsxx_w');
  Bind(Loaded, Path, TekvoDLL.get_zzsnssbbxx_w, 'get_zzsnssbbxx_w');
  Bind(Loaded, Path, TekvoDLL.get_fplyxx_w, 'get_fplyxx_w');
  Bind(Loaded, Path, TekvoDLL.get_fpjcxx_w, 'get_fpjcxx_w');
  Bind(Loaded, Path, TekvoDLL.get_nsrjbxx_ukey_w, 'get_nsrjbxx_ukey_w');
  Bind(Loaded, Path, TekvoDLL.get_nsrzsxx_ukey_w, 'get_nsrzsxx_ukey_w');
  Bind(Loaded, Path, TekvoDLL.get_zzsnssbbxx_ukey_w, 'get_zzsnssbbxx_ukey_w');
  Bind(Loaded, Path, TekvoDLL.get_fplyxx_ukey_w, 'get_fplyxx_ukey_w');
  Bind(Loaded, Path, TekvoDLL.get_fpjcxx_ukey_w, 'get_fpjcxx_ukey_w');
  Bind(Loaded, Path, TekvoDLL.tekvo_set_wait_limit, 'tekvo_set_wait_limit');
  Bind(Loaded, Path, TekvoDLL.tekvo_last_cause, 'tekvo_last_cause');
  Module := Loaded;
end;

procedure EnsureLoaded;
begin
  if Module = 0 then
    Tekvo.Load(TekvoLibrary);
end;

{ Copies the answer's bytes and releases the block, also when the copy
  raises. }
function TakeAnswer(Answer: PAnsiChar): AnsiString;
begin
  try
    Result := Answer;
  finally
    HeapFree(GetProcessHeap, 0, Answer);
  end;
end;

{ Reads the answer as the DLL reads narrow arguments: in the calling thread's
  ANSI code page. }
function ThreadAnsiText(const Answer: AnsiString): WideString;
var
  Units: Integer;
begin
  Result := '';
  if Answer = '' then
    Exit;
  Units := MultiByteToWideChar(ThreadCodePage, 0, PAnsiChar(Answer), Length(Answer), nil, 0);
  if Units = 0 then
    raise ETekvoDLL.CreateFmt('the answer cannot be read in this thread''s ANSI code page (error %d)', [GetLastError]);
  SetLength(Result, Units);
  MultiByteToWideChar(ThreadCodePage, 0, PAnsiChar(Answer), Length(Answer), PWideChar(Result), Units);
end;

{ Returns the argument for a _w export. }
function Wide(const Text: WideString): PWideChar;
var
  I: Integer;
begin
  for I := 1 to Length(Text) do
    if Text[I] = #0 then
      raise ETekvoDLL.Create('an argument holds a NUL character, which would end it there');
  Result := PWideChar(Text);
end;

{ Returns the argument's text in the calling thread's ANSI code page. A
  character that code page lacks would reach the tool as another one: the
  conversion back shows it. }
function ThreadAnsi(const Text: AnsiString): AnsiString;
var
  Text16: WideString;
  Size: Integer;
begin
  Result := '';
  if Pos(#0, Text) > 0 then
    raise ETekvoDLL.Create('an argument holds a NUL character, which would end it there');
  Text16 := WideString(Text);
  if Text16 = '' then
    Exit;
  Size := WideCharToMultiByte(ThreadCodePage, 0, PWideChar(Text16), Length(Text16), nil, 0, nil, nil);
  SetLength(Result, Size);
  if (Size = 0) or (WideCharToMultiByte(ThreadCodePage, 0, PWideChar(Text16), Length(Text16), PAnsiChar(Result),
      Size, nil, nil) <> Size) or (ThreadAnsiText(Result) <> Text16) then
    raise ETekvoDLL.Create('an argument holds a character that this thread''s ANSI code page lacks');
end;

{ Inside the classes the plain names are their own functions: the exports
  are named through the unit. The arguments are made before the export is
  called, so that no call starts with an argument refused. }

class function Tekvo.get_nsrjbxx(const a1, a2: WideString): WideString;
begin
  Result := ThreadAnsiText(Tekvo.get_nsrjbxx_bytes(a1, a2));
end;

class function Tekvo.get_nsrjbxx_bytes(const a1, a2: WideString): AnsiString;
begin
  EnsureLoaded;
  Result := TakeAnswer(TekvoDLL.get_nsrjbxx_w(Wide(a1), Wide(a2)));
end;

class function Tekvo.get_nsrzsxx(const a1, a2, a3, a4: WideString): WideString;
begin
  Result := ThreadAnsiText(Tekvo.get_nsrzsxx_bytes(a1, a2, a3, a4));
end;

class function Tekvo.get_nsrzsxx_bytes(const a1, a2, a3, a4: WideString): AnsiString;
begin
  EnsureLoaded;
  Result := TakeAnswer(TekvoDLL.get_nsrzsxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)));
end;

class function Tekvo.get_zzsnssbbxx(const a1, a2, a3, a4: WideString): WideString;
begin
  Result := ThreadAnsiText(Tekvo.get_zzsnssbbxx_bytes(a1, a2, a3, a4));
end;

class function Tekvo.get_zzsnssbbxx_bytes(const a1, a2, a3, a4: WideString): AnsiString;
begin
  EnsureLoaded;
  Result := TakeAnswer(TekvoDLL.get_zzsnssbbxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)));
end;

class function Tekvo.get_fplyxx(const a1, a2, a3, a4: WideString): WideString;
begin
  Result := ThreadAnsiText(Tekvo.get_fplyxx_bytes(a1, a2, a3, a4));
end;

class function Tekvo.get_fplyxx_bytes(const a1, a2, a3, a4: WideString): AnsiString;
begin
  EnsureLoaded;
  Result := TakeAnswer(TekvoDLL.get_fplyxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)));
end;

class function Tekvo.get_fpjcxx(const a1, a2, a3, a4: WideString): WideString;
begin
  Result := ThreadAnsiText(Tekvo.get_fpjcxx_bytes(a1, a2, a3, a4));
end;

class function Tekvo.get_fpjcxx_bytes(const a1, a2, a3, a4: WideString): AnsiString;
begin
  EnsureLoaded;
  Result := TakeAnswer(TekvoDLL.get_fpjcxx_w(Wide(a1), Wide(a2), Wide(a3), Wide(a4)));
end;

class function Tekvo.get_nsrjbxx_ukey(const a1: WideString): WideString;
begin
  Result := ThreadAnsiText(Tekvo.get_nsrjbxx_ukey_bytes(a1));
end;

class function Tekvo.get_nsrjbxx_ukey_bytes(const a1: WideString): AnsiString;
begin
  EnsureLoaded;
  Result := TakeAnswer(TekvoDLL.get_nsrjbxx_ukey_w(Wide(a1)));
end;

class function Tekvo.get_nsrzsxx_ukey(const a1, a2, a3: WideString): WideString;
begin
  Result := ThreadAnsiText(Tekvo.get_nsrzsxx_ukey_bytes(a1, a2, a3));
end;

class function Tekvo.get_nsrzsxx_ukey_bytes(const a1, a2, a3: WideString): AnsiString;
begin
  EnsureLoaded;
  Result := TakeAnswer(TekvoDLL.get_nsrzsxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)));
end;

class function Tekvo.get_zzsnssbbxx_ukey(const a1, a2, a3: WideString): WideString;
begin
  Result := ThreadAnsiText(Tekvo.get_zzsnssbbxx_ukey_bytes(a1, a2, a3));
end;

class function Tekvo.get_zzsnssbbxx_ukey_bytes(const a1, a2, a3: WideString): AnsiString;
begin
  EnsureLoaded;
  Result := TakeAnswer(TekvoDLL.get_zzsnssbbxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)));
end;

class function Tekvo.get_fplyxx_ukey(const a1, a2, a3: WideString): WideString;
begin
  Result := ThreadAnsiText(Tekvo.get_fplyxx_ukey_bytes(a1, a2, a3));
end;

class function Tekvo.get_fplyxx_ukey_bytes(const a1, a2, a3: WideString): AnsiString;
begin
  EnsureLoaded;
  Result := TakeAnswer(TekvoDLL.get_fplyxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)));
end;

class function Tekvo.get_fpjcxx_ukey(const a1, a2, a3: WideString): WideString;
begin
  Result := ThreadAnsiText(Tekvo.get_fpjcxx_ukey_bytes(a1, a2, a3));
end;

class function Tekvo.get_fpjcxx_ukey_bytes(const a1, a2, a3: WideString): AnsiString;
begin
  EnsureLoaded;
  Result := TakeAnswer(TekvoDLL.get_fpjcxx_ukey_w(Wide(a1), Wide(a2), Wide(a3)));
end;

class function TekvoAnsi.get_nsrjbxx(const a1, a2: AnsiString): AnsiString;
var
  N1, N2: AnsiString;
begin
  EnsureLoaded;
  N1 := ThreadAnsi(a1);
  N2 := ThreadAnsi(a2);
  Result := TakeAnswer(TekvoDLL.get_nsrjbxx(PAnsiChar(N1), PAnsiChar(N2)));
end;

class function TekvoAnsi.get_nsrzsxx(const a1, a2, a3, a4: AnsiString): AnsiString;
var
  N1, N2, N3, N4: AnsiString;
begin
  EnsureLoaded;
  N1 := ThreadAnsi(a1);
  N2 := ThreadAnsi(a2);
  N3 := ThreadAnsi(a3);
  N4 := ThreadAnsi(a4);
  Result := TakeAnswer(TekvoDLL.get_nsrzsxx(PAnsiChar(N1), PAnsiChar(N2), PAnsiChar(N3), PAnsiChar(N4)));
end;

class function TekvoAnsi.get_zzsnssbbxx(const a1, a2, a3, a4: AnsiString): AnsiString;
var
  N1, N2, N3, N4: AnsiString;
begin
  EnsureLoaded;
  N1 := ThreadAnsi(a1);
  N2 := ThreadAnsi(a2);
  N3 := ThreadAnsi(a3);
  N4 := ThreadAnsi(a4);
  Result := TakeAnswer(TekvoDLL.get_zzsnssbbxx(PAnsiChar(N1), PAnsiChar(N2), PAnsiChar(N3), PAnsiChar(N4)));
end;

class function TekvoAnsi.get_fplyxx(const a1, a2, a3, a4: AnsiString): AnsiString;
var
  N1, N2, N3, N4: AnsiString;
begin
  EnsureLoaded;
  N1 := ThreadAnsi(a1);
  N2 := ThreadAnsi(a2);
  N3 := ThreadAnsi(a3);
  N4 := ThreadAnsi(a4);
  Result := TakeAnswer(TekvoDLL.get_fplyxx(PAnsiChar(N1), PAnsiChar(N2), PAnsiChar(N3), PAnsiChar(N4)));
end;

class function TekvoAnsi.get_fpjcxx(const a1, a2, a3, a4: AnsiString): AnsiString;
var
  N1, N2, N3, N4: AnsiString;
begin
  EnsureLoaded;
  N1 := ThreadAnsi(a1);
  N2 := ThreadAnsi(a2);
  N3 := ThreadAnsi(a3);
  N4 := ThreadAnsi(a4);
  Result := TakeAnswer(TekvoDLL.get_fpjcxx(PAnsiChar(N1), PAnsiChar(N2), PAnsiChar(N3), PAnsiChar(N4)));
end;

class function TekvoAnsi.get_nsrjbxx_ukey(const a1: AnsiString): AnsiString;
var
  N1: AnsiString;
begin
  EnsureLoaded;
  N1 := ThreadAnsi(a1);
  Result := TakeAnswer(TekvoDLL.get_nsrjbxx_ukey(PAnsiChar(N1)));
end;

class function TekvoAnsi.get_nsrzsxx_ukey(const a1, a2, a3: AnsiString): AnsiString;
var
  N1, N2, N3: AnsiString;
begin
  EnsureLoaded;
  N1 := ThreadAnsi(a1);
  N2 := ThreadAnsi(a2);
  N3 := ThreadAnsi(a3);
  Result := TakeAnswer(TekvoDLL.get_nsrzsxx_ukey(PAnsiChar(N1), PAnsiChar(N2), PAnsiChar(N3)));
end;

class function TekvoAnsi.get_zzsnssbbxx_ukey(const a1, a2, a3: AnsiString): AnsiString;
var
  N1, N2, N3: AnsiString;
begin
  EnsureLoaded;
  N1 := ThreadAnsi(a1);
  N2 := ThreadAnsi(a2);
  N3 := ThreadAnsi(a3);
  Result := TakeAnswer(TekvoDLL.get_zzsnssbbxx_ukey(PAnsiChar(N1), PAnsiChar(N2), PAnsiChar(N3)));
end;

class function TekvoAnsi.get_fplyxx_ukey(const a1, a2, a3: AnsiString): AnsiString;
var
  N1, N2, N3: AnsiString;
begin
  EnsureLoaded;
  N1 := ThreadAnsi(a1);
  N2 := ThreadAnsi(a2);
  N3 := ThreadAnsi(a3);
  Result := TakeAnswer(TekvoDLL.get_fplyxx_ukey(PAnsiChar(N1), PAnsiChar(N2), PAnsiChar(N3)));
end;

class function TekvoAnsi.get_fpjcxx_ukey(const a1, a2, a3: AnsiString): AnsiString;
var
  N1, N2, N3: AnsiString;
begin
  EnsureLoaded;
  N1 := ThreadAnsi(a1);
  N2 := ThreadAnsi(a2);
  N3 := ThreadAnsi(a3);
  Result := TakeAnswer(TekvoDLL.get_fpjcxx_ukey(PAnsiChar(N1), PAnsiChar(N2), PAnsiChar(N3)));
end;

class function Tekvo.set_wait_limit(Milliseconds: LongWord): LongWord;
begin
  EnsureLoaded;
  Result := TekvoDLL.tekvo_set_wait_limit(Milliseconds);
end;

class function Tekvo.last_cause: AnsiString;
begin
  EnsureLoaded;
  Result := TakeAnswer(TekvoDLL.tekvo_last_cause());
end;

end.
