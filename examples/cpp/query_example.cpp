// query_example.cpp is the smallest C++ host of tekvo_DLL.dll, through the
// header-only wrapper tekvo_DLL.hpp.
//
// Linked against an import library (libtekvo_DLL.dll.a for MinGW, with
// -static so that no MinGW runtime DLL has to lie beside the program;
// tekvo_DLL.lib for MSVC), it runs get_nsrjbxx once and prints the answer;
// the wrapper has released the DLL's block by then. Run it in a directory that
// holds tekvo_exp_cmd.exe, with tekvo_DLL.dll beside the program or on the DLL
// search path:
//
//     query_example_cpp [TAXPAYER_ID [YEAR]]
#include <iostream>

#include "tekvo_DLL.hpp"

int main(int argc, char** argv) {
  const char* taxpayer_id = argc > 1 ? argv[1] : "91110000600037341L";
  const char* year = argc > 2 ? argv[2] : "2026";

  // Blocks until the tool has ended; the bytes are as the tool wrote them.
  std::cout << tekvo::get_nsrjbxx(taxpayer_id, year) << '\n';
  return 0;
}
