// Loads the binding's classes from the release jar on the class path, and
// finds each DLL where JNA's Native.load looks for it on Windows of each
// bitness: under JNA's resource prefix of that platform. Both DLLs must be
// the ZIPs' own.
// Usage: java -cp tekvo-dll-<version>.jar:jna.jar CheckJar.java WIN32_DLL WIN64_DLL
import com.sun.jna.Platform;
import java.io.InputStream;
import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Arrays;

public class CheckJar {
    public static void main(String[] args) throws Exception {
        ClassLoader loader = CheckJar.class.getClassLoader();
        for (String name : new String[] {"tekvo.Tekvo", "tekvo.TekvoLibrary", "tekvo.Kernel32"}) {
            Class<?> type = Class.forName(name, false, loader);
            System.out.println("check_release: " + name + " loads, " + type.getDeclaredMethods().length + " methods");
        }
        // JNA's own mapping of a platform to its prefix, which it keeps to itself.
        Method prefix = Platform.class.getDeclaredMethod("getNativeLibraryResourcePrefix", int.class, String.class,
                String.class);
        prefix.setAccessible(true);
        String[][] platforms = {{"x86", args[0]}, {"amd64", args[1]}};
        for (String[] platform : platforms) {
            String resource = prefix.invoke(null, Platform.WINDOWS, platform[0], "Windows")
                    + "/tekvo_DLL.dll";
            try (InputStream in = loader.getResourceAsStream(resource)) {
                if (in == null) {
                    throw new AssertionError("no " + resource + " on the class path");
                }
                byte[] found = in.readAllBytes();
                if (!Arrays.equals(found, Files.readAllBytes(Paths.get(platform[1])))) {
                    throw new AssertionError(resource + " is not " + platform[1]);
                }
                System.out.println("check_release: JNA finds " + resource + " for Windows " + platform[0]);
            }
        }
    }
}
