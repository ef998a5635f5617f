// Reads the compiled Java binding by reflection and holds it against the DLL:
// TekvoLibrary is a plain (cdecl) JNA Library whose methods are exports of
// the DLL with the table's argument counts, byte[] or Pointer arguments for a
// query and WString ones for its <name>_w, and a Pointer result, the wait
// limit, int in and out, and the last cause, Pointer out; Kernel32, stdcall,
// declares the release of the blocks and the code page conversion with their
// Windows shapes, and no other native library is declared; Tekvo has for each
// export a String method of its name, the deprecated byte[] one of 1.2.0, and
// <name>_bytes for String and byte[] arguments, setWaitLimit(long) returning
// long and lastCause() returning String.
// Then it drives Tekvo over stand-ins of the two libraries: each String
// method calls the export's <name>_w with its text, each byte[] one the
// narrow export with its arguments NUL-terminated; each returns the answer up
// to its NUL (the text form reading it in CP_THREAD_ACP), and releases the
// block once, also when reading the answer fails; an argument with a NUL is
// refused in both forms before any call; setWaitLimit hands over the limits
// of 0 to 2^32 - 1, reads the previous one as unsigned, and refuses any other
// limit without calling the DLL; lastCause returns the cause record and
// releases it. Last, a failed load blames the bitness only for a DLL of the
// other bitness, named by its path or found on the class path under this
// Java's resource prefix.
// Usage: java -cp jna.jar:CLASSES:. CheckDeclarations CLASSES OPERATIONS EXPORTS
//   OPERATIONS: lines "name argument_count"; EXPORTS: the DLL's export names.
import com.sun.jna.Library;
import com.sun.jna.Memory;
import com.sun.jna.Platform;
import com.sun.jna.Pointer;
import com.sun.jna.WString;
import com.sun.jna.win32.StdCallLibrary;
import java.io.IOException;
import java.lang.reflect.Constructor;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.lang.reflect.Proxy;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.stream.Collectors;
import java.util.stream.Stream;

public class CheckDeclarations {
    private static final List<String> failures = new ArrayList<>();
    private static final String WAIT_LIMIT_EXPORT = "tekvo_set_wait_limit";
    private static final String CAUSE_EXPORT = "tekvo_last_cause";

    private static void expect(boolean condition, String what) {
        if (!condition) {
            failures.add(what);
        }
    }

    // The kernel32 functions the binding may declare, each with its only
    // right shape: the result type, then the argument types.
    private static final Map<String, List<Class<?>>> KERNEL32 = new LinkedHashMap<>();

    static {
        KERNEL32.put("GetProcessHeap", Arrays.asList(Pointer.class));
        KERNEL32.put("HeapFree", Arrays.asList(boolean.class, Pointer.class, int.class, Pointer.class));
        KERNEL32.put("MultiByteToWideChar", Arrays.asList(int.class, int.class, int.class, byte[].class, int.class,
                byte[].class, int.class));
    }

    public static void main(String[] args) throws Exception {
        Path classes = Paths.get(args[0]);
        Map<String, Integer> operations = new LinkedHashMap<>();
        for (String line : Files.readAllLines(Paths.get(args[1]))) {
            if (!line.isEmpty()) {
                String[] row = line.split(" ");
                operations.put(row[0], Integer.parseInt(row[1]));
            }
        }
        Set<String> exports = Files.readAllLines(Paths.get(args[2])).stream()
                .filter(line -> !line.isEmpty()).collect(Collectors.toSet());
        expect(!operations.isEmpty(), "no operations in " + args[1]);

        ClassLoader loader = CheckDeclarations.class.getClassLoader();
        Class<?> library = Class.forName("tekvo.TekvoLibrary", false, loader);
        Class<?> kernel32 = Class.forName("tekvo.Kernel32", false, loader);
        Class<?> tekvo = Class.forName("tekvo.Tekvo", false, loader);
        for (Class<?> type : compiledClasses(classes, loader)) {
            if (type.isInterface() && Library.class.isAssignableFrom(type)) {
                expect(type == library || type == kernel32, type.getName() + ": a native library other than "
                        + "tekvo_DLL.dll and kernel32");
            }
        }

        checkExports(library, operations, exports);
        checkKernel32(kernel32);
        checkWrappers(tekvo, operations);
        if (failures.isEmpty()) {
            driveWrappers(tekvo, library, kernel32, operations);
        }
        checkLoadFailures(tekvo, classes);

        for (String failure : failures) {
            System.out.println("FAILED " + failure);
        }
        System.out.println(operations.size() + " operations checked, " + failures.size() + " failures");
        System.exit(failures.isEmpty() ? 0 : 1);
    }

    private static List<Class<?>> compiledClasses(Path classes, ClassLoader loader) throws IOException,
            ClassNotFoundException {
        List<Class<?>> types = new ArrayList<>();
        try (Stream<Path> files = Files.walk(classes)) {
            for (Path file : files.filter(f -> f.toString().endsWith(".class")).collect(Collectors.toList())) {
                String name = classes.relativize(file).toString().replace(file.getFileSystem().getSeparator(), ".");
                types.add(Class.forName(name.substring(0, name.length() - ".class".length()), false, loader));
            }
        }
        return types;
    }

    // Checks that each method is an export of the DLL and an operation,
    // declared once, with the table's argument count, and cdecl: a plain
    // Library, not StdCallLibrary.
    private static void checkExports(Class<?> library, Map<String, Integer> operations, Set<String> exports) {
        expect(library.isInterface() && Library.class.isAssignableFrom(library),
                library.getName() + ": not an interface over com.sun.jna.Library");
        expect(!StdCallLibrary.class.isAssignableFrom(library),
                library.getName() + ": a StdCallLibrary, but the exports are cdecl");
        Set<String> declared = new HashSet<>();
        for (Method method : library.getDeclaredMethods()) {
            String name = method.getName();
            String where = library.getName() + "." + name;
            expect(exports.contains(name), where + ": not an export of the DLL");
            expect(declared.add(name), where + ": declared twice");
            if (name.equals(WAIT_LIMIT_EXPORT)) {
                // unsigned long is 32 bits on Windows.
                expect(method.getReturnType() == int.class
                        && Arrays.equals(method.getParameterTypes(), new Class<?>[] {int.class}),
                        where + ": not int " + name + "(int)");
                continue;
            }
            if (name.equals(CAUSE_EXPORT)) {
                expect(method.getReturnType() == Pointer.class && method.getParameterCount() == 0,
                        where + ": not Pointer " + name + "()");
                continue;
            }
            boolean wide = name.endsWith("_w");
            String operation = wide ? name.substring(0, name.length() - 2) : name;
            expect(operations.containsKey(operation), where + ": not one of the operations or their _w forms");
            Integer count = operations.get(operation);
            expect(count == null || method.getParameterCount() == count,
                    where + ": " + method.getParameterCount() + " arguments, the export takes " + count);
            for (Class<?> parameter : method.getParameterTypes()) {
                expect(wide ? parameter == WString.class : parameter == byte[].class || parameter == Pointer.class,
                        where + ": an argument of " + parameter.getName() + ", not "
                                + (wide ? "WString" : "byte[] or Pointer"));
            }
            expect(method.getReturnType() == Pointer.class,
                    where + ": returns " + method.getReturnType().getName() + ", not Pointer");
        }
        for (String operation : operations.keySet()) {
            expect(declared.contains(operation), operation + ": not declared in " + library.getName());
            expect(declared.contains(operation + "_w"), operation + "_w: not declared in " + library.getName());
        }
        for (String function : Arrays.asList(WAIT_LIMIT_EXPORT, CAUSE_EXPORT)) {
            expect(declared.contains(function), function + ": not declared in " + library.getName());
        }
    }

    // Checks that Kernel32 is stdcall, as the Windows API is on x86, and holds
    // only the known functions, each of its shape, the release of the blocks
    // among them.
    private static void checkKernel32(Class<?> kernel32) {
        expect(StdCallLibrary.class.isAssignableFrom(kernel32), kernel32.getName() + ": not a StdCallLibrary");
        Set<String> declared = new HashSet<>();
        for (Method method : kernel32.getDeclaredMethods()) {
            String where = kernel32.getName() + "." + method.getName();
            List<Class<?>> shape = KERNEL32.get(method.getName());
            expect(declared.add(method.getName()), where + ": declared twice");
            if (shape == null) {
                failures.add(where + ": not one of the kernel32 functions the binding needs");
                continue;
            }
            List<Class<?>> found = new ArrayList<>();
            found.add(method.getReturnType());
            found.addAll(Arrays.asList(method.getParameterTypes()));
            expect(found.equals(shape), where + ": " + found + ", not " + shape);
        }
        expect(declared.contains("GetProcessHeap") && declared.contains("HeapFree"),
                kernel32.getName() + ": no GetProcessHeap and HeapFree to release the blocks");
    }

    // Checks that each export has exactly two public methods of its name,
    // String arguments to a String and the deprecated byte[] arguments to
    // byte[], and two named <name>_bytes, String and byte[] arguments to
    // byte[]; and that the loaders are there.
    private static void checkWrappers(Class<?> tekvo, Map<String, Integer> operations) throws NoSuchMethodException {
        expect(Modifier.isPublic(tekvo.getModifiers()), tekvo.getName() + ": not public");
        for (Map.Entry<String, Integer> operation : operations.entrySet()) {
            String name = operation.getKey();
            // Each row: the method's name, its arguments' type, its result's
            // type, and whether it is deprecated.
            Object[][] forms = {
                {name, String.class, String.class, false},
                {name, byte[].class, byte[].class, true},
                {name + "_bytes", String.class, byte[].class, false},
                {name + "_bytes", byte[].class, byte[].class, false},
            };
            for (String methodName : Arrays.asList(name, name + "_bytes")) {
                long count = Arrays.stream(tekvo.getMethods()).filter(m -> m.getName().equals(methodName)).count();
                expect(count == 2, tekvo.getName() + "." + methodName + ": " + count + " public methods, not 2");
            }
            for (Object[] form : forms) {
                Class<?>[] parameters = new Class<?>[operation.getValue()];
                Arrays.fill(parameters, (Class<?>) form[1]);
                String where = tekvo.getName() + "." + form[0] + "(" + operation.getValue() + " "
                        + ((Class<?>) form[1]).getSimpleName() + ")";
                try {
                    Method wrapper = tekvo.getMethod((String) form[0], parameters);
                    expect(wrapper.getReturnType() == form[2], where + ": returns " + wrapper.getReturnType().getName());
                    expect(!Modifier.isStatic(wrapper.getModifiers()), where + ": static");
                    expect(wrapper.isAnnotationPresent(Deprecated.class) == (Boolean) form[3],
                            where + ((Boolean) form[3] ? ": not @Deprecated" : ": @Deprecated"));
                } catch (NoSuchMethodException missing) {
                    failures.add(where + ": missing");
                }
            }
        }
        List<Method> waitLimits = Arrays.stream(tekvo.getMethods()).filter(m -> m.getName().equals("setWaitLimit"))
                .collect(Collectors.toList());
        expect(waitLimits.size() == 1, tekvo.getName() + ".setWaitLimit: " + waitLimits.size()
                + " public methods, not 1");
        for (Method waitLimit : waitLimits) {
            expect(waitLimit.getReturnType() == long.class
                    && Arrays.equals(waitLimit.getParameterTypes(), new Class<?>[] {long.class})
                    && !Modifier.isStatic(waitLimit.getModifiers()),
                    tekvo.getName() + ".setWaitLimit: not an instance method long setWaitLimit(long)");
        }
        try {
            Method cause = tekvo.getMethod("lastCause");
            expect(cause.getReturnType() == String.class && !Modifier.isStatic(cause.getModifiers()),
                    tekvo.getName() + ".lastCause: not an instance method String lastCause()");
        } catch (NoSuchMethodException missing) {
            failures.add(tekvo.getName() + ".lastCause(): missing");
        }
        for (Class<?>[] parameters : Arrays.asList(new Class<?>[0], new Class<?>[] {String.class})) {
            Method load = tekvo.getMethod("load", parameters);
            expect(Modifier.isStatic(load.getModifiers()) && load.getReturnType() == tekvo,
                    tekvo.getName() + ".load" + Arrays.toString(parameters) + ": not a static factory of Tekvo");
        }
    }

    // These record the calls a stand-in library received, and the blocks
    // released.
    private static final List<String> called = new ArrayList<>();
    private static final List<Object[]> passed = new ArrayList<>();
    private static final List<Pointer> answered = new ArrayList<>();
    private static final List<Pointer> released = new ArrayList<>();
    private static final List<Integer> decodedIn = new ArrayList<>();
    private static final int CP_THREAD_ACP = 3;
    private static final Pointer HEAP = Pointer.createConstant(0x10000);
    // The stand-in's wait limit export answers this as the previous limit.
    private static int previousWaitLimit;

    private static final String[] TEXTS = {"\u4e2d\u6587", "\u20ac\u00f1"};

    private static byte[] answerOf(String name) {
        return ("answer of " + name).getBytes(StandardCharsets.US_ASCII);
    }

    // Returns a stand-in of the DLL: each export answers with a block that
    // holds its answer, a NUL and more bytes after it.
    private static Object standInLibrary(Class<?> library) {
        return Proxy.newProxyInstance(library.getClassLoader(), new Class<?>[] {library}, (proxy, method, args) -> {
            if (method.getName().equals(WAIT_LIMIT_EXPORT)) {
                called.add(method.getName());
                passed.add(args.clone());
                return previousWaitLimit;
            }
            byte[] answer = answerOf(method.getName());
            byte[] after = "\0after the NUL\0".getBytes(StandardCharsets.US_ASCII);
            Memory block = new Memory(answer.length + after.length);
            block.write(0, answer, 0, answer.length);
            block.write(answer.length, after, 0, after.length);
            called.add(method.getName());
            passed.add(args == null ? new Object[0] : args.clone());
            answered.add(block);
            return block;
        });
    }

    // Returns a stand-in of kernel32 that records the releases, and whose
    // every conversion fails.
    private static Object standInKernel32(Class<?> kernel32) {
        return Proxy.newProxyInstance(kernel32.getClassLoader(), new Class<?>[] {kernel32}, (proxy, method, args) -> {
            switch (method.getName()) {
                case "GetProcessHeap":
                    return HEAP;
                case "HeapFree":
                    expect(HEAP.equals(args[0]) && Integer.valueOf(0).equals(args[1]),
                            "HeapFree not called as HeapFree(GetProcessHeap(), 0, block)");
                    released.add((Pointer) args[2]);
                    return true;
                case "MultiByteToWideChar":
                    decodedIn.add((Integer) args[0]);
                    return 0;
                default:
                    failures.add("kernel32." + method.getName() + " called for null arguments");
                    return method.getReturnType() == boolean.class ? (Object) false : (Object) 0;
            }
        });
    }

    private static Object call(Object dll, Method method, Object[] arguments) throws IllegalAccessException {
        try {
            return method.invoke(dll, arguments);
        } catch (InvocationTargetException thrown) {
            return thrown.getCause();
        }
    }

    private static void expectOneRelease(String where) {
        expect(answered.size() == 1 && released.size() == 1 && released.get(0).equals(answered.get(0)),
                where + ": " + released.size() + " releases of the " + answered.size() + " blocks, not one of it");
    }

    private static void driveWrappers(Class<?> tekvo, Class<?> library, Class<?> kernel32,
                                      Map<String, Integer> operations) throws Exception {
        Constructor<?> constructor = tekvo.getDeclaredConstructor(library, kernel32);
        constructor.setAccessible(true);
        Object dll = constructor.newInstance(standInLibrary(library), standInKernel32(kernel32));
        for (Map.Entry<String, Integer> operation : operations.entrySet()) {
            String name = operation.getKey();
            int count = operation.getValue();
            Class<?>[] bytes = new Class<?>[count];
            Arrays.fill(bytes, byte[].class);
            Class<?>[] strings = new Class<?>[count];
            Arrays.fill(strings, String.class);

            // The arguments are the bytes of a1 to a(n-1), and null for the
            // last one.
            Object[] arguments = new Object[count];
            for (int i = 0; i + 1 < count; ++i) {
                arguments[i] = ("argument " + (i + 1)).getBytes(StandardCharsets.US_ASCII);
            }
            // The bytes form and the deprecated one of 1.2.0 pass the bytes and
            // return the answer's, without a conversion.
            for (String methodName : Arrays.asList(name + "_bytes", name)) {
                String where = methodName + "(byte[]...)";
                clear();
                Object answer = call(dll, tekvo.getMethod(methodName, bytes), arguments);
                expect(called.equals(Arrays.asList(name)), where + ": called " + called);
                expect(answer instanceof byte[] && Arrays.equals((byte[]) answer, answerOf(name)),
                        where + ": answered " + describe(answer));
                for (int i = 0; i < count && called.size() == 1; ++i) {
                    Object got = passed.get(0)[i];
                    byte[] want = arguments[i] == null ? null : Arrays.copyOf((byte[]) arguments[i], ((byte[]) arguments[i]).length + 1);
                    expect(want == null ? got == null : got instanceof byte[] && Arrays.equals((byte[]) got, want),
                            where + ": argument a" + (i + 1) + " reached the export as " + describe(got));
                }
                expect(decodedIn.isEmpty(), where + ": converted the answer in " + decodedIn);
                expectOneRelease(where);

                // A NUL inside an argument is refused before any call.
                Object[] withNul = arguments.clone();
                withNul[0] = new byte[] {'a', 0, 'b'};
                clear();
                Object refused = call(dll, tekvo.getMethod(methodName, bytes), withNul);
                expect(refused instanceof IllegalArgumentException && called.isEmpty(),
                        where + ": a NUL byte in an argument gave " + describe(refused) + " after the calls " + called);
            }

            // The String forms hand their text to <name>_w as it is, text that
            // no one ANSI code page holds among it, and null as null.
            Object[] texts = new Object[count];
            for (int i = 0; i < count; ++i) {
                texts[i] = i + 1 == count && count > 1 ? null : TEXTS[i % TEXTS.length];
            }
            for (String methodName : Arrays.asList(name + "_bytes", name)) {
                String where = methodName + "(String...)";
                clear();
                Object answer = call(dll, tekvo.getMethod(methodName, strings), texts);
                expect(called.equals(Arrays.asList(name + "_w")), where + ": called " + called);
                for (int i = 0; i < count && called.size() == 1; ++i) {
                    Object got = passed.get(0)[i];
                    expect(texts[i] == null ? got == null : got instanceof WString && got.toString().equals(texts[i]),
                            where + ": argument a" + (i + 1) + " reached the export as " + describe(got));
                }
                if (methodName.endsWith("_bytes")) {
                    expect(answer instanceof byte[] && Arrays.equals((byte[]) answer, answerOf(name + "_w"))
                            && decodedIn.isEmpty(),
                            where + ": answered " + describe(answer) + " after conversions in " + decodedIn);
                } else {
                    // The stand-in's conversion fails, after the block is
                    // released.
                    expect(answer instanceof RuntimeException, where + ": a failed conversion gave " + describe(answer));
                    expect(decodedIn.equals(Arrays.asList(CP_THREAD_ACP)),
                            where + ": read the answer in the code pages " + decodedIn + ", not CP_THREAD_ACP");
                }
                expectOneRelease(where);

                Object[] withNul = texts.clone();
                withNul[0] = "a\0b";
                clear();
                Object refused = call(dll, tekvo.getMethod(methodName, strings), withNul);
                expect(refused instanceof IllegalArgumentException && called.isEmpty(),
                        where + ": a NUL in an argument gave " + describe(refused) + " after the calls " + called);
            }
        }
        clear();
        Object cause = call(dll, tekvo.getMethod("lastCause"), new Object[0]);
        expect(called.equals(Arrays.asList(CAUSE_EXPORT)) && new String(answerOf(CAUSE_EXPORT),
                StandardCharsets.US_ASCII).equals(cause), "lastCause(): called " + called + ", answered " + describe(cause));
        expectOneRelease("lastCause()");
        driveWaitLimit(tekvo.getMethod("setWaitLimit", long.class), dll);
    }

    // Each limit reaches the export as the int of the same 32 bits, and the
    // previous limit comes back read as unsigned.
    private static void driveWaitLimit(Method setWaitLimit, Object dll) throws IllegalAccessException {
        long[][] rounds = {{0L, 0, 0L}, {300L, 300, 4294967295L}, {4294967295L, -1, 2147483648L}};
        for (long[] round : rounds) {
            clear();
            previousWaitLimit = (int) round[2];
            Object previous = call(dll, setWaitLimit, new Object[] {round[0]});
            String where = "setWaitLimit(" + round[0] + ")";
            expect(called.equals(Arrays.asList(WAIT_LIMIT_EXPORT))
                    && Integer.valueOf((int) round[1]).equals(passed.get(0)[0]),
                    where + ": called " + called + " with " + (passed.isEmpty() ? "nothing" : describe(passed.get(0)[0])));
            expect(Long.valueOf(round[2]).equals(previous), where + ": returned " + describe(previous) + ", not "
                    + round[2]);
        }
        for (long refused : new long[] {-1L, 4294967296L, Long.MIN_VALUE}) {
            clear();
            Object thrown = call(dll, setWaitLimit, new Object[] {refused});
            expect(thrown instanceof IllegalArgumentException && called.isEmpty(),
                    "setWaitLimit(" + refused + ") gave " + describe(thrown) + " after the calls " + called);
        }
    }

    // Writes the headers of a Windows DLL for the machine, enough to read its
    // bitness from.
    private static void peFile(Path file, int machine) throws IOException {
        java.nio.ByteBuffer headers = java.nio.ByteBuffer.allocate(70).order(java.nio.ByteOrder.LITTLE_ENDIAN);
        headers.put(0, (byte) 'M').put(1, (byte) 'Z').putInt(0x3C, 64).putInt(64, 0x4550).putShort(68, (short) machine);
        Files.createDirectories(file.getParent());
        Files.write(file, headers.array());
    }

    // Loads files that this JVM cannot load: a DLL of the other bitness is
    // blamed on its bitness, by its path and on the class path under this
    // Java's resource prefix (win32-x86 or win32-x86-64 on Windows), and one
    // of this Java's bitness, which fails for another reason, is not.
    private static void checkLoadFailures(Class<?> tekvo, Path classes) throws Exception {
        Method load = tekvo.getMethod("load", String.class);
        Method loadByName = tekvo.getMethod("load");
        int otherMachine = Platform.is64Bit() ? 0x014C : 0x8664;
        int ownMachine = Platform.is64Bit() ? 0x8664 : 0x014C;
        String bitness = "-bit DLL and this Java is " + (Platform.is64Bit() ? 64 : 32) + "-bit";
        Path work = Files.createTempDirectory("tekvo-load");
        Path onClassPath = classes.resolve(Platform.RESOURCE_PREFIX).resolve(System.mapLibraryName("tekvo_DLL"));
        Object[][] cases = {
            {work.resolve("other.dll"), otherMachine, load, true},
            {work.resolve("own.dll"), ownMachine, load, false},
            {onClassPath, otherMachine, loadByName, true},
        };
        try {
            for (Object[] row : cases) {
                Path file = (Path) row[0];
                peFile(file, (Integer) row[1]);
                Method loader = (Method) row[2];
                Object failed = call(null, loader, loader == load ? new Object[] {file.toString()} : new Object[0]);
                String message = failed instanceof UnsatisfiedLinkError ? ((Throwable) failed).getMessage() : "";
                expect(failed instanceof UnsatisfiedLinkError && message.contains(bitness) == (Boolean) row[3],
                        "loading " + file + " gave " + describe(failed) + ", which "
                                + ((Boolean) row[3] ? "does not blame" : "blames") + " the bitness");
                Files.delete(file);
            }
        } finally {
            Files.deleteIfExists(onClassPath);
            Files.deleteIfExists(onClassPath.getParent());
            Files.deleteIfExists(work.resolve("other.dll"));
            Files.deleteIfExists(work.resolve("own.dll"));
            Files.delete(work);
        }
    }

    private static void clear() {
        called.clear();
        passed.clear();
        answered.clear();
        released.clear();
        decodedIn.clear();
    }

    private static String describe(Object value) {
        if (value instanceof byte[]) {
            return "\"" + new String((byte[]) value, StandardCharsets.ISO_8859_1).replace("\0", "\\0") + "\"";
        }
        return String.valueOf(value);
    }
}
