// RGBColor and RGBComponent: colours as red + 256 * green + 65536 * blue.
#pragma once

struct CMathValue;

// RGBColor(red, green, blue): each component clamped to 0..255; 0 with quality 0 when any
// of them is a text.
void BuiltinRgbColor(CMathValue* result, int argument_count, CMathValue** arguments);
// RGBComponent(colour, component): component 0 red, 1 green, 2 blue, the colour's byte of
// that number; another component number or a text argument gives 0 with quality 0.
void BuiltinRgbComponent(CMathValue* result, int argument_count, CMathValue** arguments);
