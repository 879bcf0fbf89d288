// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win/Places.h"

#include "support/vcl/ScopedPlaces.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    // A null value removes the variable for the test, which is not the same as setting it to empty
    // text.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // Copied into a string, because a later setenv or unsetenv may invalidate the pointer from
        // getenv.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        // An empty optional means that the variable was not set before, so it is removed again.
        // Nested objects for one name unwind correctly because they are destroyed in reverse
        // order.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(PlacesTest, DefaultsFollowTheDesign)
{
    EXPECT_EQ(win::Places::windowsDirectory(), "/etc");

    // readlink adds no terminating zero. The zeroed buffer and the size less one make sure there
    // is one.
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(win::Places::programFile(), exe);
    const std::string folder = win::Places::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The expected name is that of the test binary, so renaming its build target means changing it
    // here.
    EXPECT_EQ(folder + "test_platform_win", win::Places::programFile());
}

TEST(PlacesTest, RegistryFileFollowsXdgConfigHomeThenHome)
{
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/conf");
        EXPECT_EQ(win::Places::registryFile(), "/srv/conf/lapsecam/user.reg");
    }
    // Stays in force to the end of the test, for both the unset and the relative XDG_CONFIG_HOME
    // below.
    ScopedEnv home("HOME", "/home/ann");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(win::Places::registryFile(), "/home/ann/.config/lapsecam/user.reg");
    }
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    ScopedEnv xdg("XDG_CONFIG_HOME", "conf");
    EXPECT_EQ(win::Places::registryFile(), "/home/ann/.config/lapsecam/user.reg");
}

TEST(PlacesTest, TempDirectoryAlwaysEndsInASlash)
{
    {
        ScopedEnv tmp("TMPDIR", "/var/tmp");
        EXPECT_EQ(win::Places::tempDirectory(), "/var/tmp/");
    }
    {
        ScopedEnv tmp("TMPDIR", "/var/tmp/");
        EXPECT_EQ(win::Places::tempDirectory(), "/var/tmp/");
    }
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(win::Places::tempDirectory(), "/tmp/");
}

TEST(PlacesTest, ScopedPlacesMovesEveryPlaceAndPutsThemBack)
{
    {
        testing_support::ScopedPlaces places;
        EXPECT_EQ(win::Places::windowsDirectory(), places.windowsDirectory());
        // ScopedPlaces gives its program folder without the final slash, while win::Places adds
        // one.
        EXPECT_EQ(win::Places::programFolder(), places.programFolder() + "/");
        EXPECT_EQ(win::Places::registryFile(), places.registryFile());
        EXPECT_EQ(win::Places::tempDirectory(), places.tempDirectory());
    }
    EXPECT_EQ(win::Places::windowsDirectory(), "/etc");
}

// A profile's registry file is the program's choice; a test's place wins over it.
TEST(PlacesTest, TheProgramMayChooseTheRegistryFile)
{
    const ScopedEnv config("XDG_CONFIG_HOME", "/home/ann/.config");
    EXPECT_EQ(win::Places::settingsFolder(), "/home/ann/.config/lapsecam/");
    // The choice is static state that outlives this test unless undone, hence the second call at
    // the end.
    win::Places::setRegistryFile("/home/ann/.config/lapsecam/profiles/garage.reg");
    EXPECT_EQ(win::Places::registryFile(), "/home/ann/.config/lapsecam/profiles/garage.reg");
    {
        const testing_support::ScopedPlaces places;
        EXPECT_EQ(win::Places::registryFile(), places.registryFile());
        EXPECT_EQ(win::Places::settingsFolder(), places.root() / "config/lapsecam/");
    }
    win::Places::setRegistryFile("");
    EXPECT_EQ(win::Places::registryFile(), "/home/ann/.config/lapsecam/user.reg");
}

TEST(PlacesTest, TheRuntimeDirectoryFallsBackWhereCronAndSuFindIt)
{
    {
        const ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ(win::Places::runtimeDirectory(), "/run/user/1000/");
    }
    const ScopedEnv tmp("TMPDIR", "/var/tmp/x");
    const std::string uid = std::to_string(::getuid());
    // The session's folder when it is there and the user's alone, else below TMPDIR.
    const std::string session = "/run/user/" + uid;
    // This tests only that the folder exists, not who may use it, so the loop accepts the fallback
    // even when it is true.
    const bool sessionUsable = ::access(session.c_str(), F_OK) == 0;
    // The cast gives both list entries the type const char*; a bare nullptr would keep the list's
    // type from being deduced.
    for (const char* unusable : {static_cast<const char*>(nullptr), "relative/run"}) {
        const ScopedEnv runtime("XDG_RUNTIME_DIR", unusable);
        const std::string found = win::Places::runtimeDirectory();
        if (sessionUsable && found == session + "/")
            continue;
        // For user 1000 this is "/var/tmp/x/lapsecam-1000/". The user number keeps the folders of
        // different users apart below a shared TMPDIR.
        EXPECT_EQ(found, "/var/tmp/x/lapsecam-" + uid + "/");
    }
}

} // namespace
