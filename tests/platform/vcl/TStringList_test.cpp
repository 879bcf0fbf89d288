// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/vcl/TStringList.h"

#include "platform/vcl/EStringListError.h"

#include <gmock/gmock.h>

namespace {

// Copies a list into a vector through Count and the index operator, so that the tests can compare
// whole contents and their order at once. The tests build short lists, change them by index and
// check what has moved. They also pin which indexes are refused, how lookups treat case and
// duplicates, and that an assigned list is independent of its source.
std::vector<std::string> contents(const vcl::TStringList& list)
{
    std::vector<std::string> strings;
    for (int i = 0; i < list.Count(); ++i)
        strings.push_back(list[i]);
    return strings;
}

TEST(TStringListTest, KeepsTheOrderOfAddAndInsert)
{
    vcl::TStringList list;
    EXPECT_EQ(list.Add("/v/20240305_09.AVI"), 0);
    EXPECT_EQ(list.Add("/v/20240305_07.AVI"), 1);
    list.Insert(0, "/v/old.avi");
    // The list holds three strings by now, so index 3 equals the count and appends.
    list.Insert(3, "/v/last.avi");
    EXPECT_THAT(contents(list), testing::ElementsAre("/v/old.avi", "/v/20240305_09.AVI",
                                                     "/v/20240305_07.AVI", "/v/last.avi"));
    list.Delete(0);
    // After the deletion index 0 is the string ending in 09.AVI, and that is the one replaced.
    list.Put(0, "/v/x.avi");
    EXPECT_THAT(contents(list),
                testing::ElementsAre("/v/x.avi", "/v/20240305_07.AVI", "/v/last.avi"));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(TStringListTest, KeepsDuplicates)
{
    vcl::TStringList list;
    list.Add("a");
    list.Add("a");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf("a"), 0);
}

TEST(TStringListTest, IndexOfIgnoresCaseUnlessAsked)
{
    vcl::TStringList list;
    list.Add("Test Pattern 1.0");
    list.Add("test pattern 1.0");
    // Both strings match when case is ignored and the lower index wins; with case respected only
    // the second one matches.
    EXPECT_EQ(list.IndexOf("TEST PATTERN 1.0"), 0);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("test pattern 1.0"), 1);
    EXPECT_EQ(list.IndexOf("TEST PATTERN 1.0"), -1);
}

TEST(TStringListTest, AssignCopiesIntoTheTargetWhichKeepsItsIdentity)
{
    // Declared before the lists, so it is destroyed after them and the pointer they hold stays
    // valid as long as they exist.
    vcl::TObject marker;
    vcl::TStringList source;
    source.AddObject("a", &marker);
    source.Add("b");
    vcl::TStringList target;
    target.Add("old");
    const vcl::TStringList* identity = &target;

    target.Assign(source);
    // Changing the source after the copy must leave the target's "a" alone.
    source.Put(0, "changed");
    EXPECT_EQ(&target, identity);
    EXPECT_THAT(contents(target), testing::ElementsAre("a", "b"));
    EXPECT_EQ(target.Objects(0), &marker);
    EXPECT_EQ(target.Objects(1), nullptr);

    // Assigning a list to itself must not empty it, which would happen if the target were cleared
    // before the source is read.
    target.Assign(target);
    EXPECT_EQ(target.Count(), 2);
}

TEST(TStringListTest, IndexesOutsideTheListRaise)
{
    vcl::TStringList list;
    list.Add("a");
    try {
        list.Strings(1);
        FAIL();
    } catch (const vcl::EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (1)");
    }
    EXPECT_THROW(list.Delete(-1), vcl::EStringListError);
    // Insert accepts an index up to the count, here 1, so 2 is the first one refused. The failed
    // calls must leave the list as it was.
    EXPECT_THROW(list.Insert(2, "x"), vcl::EStringListError);
    EXPECT_THROW(list.Objects(5), vcl::EStringListError);
    EXPECT_EQ(list.Count(), 1);
}

TEST(TStringListTest, CapacityGrowsAheadAndNeverBelowCount)
{
    vcl::TStringList list;
    list.SetCapacity(100);
    EXPECT_GE(list.Capacity(), 100);
    list.Add("a");
    list.Add("b");
    // Two strings are stored, so a capacity of 1 would have to drop one. The request is refused
    // and both remain.
    EXPECT_THROW(list.SetCapacity(1), vcl::EStringListError);
    EXPECT_EQ(list.Text(), "a\nb\n");
}

} // namespace
