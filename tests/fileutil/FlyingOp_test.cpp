// SPDX-License-Identifier: GPL-2.0-or-later
#include "fileutil/FlyingOp.h"

#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing_support::TempFolder;

namespace {

// Copies the strings out, so the matchers can compare them and an earlier result stays as it was
// when the operation rebuilds its list.
std::vector<std::string> entries(const vcl::TStringList& list)
{
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i)
        result.push_back(list[i]);
    return result;
}

// folder/a.avi, folder/b.txt, folder/sub/c.avi
class FlyingOpTest : public testing::Test
{
protected:
    FlyingOpTest()
    {
        folder.write("a.avi", "a");
        folder.write("b.txt", "b");
        folder.write("sub/c.avi", "c");
    }

    // Sets all three inputs on every call, so nothing carries over from an earlier one. The
    // operation itself is reused, which lets a test see whether a second build replaces the list.
    std::vector<std::string> list(const std::string& directory, const std::string& mask,
                                  bool recurse)
    {
        op.SetSourceDirectory(directory);
        op.SetFileMask(mask);
        op.SetRecurseDirectory(recurse);
        op.BuildFileList();
        return entries(*op.FileList());
    }

    // Declared before the operation, so the folder is made first and removed last.
    TempFolder folder;
    TFlyingOp op{nullptr};
};

struct ListCase
{
    const char* name;
    // Joined on without a separator: "/" turns the folder's path into the same path with a
    // trailing slash.
    const char* suffix; // appended to the folder
    const char* mask;
    bool recurse;
    // The order counts, as ElementsAreArray compares position by position.
    std::vector<std::string> expected; // relative to the folder
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case with it, so it has
// to stay in the namespace of ListCase.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name << ": folder" << c.suffix << " \"" << c.mask << "\""
        << (c.recurse ? ", recursing" : ", flat") << ", " << c.expected.size() << " found";
}

class FlyingOpListTest : public FlyingOpTest, public testing::WithParamInterface<ListCase>
{
};

TEST_P(FlyingOpListTest, ListsFullPathsInPostOrder)
{
    const ListCase& c = GetParam();
    // Built from the folder without the suffix, so a trailing separator in the source directory
    // must not show up in the listed paths.
    std::vector<std::string> expected;
    for (const std::string& name : c.expected)
        expected.push_back(folder / name);
    EXPECT_THAT(list(folder.path() + c.suffix, c.mask, c.recurse), ElementsAreArray(expected));
}

// The "*.AVI" case finds "a.avi", so the mask ignores case, and it still enters "sub", whose name
// does not match. The case names become parts of test names, so they may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlyingOpListTest,
    testing::Values(
        ListCase{"FlatSkipsFolders", "", "*.*", false, {"a.avi", "b.txt"}},
        ListCase{"RecursingListsSubfolderFirst", "", "*.*", true, {"sub/c.avi", "a.avi", "b.txt"}},
        ListCase{"TrailingSeparatorFlat", "/", "*.*", false, {"a.avi", "b.txt"}},
        ListCase{"TrailingSeparatorRecursing", "/", "*.*", true, {"sub/c.avi", "a.avi", "b.txt"}},
        ListCase{"MaskStillDescendsIntoEveryFolder", "", "*.AVI", true, {"sub/c.avi", "a.avi"}},
        ListCase{"MaskFlat", "", "*.avi", false, {"a.avi"}},
        ListCase{"NothingMatches", "", "*.mov", true, {}}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(FlyingOpOrder, ListsEachFolderInTheSearchOrder)
{
    // A folder and operation of its own, as the fixture's files would mix into the order.
    TempFolder folder;
    for (const char* name : {"b.txt", "_x", "a.txt", "A.txt", "B1", "\xC3\xA4.txt" /* ä */})
        folder.write(name, "");
    TFlyingOp op(nullptr);
    op.SetSourceDirectory(folder.path());
    op.SetFileMask("*.*");
    op.BuildFileList();
    // The order is that of names folded to upper case: '.' sorts before '1', so "b.txt" precedes
    // "B1", and '_' comes after 'B', where folding to lower case would put it first. "A.txt" and
    // "a.txt" fold alike and the capital leads. "B1" and "_x" also show that "*.*" takes names
    // without a dot.
    EXPECT_THAT(entries(*op.FileList()),
                ElementsAre(folder / "A.txt", folder / "a.txt", folder / "b.txt", folder / "B1",
                            folder / "_x", folder / "\xC3\xA4.txt"));
}

TEST_F(FlyingOpTest, DeepTreeListsEachSubtreeBeforeItsFolder)
{
    folder.write("sub/deeper/d.avi", "d");
    folder.write("sub2/e.avi", "e");
    // The rule holds at each level: "deeper" comes before the file of "sub", all of "sub" before
    // "sub2", and the top folder's own file last.
    EXPECT_THAT(list(folder.path(), "*.avi", true),
                ElementsAre(folder / "sub/deeper/d.avi", folder / "sub/c.avi",
                            folder / "sub2/e.avi", folder / "a.avi"));
}

TEST_F(FlyingOpTest, HiddenAndReadOnlyFilesAreListed)
{
    folder.write(".hidden.avi", "h");
    const std::string readOnly = folder.write("r.avi", "r");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    EXPECT_THAT(list(folder.path(), "*.avi", false),
                ElementsAre(folder / ".hidden.avi", folder / "a.avi", folder / "r.avi"));
}

TEST_F(FlyingOpTest, MissingFolderEmptiesTheListWithoutError)
{
    // Fills the list first, so that the empty results below prove that old entries are dropped.
    ASSERT_THAT(list(folder.path(), "*.*", false), testing::SizeIs(2));
    EXPECT_THAT(list(folder / "missing", "*.*", true), IsEmpty());
    EXPECT_THAT(list(folder / "a.avi", "*.*", true), IsEmpty()); // a file, not a folder
}

TEST_F(FlyingOpTest, EmptySourceDirectoryListsNothing)
{
    // An empty directory must not be taken for the working folder or the root.
    EXPECT_THAT(list("", "*.*", false), IsEmpty());
    EXPECT_THAT(list("", "*.*", true), IsEmpty());
}

TEST_F(FlyingOpTest, SecondCallGivesTheSameListNotADoubledOne)
{
    const auto first = list(folder.path(), "*.*", true);
    // Rebuilds with the properties untouched; appending instead of replacing would give six
    // entries instead of three.
    op.BuildFileList();
    EXPECT_EQ(entries(*op.FileList()), first);
}

TEST_F(FlyingOpTest, StoredOnlyPropertiesChangeNothing)
{
    const auto plain = list(folder.path(), "*.*", true);
    // The destination lies inside the source on purpose: its file must still be listed.
    op.SetDestinationDirectory(folder / "sub");
    op.SetCreateDirectory(true);
    op.SetNoConfirmation(true);
    op.BuildFileList();
    EXPECT_EQ(entries(*op.FileList()), plain);
    EXPECT_EQ(op.DestinationDirectory(), folder / "sub");
    EXPECT_TRUE(op.CreateDirectory());
    EXPECT_TRUE(op.NoConfirmation());
}

TEST_F(FlyingOpTest, LinkedFoldersAreNotFollowed)
{
    TempFolder outside;
    outside.write("elsewhere.avi", "x");
    ASSERT_EQ(::symlink(outside.path().c_str(), (folder / "link").c_str()), 0);
    // This link leads back to the top folder, so following it would descend in circles; following
    // the other would list "elsewhere.avi".
    ASSERT_EQ(::symlink(folder.path().c_str(), (folder / "sub/loop").c_str()), 0);
    EXPECT_THAT(list(folder.path(), "*.avi", true),
                ElementsAre(folder / "sub/c.avi", folder / "a.avi"));
}

TEST_F(FlyingOpTest, FileListAssignmentCopiesIntoTheOwnList)
{
    // Taken before the assignment, to show that the list object stays the same and only its
    // contents change.
    vcl::TStringList* own = op.FileList();
    {
        vcl::TStringList given;
        given.Add("x");
        given.Add("y");
        op.SetFileList(given);
    }
    // The given list is destroyed by now, so the strings must have been copied.
    EXPECT_EQ(op.FileList(), own);
    EXPECT_THAT(entries(*own), ElementsAre("x", "y"));
}

TEST(FlyingOpDefaults, StartEmptyAndFalse)
{
    TFlyingOp op(nullptr);
    EXPECT_EQ(op.SourceDirectory(), "");
    EXPECT_EQ(op.DestinationDirectory(), "");
    EXPECT_EQ(op.FileMask(), "");
    EXPECT_FALSE(op.RecurseDirectory());
    EXPECT_FALSE(op.CreateDirectory());
    EXPECT_FALSE(op.NoConfirmation());
    // Asserted rather than expected, since the next check dereferences the pointer.
    ASSERT_NE(op.FileList(), nullptr);
    EXPECT_EQ(op.FileList()->Count(), 0);
}

} // namespace
