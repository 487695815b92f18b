/*
 * Checks that initialize() builds the two certified badges from their skin images by drawing to
 * the right of the tick. Each badge is compared pixel by pixel with its skin.
 */
#include "application/GlobalCommander.h"
#include "support/app/RootTestBench.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Pixels of the two images that differ inside rect.
int changedPixels(const QImage& a, const QImage& b, const QRect& rect) {
    // QRect::right() and bottom() are the last pixels inside, hence the inclusive bounds.
    int changed = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

TEST(CertifiedBadges, CarryTheWordRightOfTheTick) {
    RootTestBench bench;
    GlobalCommander& root = bench.root();
    root.initialize();
    const QImage plain(QStringLiteral(":/res/transp/button/sertified/sertified.png"));
    const QImage highlighted(QStringLiteral(":/res/transp/button/sertified/sertified_h.png"));
    ASSERT_EQ(root.m_certifiedImage.size(), QSize(66, 14));
    ASSERT_EQ(root.m_certifiedImageHighlighted.size(), QSize(66, 13));
    for (const auto& [badge, skin] : {std::pair{&root.m_certifiedImage, &plain},
                                      std::pair{&root.m_certifiedImageHighlighted, &highlighted}}) {
        // Columns 0 to 19 must equal the skin; columns 20 to 65 must differ in more than 40
        // pixels.
        EXPECT_EQ(changedPixels(*badge, *skin, QRect(0, 0, 20, skin->height())), 0);
        EXPECT_GT(changedPixels(*badge, *skin, QRect(20, 1, 46, skin->height() - 1)), 40);
    }
}

} // namespace
