// The catalogue of built-in functions of the expression language: upper-case names in
// registration order, parameter counts and the name-to-number map. Start-up builds it
// once; the compiler and executor look functions up in it.
#pragma once

// Fills the application's function catalogue. The catalogue is empty until the script
// engine registers its functions here.
void BuildFunctionCatalogue();
