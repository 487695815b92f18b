/*
 * Rebuilds fullName from the other parts, leaving isChunk as it was.
 */
#include "Control/Mp4FileName.h"

void Mp4FileName::BuildFullName() {
    fullName = folder + "/" + prefix + "-" + timeStamp + "_" + suffix + ".mp4";
}
