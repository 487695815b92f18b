#pragma once

#include <QImage>

struct SkinRow;

// Paints one row of the skin table into a new ARGB32 image of the row's size. Pure: the same row
// gives the same pixels on every run, so the checked-in PNGs can be compared with a fresh run.
QImage paintSkin(const SkinRow& row);
