// Prints how many bytes one refill of the number reader may bring, so that
// tests place their boundary cases from the reader's own figure.

#include <iostream>

#include "../number_reader.h"

int main() { std::cout << input_capacity << '\n'; }
