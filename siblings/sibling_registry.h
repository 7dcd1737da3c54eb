// Registration of the stand-ins of the product's sibling libraries in the module
// table. The application object calls it once when it is constructed, so the
// libraries can be "loaded" by start-up; a test hides one to see start-up go on
// without it.
#pragma once

void RegisterSiblingLibraries();
