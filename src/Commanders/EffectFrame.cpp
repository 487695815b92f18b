/*
 * Deletes a quad's texture before freeing it; repeated calls do nothing.
 */
#include "Commanders/EffectFrame.h"

void EffectFrame::Destroy() {
    if (!texture)
        return;
    texture->Delete();
    texture.reset();
}
