#pragma once

// How many of width columns a bar shows for value on the scale from minimum to maximum:
// truncate(value * width / |maximum - minimum|), held to [0, width] before the truncation. An
// empty scale, or a value that is not a number, shows nothing. value is not reduced by minimum: the bars are
// used with scales that start at 0.
int filledColumns(double value, double minimum, double maximum, int width);
