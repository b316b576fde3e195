/*
 * Checks that SingleInstanceGuard lets one holder have a name at a time, by having two guards in
 * the same process compete for it. Platform-specific tests then look at what lies behind a name: a
 * signalled event on Windows, a lock file under XDG_RUNTIME_DIR elsewhere.
 */
#include "single_instance.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#endif

namespace {

TEST(SingleInstanceGuard, OnePerSessionAndReleasedWithTheHolder) {
  SingleInstanceGuard first;
  ASSERT_EQ(first.Acquire("GuardTest"), SingleInstanceGuard::Result::Created);
  SingleInstanceGuard second;
  EXPECT_EQ(second.Acquire("GuardTest"), SingleInstanceGuard::Result::AlreadyExists);
  EXPECT_EQ(second.Acquire("OtherName"), SingleInstanceGuard::Result::Created);
  first.Release();
  // first is still alive here, so its Release alone freed the name; second had taken OtherName
  // before asking again.
  EXPECT_EQ(second.Acquire("GuardTest"), SingleInstanceGuard::Result::Created);
}

#ifdef _WIN32
// Another program that waits on the name finds the event signalled.
TEST(SingleInstanceGuard, TheNamedEventIsSignalled) {
  SingleInstanceGuard guard;
  ASSERT_EQ(guard.Acquire("GuardSignalled"), SingleInstanceGuard::Result::Created);
  const HANDLE other = ::OpenEventW(SYNCHRONIZE, FALSE, L"GuardSignalled");
  ASSERT_NE(other, nullptr);
  // A timeout of 0 only samples the state: an event that is not set would give WAIT_TIMEOUT.
  EXPECT_EQ(::WaitForSingleObject(other, 0), WAIT_OBJECT_0);
  ::CloseHandle(other);
}
#endif

// The POSIX side: a lock file in the session's runtime directory (on
// Windows the named event lives in the session's namespace).
#ifndef _WIN32
TEST(SingleInstanceGuard, AnotherSessionHasItsOwnGuard) {
  SingleInstanceGuard first;
  ASSERT_EQ(first.Acquire("GuardSession"), SingleInstanceGuard::Result::Created);
  // Copied, because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = ::getenv("XDG_RUNTIME_DIR");
  char other[] = "/tmp/tessel-session-XXXXXX";
  ASSERT_NE(::mkdtemp(other), nullptr);
  ::setenv("XDG_RUNTIME_DIR", other, 1);
  SingleInstanceGuard second;
  EXPECT_EQ(second.Acquire("GuardSession"), SingleInstanceGuard::Result::Created);
  second.Release();
  ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  std::filesystem::remove_all(other);
}

TEST(SingleInstanceGuard, ALinkPlantedInPlaceOfTheLockIsNotFollowed) {
  const std::string dir = ::getenv("XDG_RUNTIME_DIR");
  const std::string target = dir + "/victim";
  // The link dangles: creating the lock through it would make the victim file, which the last
  // check would find.
  ASSERT_EQ(::symlink(target.c_str(), (dir + "/Planted.lock").c_str()), 0);
  SingleInstanceGuard guard;
  EXPECT_EQ(guard.Acquire("Planted"), SingleInstanceGuard::Result::Failed);
  EXPECT_FALSE(std::filesystem::exists(target));
}
#endif

}  // namespace
