// The memory baseline: a C++ program that prints one line and ends.
#include <iostream>

int main() {
  std::cout << "Sleuther" << std::endl;
  return 0;
}
