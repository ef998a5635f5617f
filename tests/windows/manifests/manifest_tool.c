/* A test-only program that does nothing: built once for each manifest in
   this folder, so that tekvo_query --check can be held against the execution
   level a tool's manifest asks for. */
int main(void) { return 0; }
