// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/Registry.h"

#include "platform/win/RegistryHive.h"
#include "support/vcl/ScopedPlaces.h"
#include "support/vcl/WithoutFileOverride.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sys/stat.h>

using testing::HasSubstr;
using testing_support::readFile;
using testing_support::ScopedPlaces;

namespace {

// Drives the Win32 registry calls against the text file behind them and checks return codes,
// handles and the file's exact content. The helpers create a key, set a string and query it, so a
// test mostly makes a handle, changes something through it and compares. Some tests open a
// win::RegistryHive on the same file to play another program, which works because both sides look
// at the file again for reads and merge into it for writes. Handles are closed by the tests
// themselves, as the fixture keeps no list of them.
class RegistryTest : public testing::Test
{
protected:
    // Creates the key if needed and opens it with full access. A failure is recorded but does not
    // stop the test, and the handle may then be null. The caller closes it.
    HKEY create(const char* path)
    {
        HKEY key = nullptr;
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, &disposition),
                  ERROR_SUCCESS);
        return key;
    }

    // The size includes the terminator, as REG_SZ data does by Win32 convention: "500" is stored
    // as 4 bytes.
    static LSTATUS setString(HKEY key, const char* name, const std::string& text)
    {
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
    }

    // Any error gives "<missing>", and that includes a value longer than the 256 byte buffer, so
    // this suits short strings.
    static std::string queryString(HKEY key, const char* name)
    {
        char buffer[256] = {};
        DWORD size = sizeof buffer;
        DWORD type = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS)
            return "<missing>";
        return buffer;
    }

    ScopedPlaces places;
};

TEST_F(RegistryTest, WritesAPrivateFileInAPrivateFolder)
{
    HKEY key = create("Software\\lapsecam");
    ASSERT_EQ(setString(key, "EdCap_Text", "500"), ERROR_SUCCESS);
    RegCloseKey(key);

    // The word struct is needed because stat is also the name of the function called below.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(places.registryFile().c_str(), &info), 0);
    // The mask leaves the permission bits and drops the file type, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((places.root() / "config/lapsecam").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The parent key gets its own section although no value was set in it.
    EXPECT_EQ(readFile(places.registryFile()), "REGEDIT4\n"
                                               "\n[HKEY_CURRENT_USER\\Software]\n"
                                               "\n[HKEY_CURRENT_USER\\Software\\lapsecam]\n"
                                               "\"EdCap_Text\"=\"500\"\n");
}

TEST_F(RegistryTest, QueryTellsTypeAndSizeAndAsksForRoom)
{
    HKEY key = create("Software\\lapsecam");
    ASSERT_EQ(setString(key, "Name", "abcdef"), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    // A null buffer asks for type and size alone. The name differs in case from the stored one and
    // must still be found.
    EXPECT_EQ(RegQueryValueExA(key, "NAME", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 7u); // the terminator counts
    BYTE small[3];
    size = sizeof small;
    // Three bytes cannot hold the seven of "abcdef" with its terminator. The size then changes
    // from 3 to 7, so a caller can allocate that much and ask again.
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(RegQueryValueExA(key, "Other", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesAreFoundWithoutRegardToCaseAndKeepTheirFirstSpelling)
{
    HKEY key = create("Software\\LapseCam");
    ASSERT_EQ(setString(key, "EdFolder_Text", "a"), ERROR_SUCCESS);
    HKEY same = nullptr;
    // Opens the same key by another spelling, to show below that both handles see one value.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\lapsecam", 0, KEY_READ, &same),
              ERROR_SUCCESS);
    ASSERT_EQ(setString(key, "EDFOLDER_TEXT", "b"), ERROR_SUCCESS);
    EXPECT_EQ(queryString(same, "edfolder_text"), "b");
    // The second write changed the data but added no second entry, and both key and value keep the
    // spelling they were created with.
    EXPECT_THAT(readFile(places.registryFile()),
                HasSubstr("[HKEY_CURRENT_USER\\Software\\LapseCam]\n"
                          "\"EdFolder_Text\"=\"b\"\n"));
    RegCloseKey(same);
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingKeysAndBadPathsAreRefused)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\missing", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // A path may not begin with a backslash, as that would make its first part empty.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "\\Software", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
    // After C++ escaping this is a, two backslashes and b, which leaves an empty part in the
    // middle.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_BAD_PATHNAME);
    // A number that was not handed out as a handle has to come back as an error and must not be
    // followed as a pointer.
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(std::uintptr_t{12345})), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, AKeyOpenedForReadingCannotBeWritten)
{
    // create() opens with full access, so the key is closed here and opened again with KEY_READ.
    // The refusal below then comes from the handle's rights, since the file itself is writable.
    RegCloseKey(create("Software\\lapsecam"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\lapsecam", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(setString(key, "x", "1"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ReadsSeeWhatAnotherProgramWrote)
{
    HKEY key = create("Software\\lapsecam");
    ASSERT_EQ(setString(key, "Mine", "1"), ERROR_SUCCESS);

    // The other program is another hive on the same file.
    win::RegistryHive other(places.registryFile());
    std::vector<BYTE> data = {'2', 0};
    ASSERT_EQ(other.setValue("Software\\lapsecam", {"Theirs", REG_SZ, data}), ERROR_SUCCESS);
    // The handle was opened before the other hive wrote, yet it sees the new value without being
    // opened again.
    EXPECT_EQ(queryString(key, "Theirs"), "2");

    // Writing merges into the file as it is now: neither change is lost.
    ASSERT_EQ(setString(key, "Mine", "3"), ERROR_SUCCESS);
    EXPECT_EQ(other.value("Software\\lapsecam", "Theirs")->data, data);
    EXPECT_EQ(other.value("Software\\lapsecam", "Mine")->data, (std::vector<BYTE>{'3', 0}));
    RegCloseKey(key);
}

TEST_F(RegistryTest, ADamagedFileReadsAsEmptyAndIsKeptAsideByTheNextWrite)
{
    const std::string damaged("\x00\xff[HKEY_CURRENT_USER\\So", 24);
    places.root().write("config/lapsecam/user.reg", damaged);
    HKEY key = nullptr;
    // Nothing in the damaged file could be read, so even the top key is missing. That is reported
    // as an ordinary absence.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    key = create("Software\\lapsecam");
    ASSERT_EQ(setString(key, "EdCap_Text", "500"), ERROR_SUCCESS);
    EXPECT_THAT(readFile(places.registryFile()), testing::StartsWith("REGEDIT4\n"));
    EXPECT_EQ(queryString(key, "EdCap_Text"), "500");
    int kept = 0;
    // The clock is not simulated in this fixture, so the time in the name is unknown and the file
    // is found by its prefix.
    for (const auto& entry : std::filesystem::directory_iterator(places.root() / "config/lapsecam"))
        if (entry.path().filename().string().starts_with("user.reg.unreadable-")) {
            EXPECT_EQ(readFile(entry.path()), damaged);
            ++kept;
        }
    EXPECT_EQ(kept, 1);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AWriteIntoAFolderThatIsNotWritableFailsAndKeepsTheOldFile)
{
    HKEY key = create("Software\\lapsecam");
    ASSERT_EQ(setString(key, "EdCap_Text", "500"), ERROR_SUCCESS);
    const std::string before = readFile(places.registryFile());
    const std::string folder = places.root().path() + "/config/lapsecam";
    // The handle was opened while the folder was still writable, so what fails below is the
    // writing, not the opening.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);

    const int result = testing_support::runWithoutFileOverride([&] {
        if (setString(key, "EdCap_Text", "1000") != static_cast<LSTATUS>(ERROR_ACCESS_DENIED))
            return 1;
        HKEY sub = nullptr;
        // Creating a key changes the file as well and must fail in the same way as setting a
        // value.
        if (RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) !=
            static_cast<LSTATUS>(ERROR_ACCESS_DENIED))
            return 2;
        if (queryString(key, "EdCap_Text") != "500") // the failed write left nothing behind
            return 3;
        return 0;
    });
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(places.registryFile()), before);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesWithLineBreaksAreRefused)
{
    HKEY key = create("Software\\lapsecam");
    // The file holds one entry per line, so a name with a line break would be split in two and
    // could not be read back.
    EXPECT_EQ(setString(key, "two\nlines", "x"), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

} // namespace
