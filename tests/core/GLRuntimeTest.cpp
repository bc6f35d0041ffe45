// The GL tests' judgement of an absent runtime and their bounded retries: a wrong judgement either
// hides tests as skips on a loaded machine or fails them where no display exists.
#include "tests/support/GLRuntime.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace TAVO::Testing {
namespace {

// Sets DISPLAY (or unsets it, for nullopt) while alive.
class DisplayOverride {
public:
    explicit DisplayOverride(const std::optional<std::string>& display)
        : had(qEnvironmentVariableIsSet("DISPLAY")), saved(qgetenv("DISPLAY"))
    {
        if (display)
            qputenv("DISPLAY", QByteArray::fromStdString(*display));
        else
            qunsetenv("DISPLAY");
    }
    ~DisplayOverride()
    {
        if (had)
            qputenv("DISPLAY", saved);
        else
            qunsetenv("DISPLAY");
    }

private:
    bool had;
    QByteArray saved;
};

TEST(GLRuntime, ADisplayWithoutAServerIsAbsentAndTheReasonSaysWhy)
{
    struct Case {
        std::optional<std::string> display;
        std::string reason; // a part of the absence's text
    };
    const Case cases[] = {
        {std::nullopt, "no DISPLAY is set"},
        {"", "no DISPLAY is set"},
        {":9731", "no X server runs on :9731 (no /tmp/.X11-unix/X9731)"},
        {":9731.0", "no X server runs on :9731.0 (no /tmp/.X11-unix/X9731)"},
    };
    for (const Case& c : cases) {
        DisplayOverride display(c.display);
        EXPECT_NE(DisplayAbsence().find(c.reason), std::string::npos) << c.display.value_or("(unset)") << ": "
                                                                      << DisplayAbsence();
    }
}

TEST(GLRuntime, RetriesAreBoundedAndOnlyWhileTheDisplayIsUp)
{
    if (const std::string absence = DisplayAbsence(); !absence.empty())
        GTEST_SKIP() << "the retries wait only for a display that is up (" << absence << ")";
    EXPECT_EQ(DisplayAbsence(), "");

    int calls = 0;
    EXPECT_TRUE(RetryWhileDisplayUp([&] { return ++calls == 3; }));
    EXPECT_EQ(calls, 3) << "a success ends the retries";

    calls = 0;
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(RetryWhileDisplayUp([&] { return ++calls, false; }));
    EXPECT_EQ(calls, GLAttempts);
    EXPECT_LT(waited.elapsed(), 5000) << "the waits between attempts stay short";

    calls = 0;
    DisplayOverride gone(std::nullopt);
    EXPECT_FALSE(RetryWhileDisplayUp([&] { return ++calls, false; }));
    EXPECT_EQ(calls, 1) << "without a display there is nothing to wait for";
}

} // namespace
} // namespace TAVO::Testing
