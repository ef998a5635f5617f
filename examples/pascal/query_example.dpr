{ Runs each of the ten query operations once through the TekvoDLL unit and
  prints the answers, one a line, each call waiting a minute at most. Run it
  with tekvo_DLL.dll beside it (or on the DLL search path) and
  tekvo_exp_cmd.exe in the current directory. }
program query_example;

{$APPTYPE CONSOLE}
{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

uses
  TekvoDLL;

const
  TaxpayerId = '91110000600037341L';

begin
  { A call that takes longer answers the status text with code -4. }
  Tekvo.set_wait_limit(60000);
  Writeln(Tekvo.get_nsrjbxx(TaxpayerId, '2026'));
  Writeln(Tekvo.get_nsrzsxx(TaxpayerId, '2026', '01', '12'));
  Writeln(Tekvo.get_zzsnssbbxx(TaxpayerId, '2026', '01', '12'));
  Writeln(Tekvo.get_fplyxx(TaxpayerId, '2026', '01', '12'));
  Writeln(Tekvo.get_fpjcxx(TaxpayerId, '2026', '01', '12'));
  Writeln(Tekvo.get_nsrjbxx_ukey(TaxpayerId));
  Writeln(Tekvo.get_nsrzsxx_ukey(TaxpayerId, '2026', '01'));
  Writeln(Tekvo.get_zzsnssbbxx_ukey(TaxpayerId, '2026', '01'));
  Writeln(Tekvo.get_fplyxx_ukey(TaxpayerId, '2026', '01'));
  { '' stands for an empty argument }
  Writeln(Tekvo.get_fpjcxx_ukey(TaxpayerId, '', '01'));
end.
