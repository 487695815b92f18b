/*
 * Scales a value to bar columns, with 0 for input that cannot be scaled.
 */
#include "gui/widgets/FilledColumns.h"

#include <cmath>

int filledColumns(double value, double minimum, double maximum, int width) {
    const double range = std::fabs(maximum - minimum);
    if (!(range > 0) || width <= 0)
        return 0;
    const double filled = value * (width / range);
    if (std::isnan(filled) || filled <= 0)
        return 0;
    // Compared before the cast, as converting a double too large for int is undefined.
    return filled >= width ? width : int(filled);
}
