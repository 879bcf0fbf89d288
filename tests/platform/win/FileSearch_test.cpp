// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/FileSearch.h"

#include "platform/win/LastError.h"
#include "support/vcl/TempFolder.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing_support::TempFolder;

namespace {

using Listing = std::vector<std::pair<std::string, int>>;

// Collects a whole search as pairs of name and attributes, in the order the entries are delivered.
// FindFirst and FindNext return 0 as long as the record holds an entry, so a search that fails at
// once gives an empty list. The record is closed in either case.
Listing search(const std::string& pattern, int attr)
{
    Listing found;
    TSearchRec rec;
    for (int result = FindFirst(pattern, attr, rec); result == 0; result = FindNext(rec))
        found.emplace_back(rec.Name, rec.Attr);
    FindClose(rec);
    return found;
}

std::vector<std::string> names(const Listing& listing)
{
    std::vector<std::string> result;
    for (const auto& entry : listing)
        result.push_back(entry.first);
    return result;
}

// One of every kind of entry the attribute rules tell apart.
class FileSearchTest : public testing::Test
{
protected:
    // The tests list this folder in full, so an entry added here has to be added to their expected
    // lists too. The file inside sub appears in none of them, which shows that a search doesn't
    // descend into folders.
    void SetUp() override
    {
        folder.write("b.txt", "bb");
        folder.write("A.avi", "a");
        folder.write("c.AVI", "ccc");
        folder.write(".hidden", "");
        ::chmod(folder.write("readonly.txt", "").c_str(), 0444);
        folder.mkdir("sub");
        folder.write("sub/inner.avi", "");
        // A relative target is resolved from the folder that holds the link, so this one leads to
        // sub, while the next leads to a name that doesn't exist.
        ASSERT_EQ(::symlink("sub", (folder / "linkdir").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", (folder / "dangling").c_str()), 0);
        ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    }

    TempFolder folder;
};

TEST_F(FileSearchTest, MaskWithoutDirectoryBitListsEveryFileWithItsAttributes)
{
    // The mask 47 lacks the directory bit, so sub and the link to it are left out. A dangling link
    // can't count as a folder and is listed as a system file that is a link.
    EXPECT_THAT(search(folder / "*.*", 47),
                ElementsAre(Pair(".hidden", faHidden), Pair("A.avi", 0), Pair("b.txt", 0),
                            Pair("c.AVI", 0), Pair("dangling", faSysFile | faSymLink),
                            Pair("fifo", faSysFile), Pair("readonly.txt", faReadOnly)));
}

TEST_F(FileSearchTest, DirectoryBitAddsFoldersLinksToFoldersAndTheDotEntries)
{
    const Listing all = search(folder / "*.*", faAnyFile);
    EXPECT_THAT(names(all), ElementsAre(".", "..", ".hidden", "A.avi", "b.txt", "c.AVI", "dangling",
                                        "fifo", "linkdir", "readonly.txt", "sub"));
    // A link to a folder carries the directory bit as well, so it is filtered like a folder, and
    // the link bit alone tells it from a real one.
    EXPECT_THAT(all, testing::Contains(Pair("linkdir", faDirectory | faSymLink)));
    EXPECT_THAT(all, testing::Contains(Pair(".", faDirectory)));
}

TEST_F(FileSearchTest, SpecialAttributesOutsideTheMaskAreSkipped)
{
    // With an empty mask hidden and system entries disappear, the fifo and the dangling link among
    // them. Read-only files stay, so that attribute is reported but never used to leave a file
    // out.
    EXPECT_THAT(names(search(folder / "*.*", 0)),
                ElementsAre("A.avi", "b.txt", "c.AVI", "readonly.txt"));
    EXPECT_THAT(names(search(folder / "*", faHidden)),
                ElementsAre(".hidden", "A.avi", "b.txt", "c.AVI", "readonly.txt"));
}

TEST_F(FileSearchTest, ReportsSizes)
{
    TSearchRec rec;
    // A name without wildcards is searched for in the same way and ignores case, so c.avi finds
    // c.AVI, and the record gives the name as it is stored. The size is the three bytes written in
    // SetUp.
    ASSERT_EQ(FindFirst(folder / "c.avi", 0, rec), 0);
    EXPECT_EQ(rec.Name, "c.AVI");
    EXPECT_EQ(rec.Size, 3);
    EXPECT_EQ(FindNext(rec), static_cast<int>(ERROR_NO_MORE_FILES));
    FindClose(rec);
}

Listing nameSearch(const std::string& pattern, int attr)
{
    std::vector<FolderEntry> entries;
    const int result = FindNames(pattern, attr, entries);
    EXPECT_EQ(result, entries.empty() ? static_cast<int>(ERROR_FILE_NOT_FOUND) : 0);
    Listing found;
    for (const FolderEntry& entry : entries)
        found.emplace_back(entry.Name, entry.Attr);
    return found;
}

// FindFirst's entries with the read-only attribute taken off, which FindNames does not look up.
Listing withoutReadOnly(Listing listing)
{
    for (auto& entry : listing)
        entry.second &= ~faReadOnly;
    return listing;
}

class FileSearchNamesTest : public FileSearchTest, public testing::WithParamInterface<int>
{
};

// Every kind of entry, every mask of attributes: the same entries with the same kinds, in the same
// order, whether the kind comes from the listing (files, folders, the FIFO, hidden names) or is
// looked up (the links).
TEST_P(FileSearchNamesTest, GivesFindFirstsNamesAndKinds)
{
    for (const char* mask : {"*.*", "*", "*.avi", "?ink*", "none.*"}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(nameSearch(folder / mask, GetParam()),
                  withoutReadOnly(search(folder / mask, GetParam())));
    }
}

INSTANTIATE_TEST_SUITE_P(Attributes, FileSearchNamesTest,
                         testing::Values(0, faHidden, faSysFile, faDirectory, 47, faAnyFile));

TEST(FileSearchNamesErrorTest, MissingFolderAndNoMatchGiveFindFirstsCodes)
{
    TempFolder folder;
    std::vector<FolderEntry> entries{{"stale", 0}};
    EXPECT_EQ(FindNames(folder / "missing/*.*", 47, entries),
              static_cast<int>(ERROR_PATH_NOT_FOUND));
    EXPECT_THAT(entries, IsEmpty());
    EXPECT_EQ(FindNames(folder / "*.*", 47, entries), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindNames(folder.path() + "/", 47, entries), static_cast<int>(ERROR_FILE_NOT_FOUND));
}

struct MaskCase
{
    std::string mask;
    // The names have to come in exactly this order, as the lists are compared as a whole.
    std::vector<std::string> expected;
};

void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.mask;
}

class FileSearchMaskTest : public testing::TestWithParam<MaskCase>
{
};

TEST_P(FileSearchMaskTest, MatchesNamesWithoutRegardToCase)
{
    TempFolder folder;
    for (const char* name : {"20240305_07.AVI", "20240305_08.avi", "a1.txt", "b22.txt", "README",
                             "\xC3\xA9.txt" /* é */})
        folder.write(name, "");
    EXPECT_EQ(names(search(folder / GetParam().mask, 47)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, FileSearchMaskTest,
    testing::Values(MaskCase{"*.*",
                             {"20240305_07.AVI", "20240305_08.avi", "a1.txt", "b22.txt", "README",
                              "\xC3\xA9.txt"}},
                    MaskCase{"*.avi", {"20240305_07.AVI", "20240305_08.avi"}},
                    MaskCase{"2024030?_0?.AVI", {"20240305_07.AVI", "20240305_08.avi"}},
                    MaskCase{"??.txt", {"a1.txt"}},
                    MaskCase{"?.txt", {"\xC3\xA9.txt"}}, // one character, two bytes
                    MaskCase{"readme", {"README"}}, MaskCase{"*2*.txt", {"b22.txt"}},
                    MaskCase{"*.doc", {}}));

// The files are created in another order than the one expected, so the order has to come from
// sorting and not from the folder.
TEST(FileSearchOrderTest, SortsByUpperCasedNames)
{
    TempFolder folder;
    for (const char* name : {"_x", "a2", "B1", "20240306_00.AVI", "20240305_23.AVI"})
        folder.write(name, "");
    // Compared as bytes "B1" < "_x" < "a2"; upper-cased "A2" < "B1" < "_X".
    EXPECT_THAT(names(search(folder / "*.*", 47)),
                ElementsAre("20240305_23.AVI", "20240306_00.AVI", "a2", "B1", "_x"));
}

// Names in the order the search gives them: by the bytes of the names with ASCII letters
// upper-cased, names equal so but for case by their own bytes; other bytes, UTF-8 included, as
// they are (no case folding beyond ASCII).
const std::vector<std::string> NamesInOrder{
    "10",
    "9",  // digits by their bytes, not as numbers
    "@x", // '@' comes before the letters
    "A",
    "a",   // equal but for case: upper case first
    "a-b", // '-' and '.' before the digits, the digits before the letters
    "a.b",
    "a2",
    "aa", // "AA" before "AB"
    "AB",
    "Ab",
    "aB",
    "ab",
    "a_b", // '_' comes after the upper-case letters
    "A~",  // and '~' after '_'
    "B",
    "b",
    "B1",
    "E.txt",
    "e.txt",
    "Z",
    "z1",
    "[x]", // '[' and '^' between "Z" and '_'
    "^x",
    "_x",
    "{x}",               // '{' after the (upper-cased) letters and '_'
    "\xC3\x84",          // "Ä", C3 84: after every ASCII name
    "\xC3\x89t\xC3\xA9", // "Été", C3 89
    "\xC3\xA4",          // "ä", C3 A4: not beside "Ä", and after "É"
    "\xC3\xA9.txt",      // "é", C3 A9
};

TEST(FileSearchOrderTest, TableOfNamesInOrder)
{
    TempFolder folder;
    // Made in an order of their own, so that the order they were made in proves nothing.
    std::vector<std::string> shuffled = NamesInOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (const std::string& name : shuffled)
        folder.write(name, "");
    EXPECT_THAT(names(search(folder / "*.*", 47)), testing::ElementsAreArray(NamesInOrder));
    EXPECT_THAT(names(nameSearch(folder / "*.*", 47)), testing::ElementsAreArray(NamesInOrder));
}

TEST(FileSearchErrorTest, MissingFolderGivesAnErrorAndNoEntries)
{
    TempFolder folder;
    TSearchRec rec;
    EXPECT_EQ(FindFirst(folder / "missing/*.*", 47, rec), static_cast<int>(ERROR_PATH_NOT_FOUND));
    // Going on after a failed start must report an error again, so that a caller's loop ends and
    // reads no entry.
    EXPECT_NE(FindNext(rec), 0);
    FindClose(rec);
}

TEST(FileSearchErrorTest, NoMatchGivesFileNotFound)
{
    TempFolder folder;
    TSearchRec rec;
    // An existing folder without a match gives a different error from a missing folder, and also
    // from the end of a search that did find something, which FindNext reports as
    // ERROR_NO_MORE_FILES.
    EXPECT_EQ(FindFirst(folder / "*.*", 47, rec), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_THAT(search(folder / "*.*", 47), IsEmpty());
}

} // namespace
