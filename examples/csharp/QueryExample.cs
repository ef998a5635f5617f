// Runs get_nsrjbxx through bindings/csharp/Tekvo.cs and prints the answer.
// Build it for x86 together with the binding, for example
//     csc -platform:x86 -out:QueryExample.exe examples\csharp\QueryExample.cs bindings\csharp\Tekvo.cs
// and run it with tekvo_DLL.dll beside it and tekvo_exp_cmd.exe in the current
// directory.
using System;
using Tekvo;

static class QueryExample
{
    static int Main(string[] args)
    {
        string taxpayerId = args.Length > 0 ? args[0] : "91110000600037341L";
        string year = args.Length > 1 ? args[1] : "2026";

        // Blocks until the tool has ended; the answer is read in this thread's ANSI
        // code page. Encoding.UTF8.GetString(TekvoDll.get_nsrjbxx_bytes(...)) if the
        // tool writes UTF-8.
        string answer = TekvoDll.get_nsrjbxx(taxpayerId, year);
        Console.WriteLine(answer);
        return 0;
    }
}
