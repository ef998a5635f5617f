# Compiles the Java binding with its example against JNA for Java 8 and
# later, then holds the compiled classes, read back by reflection on this
# machine's JVM, against the operation table and the export table of the
# built DLL (CheckDeclarations.java).
# Usage: cmake -DJAVAC=... -DJAVA=... -DJNA=<jna.jar> -DOBJDUMP=... -DDLL=...
#              -DSOURCE_DIR=... -DWORK=... -P check_java_binding.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../binding_tables.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/classes ${WORK}/check)
file(GLOB binding ${SOURCE_DIR}/bindings/java/tekvo/*.java)
tekvo_check_run(${JAVAC} --release 8 -Xlint:all -Werror -cp ${JNA} -d ${WORK}/classes
  ${binding} ${SOURCE_DIR}/examples/java/QueryExample.java)
tekvo_check_run(${JAVAC} -Xlint:all -Werror -cp ${JNA}:${WORK}/classes -d ${WORK}/check
  ${SOURCE_DIR}/tests/bindings/java/CheckDeclarations.java)

tekvo_write_operations(${SOURCE_DIR} ${WORK}/operations.txt)
tekvo_write_export_names(${OBJDUMP} ${DLL} ${WORK}/exports.txt)
tekvo_check_run(${JAVA} -cp ${JNA}:${WORK}/classes:${WORK}/check CheckDeclarations ${WORK}/classes
  ${WORK}/operations.txt ${WORK}/exports.txt)
