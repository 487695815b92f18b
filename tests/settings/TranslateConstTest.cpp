/*
 * Checks the text lookup without a translation and the mapping from language ids to list
 * positions.
 */
#include "settings/TranslateConst.h"
#include "settings/LanguageEntry.h"

#include <gtest/gtest.h>

using namespace settings;

TEST(TranslateConstTest, UntranslatedTextIsReturnedAsIs) {
    EXPECT_EQ(TranslateConst::translation("HD Quality"), QStringLiteral("HD Quality"));
}

TEST(TranslateConstTest, LanguageIdsMapToListPositions) {
    EXPECT_EQ(g_language_list_size, 2);
    EXPECT_EQ(LanguageNumberById("ru"), 1);
    // Ids match exactly, case included, and anything unknown falls back to position 0.
    for (const char* id : {"eng", "RU", "en", ""})
        EXPECT_EQ(LanguageNumberById(id), 0) << id;
}
