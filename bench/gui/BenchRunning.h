#pragma once

#include "gui/widgets/SkinCache.h"
#include "gui/widgets/TextStyle.h"

#include <QPixmapCache>

#include <benchmark/benchmark.h>

// What the GUI benchmark programs share (bench/ is on their include path).

// Forgets every decoded skin, rendered caption and cached pixmap, so that the next window builds
// as the first one of a run does.
inline void forgetDecodedPictures() {
    SkinCache::instance().clear();
    TextStyle::clearRendered();
    QPixmapCache::clear();
}

// Runs the registered rows with the command line's options; 1 for an option it does not know.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
