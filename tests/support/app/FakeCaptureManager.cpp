#include "support/app/FakeCaptureManager.h"
