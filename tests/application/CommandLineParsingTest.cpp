/*
 * Tests how start options are read from the argument list. Each test fills an Arguments object,
 * describes the wanted option by prefix and type in an AutoStartSetting, and lets parseParam set
 * its found flag and value. Quality numbers then go through a second step that turns them into
 * settings levels.
 */
#include "application/CommandLineParsing.h"

#include "Arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandLine, QualityOptionMapsToLevels) {
    struct Case {
        const char* argument;
        int level;
    } cases[] = {
        {"-Quality=0", 0}, {"-Quality=1", 1}, {"-QUALITY=3", 6}, {"-quality=2", 5},  {"-Quality=4", 7},
        {"-Quality=5", 8}, {"-Quality=6", 9}, {"-Quality=9", 1}, {"-Quality=-1", 1},
    };
    // The levels do not follow the option's order: 2 gives 5 and 3 gives 6. Numbers outside 0 to
    // 6, such as 9 and -1, fall back to level 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Arguments args({c.argument});
        AutoStartSetting quality("-Quality=", QMetaType::Int);
        ASSERT_TRUE(commandline::parseParam(args.argc(), args.argv(), &quality));
        EXPECT_EQ(commandline::qualityLevelForOption(quality.value.toInt()), c.level);
    }
}

// The bare option counts as true even though the prefix ends in "=". Only true and false are
// accepted as values, in any case; "yes" leaves the option not found.
TEST(CommandLine, BooleanForms) {
    struct Case {
        std::vector<std::string> arguments;
        bool found;
        bool value;
    } cases[] = {
        {{"-autogolive"}, true, true},
        {{"-AutoGoLive=TRUE"}, true, true},
        {{"-autogolive=false"}, true, false},
        {{"-autogolive=yes"}, false, false},
        {{"-channel=ab", "-autogolive"}, true, true},
        {{"-autogolivex"}, false, false},
        {{"-restart"}, false, false},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.back());
        Arguments args(c.arguments);
        AutoStartSetting autolive("-autogolive=", QMetaType::Bool);
        EXPECT_EQ(commandline::parseParam(args.argc(), args.argv(), &autolive), c.found);
        EXPECT_EQ(autolive.found, c.found);
        if (c.found) {
            EXPECT_EQ(autolive.value.toBool(), c.value);
        }
    }
}

TEST(CommandLine, FirstMatchWinsAndEmptyTextsCount) {
    Arguments args({"-channel=first", "-CHANNEL=second", "-username="});
    AutoStartSetting channel("-channel=", QMetaType::QString);
    ASSERT_TRUE(commandline::parseParam(args.argc(), args.argv(), &channel));
    EXPECT_EQ(channel.value.toString(), "first");
    AutoStartSetting user("-username=", QMetaType::QString);
    ASSERT_TRUE(commandline::parseParam(args.argc(), args.argv(), &user));
    EXPECT_EQ(user.value.toString(), "");
    AutoStartSetting password("-password=", QMetaType::QString);
    // A missing option leaves the value invalid, which tells it apart from the empty text above.
    EXPECT_FALSE(commandline::parseParam(args.argc(), args.argv(), &password));
    EXPECT_FALSE(password.value.isValid());
}
