// Runs get_nsrjbxx through the Java binding in bindings/java and prints the
// answer. Build it with JNA 5's jna.jar, and run it with a Java of the DLL's
// bitness (32-bit for the win32 package) in the directory that holds
// tekvo_exp_cmd.exe, jna.library.path naming the folder of tekvo_DLL.dll:
//     javac -cp jna.jar -d classes bindings\java\tekvo\*.java examples\java\QueryExample.java
//     java -cp jna.jar;classes -Djna.library.path=C:\tekvo QueryExample [TAXPAYER_ID [YEAR]]
import tekvo.Tekvo;

public class QueryExample {
    public static void main(String[] args) {
        String taxpayerId = args.length > 0 ? args[0] : "91110000600037341L";
        String year = args.length > 1 ? args[1] : "2026";

        Tekvo dll = Tekvo.load();
        // Blocks until the tool has ended.
        System.out.println(dll.get_nsrjbxx(taxpayerId, year));
    }
}
