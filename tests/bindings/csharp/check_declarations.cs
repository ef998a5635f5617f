// Reads the P/Invoke declarations and the wrappers of a compiled host
// assembly by reflection and holds them against the DLL: each declaration of
// tekvo_DLL.dll must be one of its exports with the table's argument count,
// cdecl, IntPtr out, with byte[] in for a query and UTF-16 strings in for its
// <name>_w, or its wait limit, cdecl, uint in and out, or its last cause,
// cdecl, IntPtr out; the only other imports are kernel32's GetProcessHeap and
// HeapFree, the release of the blocks, and MultiByteToWideChar, which reads
// the answer as text; each export has its public wrappers (see CheckWrapper),
// the wait limit one public set_wait_limit(uint) that returns uint, and the
// cause one public last_cause() that returns string. Then it calls each
// wrapper with an argument that holds a NUL, which must be refused with an
// ArgumentException before the DLL is called (it is not there to be called
// here).
// Usage: mono check_declarations.exe ASSEMBLY OPERATIONS EXPORTS
//   OPERATIONS: lines "name argument_count"; EXPORTS: the DLL's export names.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;

static class CheckDeclarations
{
    static readonly List<string> failures = new List<string>();

    static void Expect(bool condition, string what)
    {
        if (!condition) failures.Add(what);
    }

    static int Main(string[] args)
    {
        Assembly assembly = Assembly.LoadFrom(args[0]);
        Dictionary<string, int> operations = File.ReadAllLines(args[1])
            .Where(line => line.Length > 0)
            .Select(line => line.Split(' '))
            .ToDictionary(row => row[0], row => int.Parse(row[1]));
        HashSet<string> exports = new HashSet<string>(File.ReadAllLines(args[2]).Where(line => line.Length > 0));
        Expect(operations.Count > 0, "no operations in " + args[1]);

        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance | BindingFlags.DeclaredOnly;
        MethodInfo[] methods = assembly.GetTypes().SelectMany(type => type.GetMethods(all)).ToArray();

        var declared = new Dictionary<string, int>();
        int waitLimitDeclarations = 0;
        int causeDeclarations = 0;
        foreach (MethodInfo method in methods.Where(m => (m.Attributes & MethodAttributes.PinvokeImpl) != 0))
        {
            var import = (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false).Single();
            string entry = import.EntryPoint ?? method.Name;
            string where = method.DeclaringType.FullName + "." + method.Name + " (" + import.Value + "!" + entry + ")";
            if (import.Value.Equals("tekvo_DLL.dll", StringComparison.OrdinalIgnoreCase) && entry == WaitLimitExport)
                CheckWaitLimitExport(method, import, where, exports, ref waitLimitDeclarations);
            else if (import.Value.Equals("tekvo_DLL.dll", StringComparison.OrdinalIgnoreCase) && entry == CauseExport)
                CheckCauseExport(method, import, where, exports, ref causeDeclarations);
            else if (import.Value.Equals("tekvo_DLL.dll", StringComparison.OrdinalIgnoreCase))
                CheckExport(method, import, entry, where, operations, exports, declared);
            else if (import.Value.Equals("kernel32.dll", StringComparison.OrdinalIgnoreCase))
                CheckRelease(method, import, entry, where);
            else
                failures.Add(where + ": an import from a DLL other than tekvo_DLL.dll and kernel32.dll");
        }
        foreach (var operation in operations)
        {
            Expect(declared.ContainsKey(operation.Key), operation.Key + ": not declared");
            Expect(declared.ContainsKey(operation.Key + "_w"), operation.Key + "_w: not declared");
            CheckWrapper(methods, operation.Key, operation.Value);
        }
        Expect(waitLimitDeclarations == 1, WaitLimitExport + ": declared " + waitLimitDeclarations + " times, not once");
        Expect(causeDeclarations == 1, CauseExport + ": declared " + causeDeclarations + " times, not once");
        CheckWaitLimitWrapper(methods);
        CheckCauseWrapper(methods);
        if (failures.Count == 0)
            foreach (var operation in operations)
                CheckNulRefused(methods, operation.Key, operation.Value);

        foreach (string failure in failures) Console.WriteLine("FAILED " + failure);
        Console.WriteLine("{0} declarations of tekvo_DLL.dll checked, {1} failures", declared.Count, failures.Count);
        return failures.Count == 0 ? 0 : 1;
    }

    static void CheckExport(MethodInfo method, DllImportAttribute import, string entry, string where,
                            Dictionary<string, int> operations, HashSet<string> exports, Dictionary<string, int> declared)
    {
        bool wide = entry.EndsWith("_w", StringComparison.Ordinal);
        string operation = wide ? entry.Substring(0, entry.Length - 2) : entry;
        Expect(exports.Contains(entry), where + ": not an export of the DLL");
        Expect(operations.ContainsKey(operation), where + ": not one of the operations or their _w forms");
        Expect(!declared.ContainsKey(entry), where + ": declared twice");
        ParameterInfo[] parameters = method.GetParameters();
        declared[entry] = parameters.Length;
        int count;
        if (operations.TryGetValue(operation, out count))
            Expect(parameters.Length == count, where + ": " + parameters.Length + " arguments, the export takes " + count);
        Expect(import.CallingConvention == CallingConvention.Cdecl, where + ": calling convention " + import.CallingConvention + ", not Cdecl");
        // A _w export takes UTF-16 strings; a narrow one the bytes the binding
        // terminates, never strings the marshaller converts in the system's
        // code page.
        if (wide)
            Expect(import.CharSet == CharSet.Unicode, where + ": CharSet " + import.CharSet + ", not Unicode");
        foreach (ParameterInfo parameter in parameters)
        {
            Type type = wide ? typeof(string) : typeof(byte[]);
            Expect(parameter.ParameterType == type, where + ": argument " + parameter.Name + " is " + parameter.ParameterType + ", not " + type);
            UnmanagedType? marshal = MarshalAs(parameter);
            Expect(marshal == null || marshal == (wide ? UnmanagedType.LPWStr : UnmanagedType.LPArray),
                   where + ": argument " + parameter.Name + " marshalled as " + marshal);
        }
        Expect(method.ReturnType == typeof(IntPtr), where + ": returns " + method.ReturnType + ", not IntPtr (the block would not reach HeapFree)");
    }

    const string WaitLimitExport = "tekvo_set_wait_limit";

    // Checks the declaration of unsigned long tekvo_set_wait_limit(unsigned
    // long), cdecl; unsigned long is 32 bits on Windows.
    static void CheckWaitLimitExport(MethodInfo method, DllImportAttribute import, string where,
                                     HashSet<string> exports, ref int declarations)
    {
        ++declarations;
        Expect(exports.Contains(WaitLimitExport), where + ": not an export of the DLL");
        Expect(import.CallingConvention == CallingConvention.Cdecl, where + ": calling convention " + import.CallingConvention + ", not Cdecl");
        Type[] parameters = method.GetParameters().Select(p => p.ParameterType).ToArray();
        Expect(parameters.SequenceEqual(new[] { typeof(uint) }) && method.ReturnType == typeof(uint),
               where + ": not uint " + WaitLimitExport + "(uint)");
    }

    const string CauseExport = "tekvo_last_cause";

    // Checks the declaration of the last cause: cdecl, no arguments, the
    // block's IntPtr out.
    static void CheckCauseExport(MethodInfo method, DllImportAttribute import, string where,
                                 HashSet<string> exports, ref int declarations)
    {
        ++declarations;
        Expect(exports.Contains(CauseExport), where + ": not an export of the DLL");
        Expect(import.CallingConvention == CallingConvention.Cdecl, where + ": calling convention " + import.CallingConvention + ", not Cdecl");
        Expect(method.GetParameters().Length == 0 && method.ReturnType == typeof(IntPtr), where + ": not IntPtr " + CauseExport + "()");
    }

    static void CheckCauseWrapper(MethodInfo[] methods)
    {
        MethodInfo[] wrappers = methods.Where(m => m.Name == "last_cause" && m.IsPublic && m.IsStatic && m.DeclaringType.IsPublic).ToArray();
        Expect(wrappers.Length == 1 && wrappers[0].GetParameters().Length == 0 && wrappers[0].ReturnType == typeof(string),
               "last_cause: not one public string last_cause()");
    }

    // Calls each public wrapper of the export with a NUL inside its first
    // argument: it must throw ArgumentException, the DLL (absent here) not
    // reached.
    static void CheckNulRefused(MethodInfo[] methods, string name, int count)
    {
        foreach (MethodInfo wrapper in methods.Where(m => (m.Name == name || m.Name == name + "_bytes") && m.IsPublic && m.IsStatic))
        {
            ParameterInfo[] parameters = wrapper.GetParameters();
            object[] arguments = new object[parameters.Length];
            for (int i = 0; i < count; ++i)
                arguments[i] = parameters[i].ParameterType == typeof(byte[]) ? (object)new byte[] { 0x61, 0 } : "\u4e2d\u6587";
            arguments[0] = parameters[0].ParameterType == typeof(byte[]) ? (object)new byte[] { 0x61, 0, 0x62 } : "a\0b";
            if (parameters.Length > count)
                arguments[count] = Enum.ToObject(parameters[count].ParameterType, 0);
            string where = wrapper.Name + "(" + string.Join(", ", parameters.Select(p => p.ParameterType.Name)) + ")";
            Exception thrown = null;
            try
            {
                wrapper.Invoke(null, arguments);
            }
            catch (TargetInvocationException invoked)
            {
                thrown = invoked.InnerException;
            }
            Expect(thrown is ArgumentException, where + ": an argument with a NUL gave " + (thrown == null ? "no exception" : thrown.GetType().Name + ": " + thrown.Message));
        }
    }

    // Checks that there is one public static set_wait_limit(uint) that returns
    // the previous limit as uint.
    static void CheckWaitLimitWrapper(MethodInfo[] methods)
    {
        MethodInfo[] wrappers = methods.Where(m => m.Name == "set_wait_limit" && m.IsPublic && m.IsStatic && m.DeclaringType.IsPublic).ToArray();
        Expect(wrappers.Length == 1, "set_wait_limit: " + wrappers.Length + " public wrappers, not 1");
        foreach (MethodInfo wrapper in wrappers)
        {
            Type[] parameters = wrapper.GetParameters().Select(p => p.ParameterType).ToArray();
            Expect(parameters.SequenceEqual(new[] { typeof(uint) }) && wrapper.ReturnType == typeof(uint),
                   wrapper.DeclaringType.FullName + ".set_wait_limit: not uint set_wait_limit(uint)");
        }
    }

    // Checks the declarations of HeapFree(GetProcessHeap(), 0, block), both
    // stdcall as the Windows API is.
    static void CheckRelease(MethodInfo method, DllImportAttribute import, string entry, string where)
    {
        Type[] parameters = method.GetParameters().Select(p => p.ParameterType).ToArray();
        bool winapi = import.CallingConvention == CallingConvention.Winapi || import.CallingConvention == CallingConvention.StdCall;
        Expect(winapi, where + ": calling convention " + import.CallingConvention + ", not Winapi");
        if (entry == "GetProcessHeap")
        {
            Expect(parameters.Length == 0 && method.ReturnType == typeof(IntPtr), where + ": not IntPtr GetProcessHeap()");
        }
        else if (entry == "HeapFree")
        {
            bool shape = parameters.SequenceEqual(new[] { typeof(IntPtr), typeof(uint), typeof(IntPtr) }) && method.ReturnType == typeof(bool);
            Expect(shape, where + ": not bool HeapFree(IntPtr, uint, IntPtr)");
            Expect(MarshalAs(method.ReturnParameter) == UnmanagedType.Bool, where + ": the result is not marshalled as a 4-byte BOOL");
        }
        else if (entry == "MultiByteToWideChar")
        {
            bool shape = parameters.SequenceEqual(new[] { typeof(uint), typeof(uint), typeof(byte[]), typeof(int), typeof(char[]), typeof(int) })
                         && method.ReturnType == typeof(int);
            Expect(shape, where + ": not int MultiByteToWideChar(uint, uint, byte[], int, char[], int)");
        }
        else
        {
            failures.Add(where + ": kernel32 is used only to release the blocks and to read the answer as text");
        }
    }

    // Checks that each export has its four public static wrappers: one named
    // after it, taking its string arguments and returning the answer as a
    // string; <name>_bytes, the same returning byte[], and one taking byte[]
    // arguments; and the obsolete one of 1.2.0 with an AnswerText after the
    // strings, returning string.
    static void CheckWrapper(MethodInfo[] methods, string name, int count)
    {
        string[] strings = Enumerable.Repeat(typeof(string).FullName, count).ToArray();
        string[] bytes = Enumerable.Repeat(typeof(byte[]).FullName, count).ToArray();
        var forms = new[]
        {
            new { Name = name, Parameters = strings, Returns = typeof(string), Obsolete = false },
            new { Name = name + "_bytes", Parameters = strings, Returns = typeof(byte[]), Obsolete = false },
            new { Name = name + "_bytes", Parameters = bytes, Returns = typeof(byte[]), Obsolete = false },
            new { Name = name, Parameters = strings.Concat(new[] { "Tekvo.AnswerText" }).ToArray(), Returns = typeof(string), Obsolete = true },
        };
        int expected = 0;
        foreach (var form in forms)
        {
            string where = name + "(" + string.Join(", ", form.Parameters) + ") as " + form.Name;
            MethodInfo[] wrappers = methods.Where(m => m.Name == form.Name && m.IsPublic && m.IsStatic && m.DeclaringType.IsPublic
                                                       && m.GetParameters().Select(p => p.ParameterType.FullName).SequenceEqual(form.Parameters)).ToArray();
            Expect(wrappers.Length == 1, where + ": " + wrappers.Length + " public wrappers, not 1");
            foreach (MethodInfo wrapper in wrappers)
            {
                Expect(wrapper.ReturnType == form.Returns, where + ": returns " + wrapper.ReturnType + ", not " + form.Returns);
                Expect(wrapper.IsDefined(typeof(ObsoleteAttribute), false) == form.Obsolete,
                       where + (form.Obsolete ? ": not marked [Obsolete]" : ": marked [Obsolete]"));
                Expect(wrapper.GetParameters().All(p => !p.IsOptional), where + ": has an optional argument, which makes calls ambiguous");
            }
            if (form.Name == name) ++expected;
        }
        int all = methods.Count(m => m.Name == name && m.IsPublic && m.IsStatic && m.DeclaringType.IsPublic);
        Expect(all == expected, name + ": " + all + " public wrappers, not " + expected);
    }

    static UnmanagedType? MarshalAs(ParameterInfo parameter)
    {
        var marshal = (MarshalAsAttribute)parameter.GetCustomAttributes(typeof(MarshalAsAttribute), false).SingleOrDefault();
        return marshal == null ? (UnmanagedType?)null : marshal.Value;
    }
}
