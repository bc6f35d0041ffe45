// Hooks: an unregistered hook does nothing and answers the empty value; a registered one runs with
// whatever state it carries; registering again replaces, an empty function clears.
#include "core/hooks/Hook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TAVO::Testing {
namespace {

TEST(Hook, UnregisteredHooksDoNothingAndAnswerTheEmptyValue)
{
    Hooks::Hook<void(int&)> touch{"Touch"};
    Hooks::Hook<bool(int)> accept{"Accept"};
    Hooks::Hook<std::vector<std::string>()> list{"List"};
    Hooks::Hook<std::shared_ptr<int>(const std::string&)> lookup{"Lookup"};
    int value = 7;
    touch(value);
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(accept(1));
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(lookup("x"), nullptr);
    EXPECT_FALSE(accept.IsRegistered());
    EXPECT_STREQ(accept.GetName(), "Accept");
}

TEST(Hook, RegisteredFunctionRunsWithItsStateUntilReplacedOrCleared)
{
    Hooks::Hook<std::shared_ptr<int>(const std::string&)> lookup{"Lookup"};
    auto found = std::make_shared<int>(42);
    int calls = 0;
    lookup.Register([found, &calls](const std::string& key) { ++calls; return key == "a" ? found : nullptr; });
    EXPECT_TRUE(lookup.IsRegistered());
    EXPECT_EQ(lookup("a"), found);
    EXPECT_EQ(lookup("b"), nullptr);
    EXPECT_EQ(calls, 2);

    lookup.Register([](const std::string&) { return std::make_shared<int>(1); });
    EXPECT_EQ(*lookup("a"), 1);
    EXPECT_EQ(calls, 2); // the first function is gone

    lookup.Register(nullptr);
    EXPECT_FALSE(lookup.IsRegistered());
    EXPECT_EQ(lookup("a"), nullptr);
    lookup.Register([found](const std::string&) { return found; });
    lookup.Clear();
    EXPECT_EQ(lookup("a"), nullptr);
}

TEST(Hook, ArgumentsPassByReferenceAndACallMayReplaceItsOwnHook)
{
    Hooks::Hook<void(std::vector<int>&)> grow{"Grow"};
    grow.Register([&grow](std::vector<int>& values) {
        values.push_back(1);
        grow.Register([](std::vector<int>& later) { later.push_back(2); }); // the running call stays valid
        values.push_back(3);
    });
    std::vector<int> values;
    grow(values);
    grow(values);
    EXPECT_EQ(values, (std::vector<int>{1, 3, 2}));
}

} // namespace
} // namespace TAVO::Testing
